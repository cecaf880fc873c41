// The SPI dialogs open headless: the settings dialog lists the capture's buses and writes the
// user's choices on OK; the trigger page stores the typed word, the line and the frame.
#include <gtest/gtest.h>

#include "SpiFixture.h"
#include "SpiResources.h"
#include "platform/testkit/UiTestKit.h"

using namespace spi_ids;
using vyn::testkit::Click;
using vyn::testkit::FindControl;
using vyn::testkit::ModalDriver;

namespace {

CComboBox* Combo(CWnd& dialog, UINT id) { return static_cast<CComboBox*>(FindControl(dialog, id)); }

TEST(SpiDialogs, SetupListsBusesAndStoresChoicesOnOk)
{
    CSignalBuilder signal(4);
    SpiCapture capture(signal.Build(10));
    vyn::testkit::FakeDialogs boxes;
    for (int language : {kPlugLanguageEnglish, kPlugLanguageChinese}) {
        CSpiPlug plug;
        plug.SetLanguage(language);
        ModalDriver modal;
        CString caption, secondPosition;
        int chipSelectItems = 0;
        modal.Then([&](CWnd& dialog) {
            dialog.GetWindowText(caption);
            chipSelectItems = Combo(dialog, kChipSelect)->GetCount();
            Combo(dialog, kMosiPosition)->GetLBText(1, secondPosition);
            Combo(dialog, kClock)->SetCurSel(2);
            Combo(dialog, kMosiPosition)->SetCurSel(1);  // after the MOSI bus
            vyn::testkit::SetText(dialog, kMosiName, "Out");
            Click(dialog, kMsb);
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&capture.info));
        EXPECT_EQ(modal.Shown(), 1);
        EXPECT_STREQ(caption, language == kPlugLanguageChinese ? "SPI设置" : "SPI Setup");
        EXPECT_EQ(chipSelectItems, 5);  // "No CS" and the four buses
        EXPECT_STREQ(secondPosition, language == kPlugLanguageChinese ? "在ch2的下面" : "After ch2");
        const CSpiSettings& s = plug.GetSettings();
        EXPECT_EQ(s.clockBus, 2);
        EXPECT_EQ(s.mosiPosition, 3);
        EXPECT_EQ(s.mosiName, "Out");
        EXPECT_EQ(s.bitOrder, kSpiMsbFirst);
        EXPECT_EQ(plug.Decoder().clock.busIndex, 2);  // applied
    }
}

TEST(SpiDialogs, SetupWithoutCaptureInfoShowsEmptyListsAndCancelKeepsSettings)
{
    CSpiPlug plug;
    ModalDriver modal;
    int busItems = -1;
    modal.Then([&](CWnd& dialog) {
        busItems = Combo(dialog, kClock)->GetCount();
        Click(dialog, IDCANCEL);
        return IDCANCEL;
    });
    EXPECT_FALSE(plug.ShowSetup(nullptr));
    EXPECT_EQ(busItems, 0);
    EXPECT_EQ(plug.GetSettings().clockBus, 1);
}

TEST(SpiDialogs, TriggerPageStoresTheWordLineAndFrame)
{
    vyn::testkit::FakeDialogs boxes;
    CSpiPlug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    CWnd host;  // the program's trigger container
    ASSERT_TRUE(host.CreateEx(0, nullptr, "trigger", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    CWnd* page = plug.ShowTrigger(nullptr, &host);
    ASSERT_NE(page, nullptr);
    vyn::testkit::SetText(*page, kTriggerData, "0x1F");
    Click(*page, kTriggerMosi);
    Click(*page, kFrameTrigger);
    vyn::testkit::SetText(*page, kFrameNumber, "3");
    std::vector<char> text(kPlugTriggerTextBytes, 0);
    text[0] = static_cast<char>(kPlugTriggerTextRequest);
    plug.GetTrigger(text.data());
    const CSpiSettings& s = plug.GetSettings();
    EXPECT_EQ(s.triggerValue, 0x1F);
    EXPECT_EQ(s.triggerSignal, kSpiTriggerMosi);
    EXPECT_EQ(s.frameNumber, 3);
    // A refused text keeps the stored value; "0x" alone too.
    for (const char* typed : {"0x1g", "0x", "256"}) {
        vyn::testkit::SetText(*page, kTriggerData, typed);
        plug.GetTrigger(nullptr);
        EXPECT_EQ(plug.GetSettings().triggerValue, 0x1F) << typed;
    }
    EXPECT_EQ(plug.ShowTrigger(nullptr, &host), page);  // recreated, the same object
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(SpiDialogs, IdentityTextsByLanguage)
{
    CSpiPlug plug;
    char text[kPlugTextSize];
    plug.GetName(text);
    EXPECT_STREQ(text, "SPI总线分析");  // before any language: the host's own
    plug.SetLanguage(1);
    plug.GetName(text);
    EXPECT_STREQ(text, "SPI Bus Analysis");
    plug.GetId(text);
    EXPECT_STREQ(text, "SPI");
    plug.GetVersion(text);
    EXPECT_STREQ(text, "4.14");
    plug.GetDescription(text);
    EXPECT_EQ(std::string(text).rfind("The SPI Bus analysis plug-in", 0), 0u);
}

}  // namespace
