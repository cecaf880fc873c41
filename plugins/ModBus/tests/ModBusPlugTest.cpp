// The ModBus plug-in around its decoder: settings record versions, rows, the CSV export, dialogs.
#include <gtest/gtest.h>

#include "KitChecks.h"
#include "ModBusFixture.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"

using namespace modbus_ids;

namespace {

using Frames = std::vector<std::vector<unsigned char>>;

// Checks the stored layout byte for byte, then loads older and refused versions. The version is
// the first little-endian int, so patching bytes[0] is enough to relabel a record.
TEST(ModBusSettings, RecordVersions)
{
    ExpectSettingsRoundTrip<CModBusSettings>();
    ExpectFormNamesItsFields<CModBusSettings>();
    CModBusSettings s;
    std::vector<BYTE> bytes = kit_checks::StoreRecord(CModBusSettings::Fields(), &s);
    // version 2, request bus 0, response bus 1, positions 0 and 0, "Request", "Response", ...
    const std::vector<BYTE> head{2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 'R', 'e', 'q'};
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);
    // The CSV part at the end of a version 2 record: a 4-byte flag, one length byte and the path's
    // characters.
    const size_t csvBytes = 4 + 1 + static_cast<size_t>(s.csvPath.GetLength());
    // Five ints, "Request" as 1 + 7 bytes, "Response" as 1 + 8, then six and ten more 4-byte
    // values: 20 + 8 + 9 + 24 + 40 = 101 bytes before the CSV part.
    EXPECT_EQ(bytes.size(), 5 * 4 + 8 + 9 + 6 * 4 + 10 * 4 + csvBytes);
    // A version 1 record ends after the end colour: the CSV fields keep their values.
    bytes[0] = 1;
    bytes.resize(bytes.size() - csvBytes);
    CModBusSettings loaded;
    // Set before loading, so that a loader which touched the CSV fields of a version 1 record
    // would show up below.
    loaded.saveCsv = 1;
    loaded.csvPath = "kept.csv";
    ASSERT_TRUE(kit_checks::LoadRecord(bytes, loaded));
    EXPECT_EQ(loaded.saveCsv, 1);
    EXPECT_EQ(loaded.csvPath, "kept.csv");
    EXPECT_EQ(loaded.endColour, 0xFFFF99);
    // Version 0 has to be refused, although the rest of the record is the one that has just
    // loaded.
    bytes[0] = 0;
    EXPECT_FALSE(kit_checks::LoadRecord(bytes, loaded));
}

// One capture and one plug-in are analyzed four times with different settings. Since s is a
// reference into the plug-in, each change to it acts on the next Analyze, and rows is emptied
// first so that Count speaks for that run alone.
TEST(ModBusRows, LinesInUseMakeTheRowsInOrder)
{
    CSignalBuilder signal(2);
    // Only channel 0 carries a frame. Channel 1 stays without edges, yet the response line still
    // gets its two rows, because being in use counts and not having data.
    const LONGLONG end = AddLineBits(signal, 0, ModbusLineLevels(Frames{{1, 3, 0, 1, 0, 1}}, {}), kModBusBit, 0);
    PlugCapture capture(signal.Build(end), 2);
    CModBusPlug plug;
    plug.GetSettings().baudRate = 100000;
    PlugRowList rows{};
    ASSERT_TRUE(capture.Analyze(plug, rows));
    ASSERT_EQ(rows.Count, 4);
    const char* names[] = {"Request", "ModeBusREQ", "Response", "ModeBusRSP"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(rows.Rows[i].Name, names[i]);
    // Only the response line, on channel 0 after its bus: its two rows, row 0 its characters.
    CModBusSettings& s = plug.GetSettings();
    // Bus 0 with position 1 places the rows directly after that bus.
    s.useRequest = 0, s.responseBus = 0, s.responsePosition = 1;
    rows = {};
    ASSERT_TRUE(capture.Analyze(plug, rows));
    ASSERT_EQ(rows.Count, 2);
    EXPECT_STREQ(rows.Rows[0].Name, "Response");
    EXPECT_EQ(rows.Rows[0].Position, 1);
    const std::vector<DecodedItem> items = PlugCapture::Items(plug);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].row, 0);
    EXPECT_EQ(items[0].text, "BEGIN");
    // Neither line: no rows, and still an analysis.
    s.useResponse = 0;
    rows = {};
    EXPECT_TRUE(capture.Analyze(plug, rows));
    EXPECT_EQ(rows.Count, 0);
    // A line in use on a bus of two channels fails it.
    s.useResponse = 1;
    // Gives bus 0 a second channel; the refusal text must then name the bus as "ch0".
    capture.buses[0].Mask.set(1);
    EXPECT_FALSE(capture.Analyze(plug, rows));
    EXPECT_NE(plug.AnalysisRefusal().Find("ch0"), -1) << plug.AnalysisRefusal().GetString();
}

// 0x83 is function 0x03 with the top bit set, which Modbus uses for an exception reply. The
// expected text is therefore "exception response" followed by the name of function 3, "read
// holding registers". The byte 0x02 after it shows as "PDU Data".
TEST(ModBusRows, FrameFieldsAreLabelled)
{
    ModBusRun run(Frames{{0x11, 0x83, 0x02}}, {});
    ASSERT_TRUE(run.Analyze());
    std::vector<std::string> frameTexts;
    for (const DecodedItem& item : PlugCapture::Items(run.plug))
        if (item.row == 1 && item.type != kIdleItemType) frameTexts.push_back(item.text);
    // The first and the last text are counted but not compared.
    ASSERT_EQ(frameTexts.size(), 5u);
    EXPECT_EQ(frameTexts[1], "Addr:0x11");
    EXPECT_EQ(frameTexts[2], "异常回应:读取保持寄存器");
    EXPECT_EQ(frameTexts[3], "PDU Data");
}

