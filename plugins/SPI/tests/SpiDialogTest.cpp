// The SPI dialogs open headless: the settings dialog lists the capture's buses and writes the
// user's choices on OK; the trigger page stores the typed word, the line and the frame.
#include <gtest/gtest.h>

#include "KitChecks.h"
#include "PlugToolAccess.h"
#include "SpiFixture.h"
#include "SpiPlug.h"
#include "platform/testkit/UiTestKit.h"

#include <cstdio>
#include <string>
#include <vector>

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
    // The page counts the words from 1; the record, as TFRAME, from 0.
    EXPECT_EQ(s.frameTriggerOn, 1);
    EXPECT_EQ(s.frameNumber, 2);
    // A refused text keeps the stored value; "0x" alone too.
    for (const char* typed : {"0x1g", "0x", "256"}) {
        vyn::testkit::SetText(*page, kTriggerData, typed);
        plug.GetTrigger(nullptr);
        EXPECT_EQ(plug.GetSettings().triggerValue, 0x1F) << typed;
    }
    EXPECT_EQ(plug.ShowTrigger(nullptr, &host), page);  // recreated, the same object
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The frame trigger's word as the page numbers it: from 1, the stored number shown one up; 0 is
// refused with the reason; unticked, the page's word is kept but the first word is compared.
TEST(SpiDialogs, FrameWordCountsFromOneOnThePage)
{
    CSpiPlug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    plug.GetSettings().frameTriggerOn = 1;
    plug.GetSettings().frameNumber = 2;  // TFRAME 2: the third word
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "trigger", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    CWnd* page = plug.ShowTrigger(nullptr, &host);
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(vyn::testkit::GetText(*page, kFrameNumber), "3");
    vyn::testkit::SetText(*page, kTriggerData, "0x55");
    vyn::testkit::SetText(*page, kFrameNumber, "0");
    plug.GetTriggerDlg().ClearValueRefusal();
    EXPECT_FALSE(plug.GetTriggerDlg().SaveTriggerSettings());
    EXPECT_STREQ(plug.GetTriggerDlg().ValueRefusal(),
                 "The frame trigger counts a frame's words from 1: 1 is its first word.");
    EXPECT_EQ(plug.GetSettings().frameNumber, 2) << "a refused word keeps the stored one";

    vyn::testkit::SetText(*page, kFrameNumber, "1");
    plug.GetTrigger(nullptr);
    EXPECT_EQ(plug.GetSettings().frameNumber, 0);
    vyn::testkit::SetText(*page, kFrameNumber, "3");
    Click(*page, kFrameTrigger);  // off
    plug.GetTrigger(nullptr);
    EXPECT_EQ(plug.GetSettings().frameTriggerOn, 0);
    EXPECT_EQ(plug.GetSettings().frameNumber, 2) << "the page's word is kept while the trigger is off";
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

// Cancel leaves the record as it was, whatever the dialog's handlers wrote while it was open.
TEST(SpiDialogs, CancelKeepsTheRecordAfterEdits)
{
    CSignalBuilder signal(4);
    SpiCapture capture(signal.Build(10));
    CSpiPlug plug;
    ModalDriver modal;
    modal.Then([&](CWnd& dialog) {
        Click(dialog, kMosiUsed);  // its handler reads the controls into the record
        Click(dialog, kSaveCsv);
        Combo(dialog, kMosiBus)->SetCurSel(3);
        Click(dialog, IDCANCEL);
        return IDCANCEL;
    });
    EXPECT_FALSE(plug.ShowSetup(&capture.info));
    EXPECT_EQ(plug.GetSettings().mosiUsed, 1);
    EXPECT_EQ(plug.GetSettings().saveCsv, 0);
    EXPECT_EQ(plug.GetSettings().mosiBus, 2);
}

// A bus that does not fit is named on OK, in the dialog's language, and the dialog stays open.
TEST(SpiDialogs, OkNamesTheBusThatDoesNotFit)
{
    CSignalBuilder signal(4);
    SpiCapture capture(signal.Build(10));
    capture.buses[1].Mask.set(3);  // the clock bus now has two channels
    vyn::testkit::FakeDialogs boxes;
    CSpiPlug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    ModalDriver modal;
    modal.Then([&](CWnd& dialog) {
        Click(dialog, IDOK);  // refused: stays open
        Click(dialog, IDCANCEL);
        return IDCANCEL;
    });
    EXPECT_FALSE(plug.ShowSetup(&capture.info));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_STREQ(boxes.Boxes()[0].text, "CLK: the bus \"ch1\" has 2 channels; it needs 1.");
}

TEST(SpiDialogs, TemplatesFitTheScreenWithoutOverlaps)
{
    CSpiPlug plug;  // registers the templates
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugTriggerDialog);
}

