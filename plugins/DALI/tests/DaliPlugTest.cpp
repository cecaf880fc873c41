// The DALI plug-in around its decoder: the settings record and its versions, the rows, the CSV
// export and the dialog.
#include <gtest/gtest.h>

#include <cstring>

#include "DaliFixture.h"
#include "KitChecks.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"

using namespace dali_ids;

namespace {

TEST(DaliSettings, RecordVersions)
{
    ExpectSettingsRoundTrip<CDaliSettings>();
    ExpectFormNamesItsFields<CDaliSettings>();
    CDaliSettings s;
    s.csvPath = "d.csv";
    // An integer, the version included, takes four bytes with the low one first, and a text is a
    // length byte followed by its characters: "d.csv" is 5 and then five letters.
    std::vector<BYTE> bytes = kit_checks::StoreRecord(CDaliSettings::Fields(), &s);
    // version 2, bus 0, position 0, "BIT", "DALI", 0.1f, choice 0, format 0, export 0, "d.csv".
    std::vector<BYTE> head{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 'B', 'I', 'T', 4, 'D', 'A', 'L', 'I'};
    const float tolerance = 0.1f;
    head.resize(head.size() + 4);
    std::memcpy(&head[head.size() - 4], &tolerance, 4);
    // The last four bytes here, 0 FF FF 0, are already the first of the nine colours, so the
    // comparison also fixes where the colours begin.
    head.insert(head.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 'd', '.', 'c', 's', 'v', 0, 0xFF, 0xFF, 0});
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);
    // The nine colours, then the export flag and path once more.
    const std::vector<BYTE> tail{0, 0, 0, 0, 5, 'd', '.', 'c', 's', 'v'};
    EXPECT_EQ(std::vector<BYTE>(bytes.end() - static_cast<long>(tail.size()), bytes.end()), tail);
    // The first colour is counted in both the head and the nine, hence the minus 4: 47 - 4 + 36 +
    // 10 = 89 bytes.
    EXPECT_EQ(bytes.size(), head.size() - 4 + 9 * 4 + tail.size());
    // A version 1 record ends after the colours.
    bytes[0] = 1;
    // Cutting the ten-byte tail removes the second flag and path, so csvPath has to load from the
    // copy stored before the colours.
    bytes.resize(bytes.size() - tail.size());
    CDaliSettings loaded;
    ASSERT_TRUE(kit_checks::LoadRecord(bytes, loaded));
    EXPECT_EQ(loaded.csvPath, "d.csv");
    EXPECT_EQ(loaded.packetColour, 0x339933);
    // The bytes are otherwise those that just loaded, so the version alone must cause the refusal.
    bytes[0] = 0;
    EXPECT_FALSE(kit_checks::LoadRecord(bytes, loaded));
}

TEST(DaliRows, BothRowsAtTheRowPositionOrNone)
{
    // 0xFE is 1 111111 0: the Y bit, the six address bits 0x3F and the S bit, with 0x90 left as
    // the command. The eight-bit frame has no address and reads as plain data.
    DaliRun run(DaliLine({{0xFE90, 16}, {0x5A, 8}}));
    run.plug.GetSettings().rowPosition = 1;
    ASSERT_TRUE(run.Analyze());
    ASSERT_EQ(run.rows.Count, 2);
    EXPECT_STREQ(run.rows.Rows[0].Name, "BIT");
    EXPECT_STREQ(run.rows.Rows[1].Name, "DALI");
    EXPECT_EQ(run.rows.Rows[1].Position, 1);
    std::vector<std::string> texts;
    // Frame and idle items are skipped, which leaves just the fields inside the two frames in
    // their order on the line.
    for (const DecodedItem& item : PlugCapture::Items(run.plug))
        if (item.row == 1 && item.type != kIdleItemType && item.type != kDaliFrame) texts.push_back(item.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"START", "Y", "Addr:0x3F", "S", "CMD:0x90", "STOP", "START", "DATA:0x5A",
                                               "STOP"}));
    // Nothing decoded: no rows and a failed analysis; a bus of two channels is refused.
    DaliRun idle(DaliStretches({{true, 10000}}));
    EXPECT_FALSE(idle.Analyze());
    DaliRun wide(DaliLine({{0xFE90, 16}}));
    // The mask is widened after the fixture has set up a one-channel bus, so the line itself still
    // holds a good frame and the bus width must cause the refusal.
    wide.capture.buses[0].Mask.set(1);
    EXPECT_FALSE(wide.Analyze());
    EXPECT_NE(wide.plug.AnalysisRefusal().Find("ch0"), -1) << wide.plug.AnalysisRefusal().GetString();
}