// The times follow from the line: 12 idle bits of 10 samples at 1 MHz put the first start bit at
// 120us, and a character of 10 bits (start, 8 data, stop) moves the next one on by 100us. The CRC
// goes out low byte first, so 0x4D3F after 0x12 is listed as 0x3F, 0x4D.
TEST(ModBusExport, CharactersUnderTheLineNames)
{
    vyn::testkit::TempFolder folder;
    CSignalBuilder signal(2);
    const std::vector<bool> request = ModbusLineLevels(Frames{{0x12}}, {false, 0, 12});
    AddLineBits(signal, 0, request, kModBusBit, 0);
    // Both lines start at 0 and carry frames of equal length, so this end closes the capture for
    // both.
    const LONGLONG end = AddLineBits(signal, 1, ModbusLineLevels(Frames{{0xAB}}, {false, 0, 12}), kModBusBit, 0);
    PlugCapture capture(signal.Build(end), 2);
    CModBusPlug plug;
    CModBusSettings& s = plug.GetSettings();
    s.baudRate = 100000, s.saveCsv = 1;
    s.csvPath = (folder / "chars.CSV").c_str();  // upper case: ".csv" is added
    PlugRowList rows{};
    ASSERT_TRUE(capture.Analyze(plug, rows));
    // Each line: its name, then per character the start bit's time and the byte (CRC bytes too).
    EXPECT_EQ(kit_checks::ReadTextFile(folder / "chars.CSV.csv"),
              "Time,Data\r\nRequest\r\n120us,0x12\r\n220us,0x3F\r\n320us,0x4D\r\n\r\n"
              "Response\r\n120us,0xAB\r\n220us,0xFE\r\n320us,0xFF\r\n");
    // With the request off, its name, its characters and the blank line between the two parts all
    // go. The path already ends in ".csv" and is used as it is.
    s.useRequest = 0;
    s.csvPath = (folder / "rsp.csv").c_str();
    ASSERT_TRUE(capture.Analyze(plug, rows));
    EXPECT_EQ(kit_checks::ReadTextFile(folder / "rsp.csv"),
              "Time,Data\r\nResponse\r\n120us,0xAB\r\n220us,0xFE\r\n320us,0xFF\r\n");
}

// A failed export must not fail the analysis: Analyze still returns TRUE and the request line
// keeps its two rows. The failure shows in LastExport and in a single message box.
TEST(ModBusExport, AFileThatCannotBeWrittenIsReportedAndTheRowsStand)
{
    vyn::testkit::TempFolder folder;
    vyn::testkit::FakeDialogs boxes;
    ModBusRun run(Frames{{0x11, 0x03, 0x00, 0x6B}}, {});
    run.plug.SetLanguage(kPlugLanguageChinese);
    run.plug.GetSettings().saveCsv = 1;
    // The folder "missing" is never created, so the file cannot be opened.
    run.plug.GetSettings().csvPath = (folder / "missing/modbus.csv").c_str();
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.rows.Count, 2);
    EXPECT_EQ(run.plug.LastExport(), ExportState::kFailed);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "文件保存位置不存在");
}

TEST(ModBusDialogs, FitIdentityAndRateRefusal)
{
    CModBusPlug plug;
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
    char text[kPlugTextSize];
    plug.SetLanguage(kPlugLanguageEnglish);
    plug.GetName(text);
    EXPECT_STREQ(text, "MODBUS Protocol Analysis");
    plug.GetId(text);
    EXPECT_STREQ(text, "MODBUS");
    plug.GetVersion(text);
    EXPECT_STREQ(text, "4.0");
    // Three channels, so that bus index 2 can be chosen in the dialog.
    CSignalBuilder signal(3);
    PlugCapture capture(signal.Build(10), 3);
    vyn::testkit::FakeDialogs boxes;
    vyn::testkit::ModalDriver modal;
    // Queued before ShowSetup, which runs the dialog modally. The first OK must leave the dialog
    // open, or the steps after it would have no controls to work on.
    modal.Then([](CWnd& dialog) {
        vyn::testkit::SetText(dialog, kBaudRate, "0");
        vyn::testkit::Click(dialog, IDOK);  // refused
        vyn::testkit::SetText(dialog, kBaudRate, "9600");
        static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kResponseBus))->SetCurSel(2);
        static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kResponsePosition))->SetCurSel(1);
        vyn::testkit::Click(dialog, IDOK);
        return IDOK;
    });
    ASSERT_TRUE(plug.ShowSetup(&capture.info));
    EXPECT_EQ(plug.GetSettings().baudRate, 9600);
    // The second position entry means after the bus, hence 2 + 1 = 3.
    EXPECT_EQ(plug.GetSettings().responsePosition, 3);  // after bus 2
    // One box in all: the rate 0 raised it, and the accepted 9600 raised none.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
}

// Holds no expectation of its own. The capture is there to give the dialog two channels.
TEST(ModBusDialogs, Pictures)
{
    CSignalBuilder signal(2);
    PlugCapture capture(signal.Build(10), 2);
    CModBusPlug plug;
    SaveSetupPictures(plug, &capture.info, "ModBus");
}

}  // namespace