TEST(SpiDialogs, Pictures)
{
    CSignalBuilder signal(4);
    SpiCapture capture(signal.Build(10));
    CSpiPlug plug;
    SaveSetupPictures(plug, &capture.info, "SPI");
}

TEST(SpiDialogs, TriggerPictures)
{
    CSpiPlug plug;
    plug.GetSettings().frameTriggerOn = 1;
    plug.GetSettings().frameNumber = 2;
    plug.GetSettings().triggerText = "0x55";
    SaveTriggerPictures(plug, "SPI");
}

// What tools read through the library's exports: the settings by name and the decoded items.
TEST(SpiDialogs, ToolsSetFieldsByNameAndListItems)
{
    CSignalBuilder signal(4);
    const LONGLONG end = AddSerialWords(signal, SpiCapture::kLines, {}, {{0x12, 0x34}, {0x56, 0x78}}, 0);
    SpiCapture capture(signal.Build(end));
    CSpiPlug plug;
    char why[256] = {};
    EXPECT_TRUE(VynSetPlugSetting(&plug, "bitOrder", "msb", why, sizeof why));
    EXPECT_TRUE(VynSetPlugSetting(&plug, "chipSelectChoice", "1", why, sizeof why));
    EXPECT_FALSE(VynSetPlugSetting(&plug, "frameLength", "99999", why, sizeof why));
    EXPECT_STREQ(why, "frameLength: 99999 is outside 1..1024");
    EXPECT_FALSE(VynSetPlugSetting(&plug, "frameLength", "12x", why, sizeof why));
    EXPECT_FALSE(VynSetPlugSetting(&plug, "clock", "1", why, sizeof why));
    EXPECT_EQ(std::string(why).rfind("no setting \"clock\" (the settings are chipSelectChoice, clockBus,", 0), 0u);
    const int length = VynListPlugSettings(&plug, nullptr, 0);
    std::string listing(static_cast<size_t>(length) + 1, '\0');
    VynListPlugSettings(&plug, listing.data(), length + 1);
    EXPECT_NE(listing.find("bitOrder\tchoice lsb|msb\t1\n"), std::string::npos);
    EXPECT_NE(listing.find("frameLength\tint 1..1024\t8\n"), std::string::npos);

    PlugRowList rows{};
    ASSERT_TRUE(capture.Analyze(plug, rows));
    std::vector<std::string> items;
    auto sink = [](void* context, int row, int type, int value, LONGLONG start, LONGLONG stop, const char* text) {
        char line[128];
        std::snprintf(line, sizeof line, "%d %d %d %lld %lld %s", row, type, value, static_cast<long long>(start),
                      static_cast<long long>(stop), text);
        static_cast<std::vector<std::string>*>(context)->push_back(line);
    };
    EXPECT_EQ(VynListPlugItems(&plug, sink, &items), 4);
    EXPECT_EQ(items, (std::vector<std::string>{"0 1 18 24 84 0x12", "0 1 86 84 148 0x56", "1 1 52 24 84 0x34",
                                               "1 1 120 84 148 0x78"}));
}

}  // namespace
