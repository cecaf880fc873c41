// The Clockline settings record in documents (versions 1 to 3 and later) and its dialog.
#include <gtest/gtest.h>

#include "ClocklineFixture.h"
#include "KitChecks.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/UiTestKit.h"

using namespace clockline_ids;
using vyn::testkit::Click;
using vyn::testkit::FindControl;
using vyn::testkit::ModalDriver;

namespace {

TEST(ClocklineSettings, EveryFieldRoundTripsAndOutOfRangeRecordsAreRefused)
{
    ExpectSettingsRoundTrip<CClocklineSettings>();
    ExpectFormNamesItsFields<CClocklineSettings>();
}

// A record of the given version with DataWidth `width`, fields 2 to 24 and what the version adds.
std::vector<BYTE> Record(int version, int width = 12)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << version << 5 << 6 << 7 << 4 << 8 << CString("B") << 6 << CString("A") << CString("2ms");
        ar << width << 1 << kCsNone << kSampleFalling << 1 << 1 << 0 << 0 << 1 << 2 << 0x010203 << 0x040506 << 1
           << CString("x.csv");
        if (version >= 2) ar << 3 << 0x55 << kTriggerMosi;
        if (version >= 3) ar << 2;
        if (version >= 4) ar << 99 << CString("a later field");
    }
    std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

TEST(ClocklineSettings, OlderVersionsKeepTheFieldsTheyLack)
{
    CClocklineSettings s;
    s.delayBits = 1;
    s.triggerData = 7;
    s.ignoreBits = 3;
    ASSERT_TRUE(kit_checks::LoadRecord(Record(1), s));
    EXPECT_EQ(s.clockBus, 5);
    EXPECT_EQ(s.dataWidth, 12);
    EXPECT_STREQ(s.clkTimeout, "2ms");
    EXPECT_EQ(s.csMode, kCsNone);
    EXPECT_EQ(s.delayBits, 1);
    EXPECT_EQ(s.triggerData, 7);
    EXPECT_EQ(s.ignoreBits, 3);
    ASSERT_TRUE(kit_checks::LoadRecord(Record(2), s));
    EXPECT_EQ(s.delayBits, 3);
    EXPECT_EQ(s.triggerData, 0x55);
    EXPECT_EQ(s.triggerLine, kTriggerMosi);
    EXPECT_EQ(s.ignoreBits, 3);
    // A later version loads as version 3.
    ASSERT_TRUE(kit_checks::LoadRecord(Record(7), s));
    EXPECT_EQ(s.ignoreBits, 2);
    // A width below 1 cannot be decoded: the record is refused and nothing changes.
    CClocklineSettings kept;
    EXPECT_FALSE(kit_checks::LoadRecord(Record(3, 0), kept));
    EXPECT_EQ(kept.clockBus, 1);
}

TEST(ClocklineDialogs, TemplatesFitTheScreenWithoutOverlaps)
{
    CClocklinePlug plug;
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
}

CComboBox* Combo(CWnd& dialog, UINT id) { return static_cast<CComboBox*>(FindControl(dialog, id)); }

TEST(ClocklineDialogs, LocationAndChipSelectModes)
{
    CSignalBuilder signal(4);
    PlugCapture capture(signal.Build(10), 4);
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        CClocklinePlug plug;
        plug.SetLanguage(language);
        ModalDriver modal;
        bool edgeCs = false, edgeClear = true, noneCs = true, noneClear = true;
        modal.Then([&](CWnd& dialog) {
            Combo(dialog, kPosition1)->SetCurSel(1);  // after DATA1's bus, ch2
            Combo(dialog, kCsMode)->SetCurSel(kCsEdge);
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kCsMode, CBN_SELCHANGE), 0);
            edgeCs = FindControl(dialog, kCs)->IsWindowEnabled();
            edgeClear = FindControl(dialog, kClearOnCs)->IsWindowEnabled();
            Combo(dialog, kCsMode)->SetCurSel(kCsNone);
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kCsMode, CBN_SELCHANGE), 0);
            noneCs = FindControl(dialog, kCs)->IsWindowEnabled();
            noneClear = FindControl(dialog, kClearOnCs)->IsWindowEnabled();
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&capture.info));
        EXPECT_TRUE(edgeCs);
        EXPECT_FALSE(edgeClear);
        EXPECT_FALSE(noneCs);
        EXPECT_FALSE(noneClear);
        EXPECT_EQ(plug.GetSettings().data1Position, 3);
        EXPECT_EQ(plug.GetSettings().csMode, kCsNone);
        int shown = -1;
        modal.Then([&](CWnd& dialog) {
            shown = Combo(dialog, kPosition1)->GetCurSel();
            Click(dialog, IDCANCEL);
            return IDCANCEL;
        });
        plug.ShowSetup(&capture.info);
        EXPECT_EQ(shown, 1);
    }
}

// Cancel keeps the record as it was, whatever a handler read; a width of 0 is refused on OK.
TEST(ClocklineDialogs, CancelKeepsTheRecordAndAZeroWidthIsRefused)
{
    CSignalBuilder signal(4);
    PlugCapture capture(signal.Build(10), 4);
    vyn::testkit::FakeDialogs boxes;
    CClocklinePlug plug;
    ModalDriver modal;
    modal.Then([&](CWnd& dialog) {
        Click(dialog, kUse1);  // the "Use" handler reads every control
        vyn::testkit::SetText(dialog, kWidth, "0");
        Click(dialog, IDOK);  // refused: the dialog stays
        Click(dialog, IDCANCEL);
        return IDCANCEL;
    });
    EXPECT_FALSE(plug.ShowSetup(&capture.info));
    EXPECT_EQ(plug.GetSettings().useData1, 1);
    EXPECT_EQ(plug.GetSettings().dataWidth, 8);
    EXPECT_FALSE(boxes.Boxes().empty());
}

TEST(ClocklineDialogs, SetupPictures)
{
    CSignalBuilder signal(4);
    PlugCapture capture(signal.Build(10), 4);
    CClocklinePlug plug;
    SaveSetupPictures(plug, &capture.info, "clockline");
}

}  // namespace