TEST(DaliExport, AddressesCommandsAndAnswersInTheirColumns)
{
    vyn::testkit::TempFolder folder;
    // 0x0B is 0 000101 1, so the address is 5; 0xA5 and 0x5A are two commands, each on a line of
    // its own. The eight-bit frame fills the Data column, and the four-bit one leaves a time
    // alone.
    DaliRun run(DaliLine({{0x0BA55A, 24}, {0x5A, 8}, {0x5, 4}}));
    CDaliSettings& s = run.plug.GetSettings();
    s.saveCsv = 1;
    // The path is given without an extension; the file read back below is "dali.csv".
    s.csvPath = (folder / "dali").c_str();
    ASSERT_TRUE(run.Analyze());
    const std::string text = kit_checks::ReadTextFile(folder / "dali.csv");
    // The times are the frames' starts. The first follows an idle of 24 * 416 = 9984 samples,
    // 9.984 ms at 1 MHz. Its 25 bits at 1200 bit/s take 20833 samples, and a further idle puts the
    // second at 40801; nine bits (7500) and an idle later comes 58285.
    EXPECT_EQ(text,
              "Time,Addr,CMD,Data\r\nDALI\r\n"
              "9.984ms,0x05\r\n,,0xA5\r\n,,0x5A\r\n"
              "40.801ms,,,0x5A\r\n"
              "58.285ms\r\n");
}

TEST(DaliExport, AFileThatCannotBeWrittenIsReportedAndTheRowsStand)
{
    vyn::testkit::TempFolder folder;
    vyn::testkit::FakeDialogs boxes;
    DaliRun run(DaliLine({{0xFE90, 16}}));
    // Set before the analysis, because the export runs inside Analyze and its message box is
    // compared in Chinese.
    run.plug.SetLanguage(kPlugLanguageChinese);
    run.plug.GetSettings().saveCsv = 1;
    // Nothing creates the folder "missing", so the export fails while Analyze must still succeed
    // and keep both rows.
    run.plug.GetSettings().csvPath = (folder / "missing/dali.csv").c_str();
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.rows.Count, 2);
    EXPECT_EQ(run.plug.LastExport(), ExportState::kFailed);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "文件保存位置不存在");
}

TEST(DaliDialogs, ToleranceChoiceAndRowPlace)
{
    CDaliPlug plug;
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
    char text[kPlugTextSize];
    plug.SetLanguage(kPlugLanguageEnglish);
    plug.GetId(text);
    EXPECT_STREQ(text, "DALI");
    plug.GetVersion(text);
    EXPECT_STREQ(text, "1.5");
    // Three channels let the bus list reach index 2, which the script below selects; the samples
    // themselves play no part.
    CSignalBuilder signal(3);
    PlugCapture capture(signal.Build(10), 3);
    vyn::testkit::ModalDriver modal;
    // The script is queued before ShowSetup, which returns only once the modal dialog has been
    // closed.
    modal.Then([](CWnd& dialog) {
        static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kTolerance))->SetCurSel(3);
        static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kBus))->SetCurSel(2);
        // The place counts from the chosen bus: entry 1 with bus 2 gives the row position 2 + 1 =
        // 3.
        static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kPosition))->SetCurSel(1);
        vyn::testkit::Click(dialog, IDOK);
        return IDOK;
    });
    ASSERT_TRUE(plug.ShowSetup(&capture.info));
    EXPECT_EQ(plug.GetSettings().toleranceChoice, 3);
    EXPECT_FLOAT_EQ(plug.GetSettings().tolerance, 0.4f);
    EXPECT_EQ(plug.GetSettings().rowPosition, 3);  // after bus 2
}

// This test has no expectation of its own; it passes the plug-in and a two-channel capture to the
// shared picture helper.
TEST(DaliDialogs, Pictures)
{
    CSignalBuilder signal(2);
    PlugCapture capture(signal.Build(10), 2);
    CDaliPlug plug;
    SaveSetupPictures(plug, &capture.info, "DALI");
}

}  // namespace
