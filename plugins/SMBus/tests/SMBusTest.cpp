// The SMBus plug-in: its transactions' labels, its rows and CSV files, its settings record byte
// for byte, its dialogs and its trigger.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "KitChecks.h"
#include "SMBusFixture.h"
#include "drivers/sim/SignalGenerator.h"
#include "platform/core/Paths.h"
#include "platform/testkit/FileText.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"

using namespace iic_setup_ids;
using vyn::testkit::Click;
using vyn::testkit::FindControl;
using vyn::testkit::ModalDriver;

namespace {

// Runs one frame per case and compares the whole row text, so a label on the wrong byte or a
// missing ACK fails. In the transaction text + is a repeated START, a trailing n a NACK after the
// last byte and ! a capture that ends before STOP.
TEST(SMBusDecode, LabelsFollowTheByteCounts)
{
    struct Case {
        const char* transactions;
        bool pec;
        const char* expected;
    };
    // The first case has w = 4 and r = 0: with a PEC that is command, word and PEC. The low byte
    // 34 precedes 12 on the wire. Without a PEC the same word write, aa,34,12, has w = 3.
    const Case cases[] = {
        {"16w:cc,34,12,9f", true,
         "START ADDRESS:0x16 Write ACK CMD:0xCC ACK WORDL:0x34 ACK WORDH:0x12 ACK PEC:0x9F ACK STOP"},
        {"16w:aa,02,11,22,5c", true,
         "START ADDRESS:0x16 Write ACK CMD:0xAA ACK Data length:0x02 ACK DATA:0x11 ACK DATA:0x22 ACK PEC:0x5C ACK "
         "STOP"},
        {"16w:bb+16r:34,12,7dn", true,
         "START ADDRESS:0x16 Write ACK CMD:0xBB ACK START ADDRESS:0x16 Read ACK WORDL:0x34 ACK WORDH:0x12 ACK PEC:0x7D "
         "NACK STOP"},
        {"16w:bb+16r:34,12n", false,
         "START ADDRESS:0x16 Write ACK CMD:0xBB ACK START ADDRESS:0x16 Read ACK WORDL:0x34 ACK WORDH:0x12 NACK STOP"},
        {"16w:aa,34,12", false, "START ADDRESS:0x16 Write ACK CMD:0xAA ACK WORDL:0x34 ACK WORDH:0x12 ACK STOP"},
        {"16r", true, "START ADDRESS:0x16 Read ACK STOP"},
        // Two repeated STARTs, or one before any data byte: not an SMBus transaction.
        {"16w:01+16w:02+16r:03", true, ""},
        {"16w+16r:03", true, ""},
        // Cut by the end of the capture: refused.
        {"16w:01,02!", true, ""},
    };
    for (const Case& c : cases) {
        CSMBusPlug plug;
        plug.GetSettings().smbusDecode = 1;
        plug.GetSettings().noPec = c.pec ? 0 : 1;
        SMBusRun run(plug, c.transactions);
        EXPECT_EQ(RowText(plug), c.expected) << c.transactions;
    }
}

// Holds the counterpart of the refusals above: the frame with two repeated STARTs and the one cut
// before STOP, both dropped by the SMBus scan, appear in full here. smbusDecode is left at its
// default of 0, so every byte stays DATA.
TEST(SMBusDecode, WithoutSmbusDecodeEveryFrameIsShownAsRead)
{
    CSMBusPlug plug;
    SMBusRun run(plug, "16w:01+16w:02+16r:03;50w:10!");
    EXPECT_EQ(RowText(plug),
              "START ADDRESS:0x16 Write ACK DATA:0x01 ACK START ADDRESS:0x16 Write ACK DATA:0x02 ACK START "
              "ADDRESS:0x16 Read ACK DATA:0x03 ACK STOP START ADDRESS:0x50 Write ACK DATA:0x10 ACK");
}

// A fast bus sampled a few times a clock, and lines whose SDA changes in the sample SCL falls (as
// the simulated analyzers drive them): the same transactions as at a comfortable rate.
TEST(SMBusDecode, FewSamplesAClockAndDataChangingAsSclFalls)
{
    // One write with w = 4 and one read with r = 3, both ending in a PEC; noPec keeps its default,
    // under which a PEC is expected. Both frames land on row 0, so their texts join into one
    // string.
    const char* text = "16w:cc,34,12,9f;16w:bb+16r:34,12,7dn";
    const std::string expected =
        "START ADDRESS:0x16 Write ACK CMD:0xCC ACK WORDL:0x34 ACK WORDH:0x12 ACK PEC:0x9F ACK STOP START "
        "ADDRESS:0x16 Write ACK CMD:0xBB ACK START ADDRESS:0x16 Read ACK WORDL:0x34 ACK WORDH:0x12 ACK PEC:0x7D NACK "
        "STOP";
    for (const bool dataAtFall : {false, true}) {
        for (const LONGLONG bitSamples : {3, 5, 10}) {
            I2cTiming timing = BitTiming(bitSamples);
            // A delay of 0 puts each SDA change in the very sample where SCL falls, the case in
            // which a decoder could take the edge for a START or STOP.
            if (dataAtFall) timing.dataDelay = 0;
            CSMBusPlug plug;
            plug.GetSettings().smbusDecode = 1;
            SMBusRun run(plug, text, 2, timing);
            EXPECT_EQ(RowText(plug), expected)
                << bitSamples << " samples a clock" << (dataAtFall ? ", data as SCL falls" : "");
        }
    }
}

TEST(SMBusDecode, TheSimulatedAnalyzersTwoWireLines)
{
    // Two passes of the simulator's two-wire traffic (SCL channel 9, SDA channel 10), sampled at
    // every tick of its clock: 129 steps of 40 ticks each.
    const vynsim::SignalGenerator generator = vynsim::SignalGenerator::Default();
    constexpr LONGLONG kTicks = 2 * 129 * 40;
    CSignalBuilder signal(2);
    for (LONGLONG tick = 0; tick < kTicks; ++tick) {
        const uint32_t levels = generator.Level(static_cast<uint64_t>(tick));
        // Simulator channels 9 and 10 are moved to 0 and 1, where the plug looks for SCL and SDA
        // by default.
        signal.Set(0, tick, ((levels >> 9) & 1u) != 0);
        signal.Set(1, tick, ((levels >> 10) & 1u) != 0);
    }
    CSMBusPlug plug;
    SMBusRun run(plug, signal.Build(kTicks), 2);
    const std::string transaction = "START ADDRESS:0x50 Write ACK DATA:0x12 ACK DATA:0x34 ACK STOP";
    EXPECT_EQ(RowText(plug), transaction + " " + transaction);
}

// Checks that extra rows come per address and direction, not per transaction: 50w appears twice
// but gives one row, so three transactions make the main row and two more.
TEST(SMBusRows, MainRowAndClassificationRows)
{
    CSMBusPlug plug;
    CSMBusSettings& s = plug.GetSettings();
    s.addressClass = 1;
    s.rwClass = 1;
    s.rowPosition = 2;
    SMBusRun run(plug, "50w:10;51r:22n;50w:33", 3);
    ASSERT_TRUE(run.analyzed);
    ASSERT_EQ(run.rows.Count, 3);
    EXPECT_STREQ(run.rows.Rows[0].Name, "I2C");
    EXPECT_STREQ(run.rows.Rows[1].Name, "Address 0x50(W)");
    EXPECT_STREQ(run.rows.Rows[2].Name, "Address 0x51(R)");
    EXPECT_EQ(run.rows.Rows[2].Position, 2);
    EXPECT_EQ(RowText(plug, 2), "START ADDRESS:0x51 Read ACK DATA:0x22 NACK STOP");

    // A bus of two channels is refused, with the reason.
    PlugBusArray buses = OneBusPerChannel(3);
    // 0x6 sets bits 1 and 2, so this bus has two channels where SDA needs a single one.
    buses[1].Mask.Words[0] = 0x6;
    run.capture.info.Buses = &buses;
    PlugRowList rows{};
    EXPECT_FALSE(plug.Analyze(&run.capture.info, &rows, &run.capture.edges->Source()));
    EXPECT_FALSE(plug.AnalysisRefusal().IsEmpty());
}

TEST(SMBusCsv, RowsPerTransactionPartWithLabelsInTheDataColumn)
{
    CSMBusPlug plug;
    plug.GetSettings().smbusDecode = 1;
    // With no PEC expected, the two read bytes 34,12 make a word; with one, 12 would be labelled
    // PEC and 34 left as data.
    plug.GetSettings().noPec = 1;
    SMBusRun run(plug, "16w:bb+16r:34,12n;16w:aa,02,01,02");
    const CString csv = plug.TimelineCsv(plug.Core().Main());
    EXPECT_EQ(csv.Left(1), "#");
    EXPECT_NE(csv.Find("Index,Time:[s.ms.us],Addr,Record,S/P,Dur:[s.ms.us],Len,Data\r\nBegin,00.000.000,,Capture "
                       "started,,,,,["),
              -1)
        << csv.GetString();
    // The repeated START ends the first row with S, the STOP the second with SP.
    EXPECT_NE(csv.Find("\r\n1,00.000.018,16* ,Write Transaction,S,00.000.139,1,CMD:BB* \r\n2,00.000.172,16* ,Read "
                       "Transaction,SP,00.000.228,2,WORDL:34* WORDH:12* \r\n3,"),
              -1)
        << csv.GetString();
    // Len counts labelled bytes too: command, length and two data bytes make 4. The row's 418 us
    // start and 372 us duration add up to the End time of 790 us.
    EXPECT_NE(
        csv.Find(
            "3,00.000.418,16* ,Write Transaction,SP,00.000.372,4,CMD:AA* Data length:02* 01* 02* \r\nEnd,00.000.790,"),
        -1)
        << csv.GetString();

    // The format is read at export, so no new analysis is needed. It applies to the address too:
    // 0x16 becomes 22.
    plug.GetSettings().displayFormat = kFormatDecimal;
    EXPECT_NE(plug.TimelineCsv(plug.Core().Main()).Find("22* ,Write Transaction,S,00.000.139,1,CMD:187* "), -1)
        << "decimal values are written whole";
    // This switch wins over the labelled form although smbusDecode is still on, and decimal stays
    // in force, hence address 22. Its time of 0.022 ms lies 4 us after the row start of 18 us in
    // the full form.
    plug.GetSettings().dataOnlyCsv = 1;
    const CString dataOnly = plug.TimelineCsv(plug.Core().Main());
    EXPECT_NE(dataOnly.Find("Time(ms),Address,Data\r\n0.022000,22,"), -1) << dataOnly.GetString();
}

// Follows the file number across analyses: it counts analyses, not files, so switching saveCsv off
// leaves a gap in the names.
TEST(SMBusCsv, NumberedFilesPerAnalysisAndAWriteFailureIsShown)
{
    vyn::testkit::TempFolder folder;
    vyn::testkit::FakeDialogs boxes;
    CSMBusPlug plug;
    CSMBusSettings& s = plug.GetSettings();
    s.saveCsv = 1;
    s.addressClass = 1;
    // The path is a stem: _0.csv is added for the main row and _0_Address 0x50.csv for the address
    // row. rwClass is off, so that name has no (W).
    s.exportPath = (folder / "IIC").c_str();
    SMBusRun first(plug, "50w:10");
    SMBusRun second(plug, "50w:10");
    s.saveCsv = 0;
    SMBusRun unsaved(plug, "50w:10");  // takes number 2 all the same
    s.saveCsv = 1;
    SMBusRun fourth(plug, "50w:10");
    for (const char* name : {"IIC_0.csv", "IIC_1.csv", "IIC_0_Address 0x50.csv", "IIC_3.csv"})
        EXPECT_NE(vyn::testkit::ReadFileText(folder / name).find("Write Transaction"), std::string::npos) << name;
    EXPECT_FALSE(vyn::PathExists((folder / "IIC_2.csv").c_str()));
    EXPECT_TRUE(boxes.Boxes().empty());

    s.exportPath = (folder / "missing/IIC").c_str();
    SMBusRun failed(plug, "50w:10");
    ASSERT_EQ(boxes.Boxes().size(), 2u) << "the main file and the address file";
    EXPECT_STREQ(boxes.Boxes()[0].text, "文件保存位置不正确");

    // Four items (a START and a STOP with their fillers) make no file.
    s.exportPath = (folder / "short").c_str();
    // Sets the number back so that a file, if one were written, would be short_0.csv, the name
    // checked below; with another number the check would pass for nothing.
    s.fileCounter = 0;
    CSignalBuilder signal(2);
    // Each triple is sample, SCL, SDA. SDA falls at 4 while SCL is high, a START, and rises at 16
    // while SCL is high, a STOP, with no byte between.
    for (const auto& [at, scl, sda] : {std::tuple{0, 1, 1}, {4, 1, 0}, {8, 0, 0}, {12, 1, 0}, {16, 1, 1}}) {
        signal.Set(0, at, scl != 0);
        signal.Set(1, at, sda != 0);
    }
    PlugCapture bare(signal.Build(20), 2);
    PlugRowList rows{};
    ASSERT_TRUE(bare.Analyze(plug, rows));
    EXPECT_EQ(plug.Core().Main().Size(), 4u);
    EXPECT_FALSE(vyn::PathExists((folder / "short_0.csv").c_str()));
}

// Guards the binary form kept in documents. The expected record is written by hand, not through
// the field list, so that a field moved, added or resized in Fields() makes the bytes differ.
TEST(SMBusSettings, RecordLayoutAndOlderVersions)
{
    ExpectSettingsRoundTrip<CSMBusSettings>();
    ExpectFormNamesItsFields<CSMBusSettings>();
    // The stored record, field by field.
    CSMBusSettings s;
    s.rowName = "Bus";
    s.addressText = "0x50";
    s.smbusDecode = 1;
    s.addressMode = 2;
    s.dataOnlyCsv = 1;
    const std::vector<BYTE> bytes = kit_checks::StoreRecord(CSMBusSettings::Fields(), &s);
    CMemFile expected;
    {
        // The inner scope ends the archive before the length is taken; CArchive flushes its buffer
        // to the file when it is destroyed.
        CArchive ar(&expected, CArchive::store);
        ar << 3 << 0 << 1 << 0 << CString("Bus") << 0;
        ar << 0x0000FF << 0xFFFF00 << 0xFF0000 << 0x00FF00 << 0x00FFFF << 0xFF00FF;
        ar << 0 << 0 << 1 << 2 << 0 << 0 << CString("0x50") << 0;
        ar << 0x32C8C8 << 0x3232C8 << 0x32C832 << 0xC8C832 << 0xC832C8 << 2 << 1;
    }
    std::vector<BYTE> written(static_cast<size_t>(expected.GetLength()));
    expected.SeekToBegin();
    expected.Read(written.data(), static_cast<UINT>(written.size()));
    EXPECT_EQ(bytes, written);

    // Version 1 ends at the word-low colour, version 2 adds the address mode.
    for (int version : {1, 2}) {
        // Each later version added one 4-byte integer, so version 1 is 8 bytes shorter and version
        // 2 is 4 bytes shorter.
        std::vector<BYTE> older(bytes.begin(), bytes.end() - 4 * (3 - version));
        // The version's low byte is stored first, so changing byte 0 is enough for values this
        // small.
        older[0] = static_cast<BYTE>(version);
        CSMBusSettings loaded;
        ASSERT_TRUE(kit_checks::LoadRecord(older, loaded)) << version;
        // The stored 2 must not turn up in a version 1 load: the field was cut off and keeps its
        // default of 0.
        EXPECT_EQ(loaded.addressMode, version >= 2 ? 2 : 0);
        EXPECT_EQ(loaded.dataOnlyCsv, 0);
        EXPECT_EQ(loaded.addressText, "0x50");
    }
    std::vector<BYTE> zero = bytes;
    zero[0] = 0;
    CSMBusSettings kept;
    EXPECT_FALSE(kit_checks::LoadRecord(zero, kept));
}

TEST(SMBusDialogs, SetupShowsTheSmbusPartOnlyWhileDecodingAndStoresOnOk)
{
    vyn::testkit::FakeDialogs boxes;
    PlugBusArray buses = OneBusPerChannel(3);
    PlugCaptureInfo info{};
    info.Buses = &buses;
    for (int language : {kPlugLanguageEnglish, kPlugLanguageChinese}) {
        CSMBusPlug plug;
        plug.SetLanguage(language);
        ModalDriver modal;
        CString caption, after;
        bool shownAtFirst = true, shownAfterClick = false;
        int heightHidden = 0, heightShown = 0;
        modal.Then([&](CWnd& dialog) {
            dialog.GetWindowText(caption);
            RECT r{};
            dialog.GetWindowRect(&r);
            heightHidden = r.bottom - r.top;
            shownAtFirst = dynamic_cast<CIICSetupDlg&>(dialog).SmbusPartShown();
            // smbusDecode starts at 0, so this click ticks the box and must reveal the SMBus part
            // at once, which makes the window taller.
            Click(dialog, kSmbusDecode);
            shownAfterClick = dynamic_cast<CIICSetupDlg&>(dialog).SmbusPartShown();
            dialog.GetWindowRect(&r);
            heightShown = r.bottom - r.top;
            auto* location = static_cast<CComboBox*>(FindControl(dialog, kLocation));
            location->GetLBText(1, after);
            // Chosen before the SDA bus changes, so the stored position shows that it follows the
            // bus in force at OK: entry 1 is after the data bus, and SDA bus 2 gives 2 + 1 = 3.
            location->SetCurSel(1);
            static_cast<CComboBox*>(FindControl(dialog, kSdaBus))->SetCurSel(2);
            Click(dialog, kNoPec);
            Click(dialog, kPushZero);
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&info));
        EXPECT_STREQ(caption, language == kPlugLanguageChinese ? "SMBus设置" : "SMBusSetup");
        EXPECT_STREQ(after, language == kPlugLanguageChinese ? "在数据总线下面" : "After DATA Bus");
        EXPECT_FALSE(shownAtFirst);
        EXPECT_TRUE(shownAfterClick);
        EXPECT_GT(heightShown, heightHidden);
        const CSMBusSettings& s = plug.GetSettings();
        EXPECT_EQ(s.smbusDecode, 1);
        EXPECT_EQ(s.sdaBus, 2);
        EXPECT_EQ(s.rowPosition, 3);
        EXPECT_EQ(s.noPec, 1);
        EXPECT_EQ(s.addressMode, kIicEightBitZero);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
}

// The record must stay untouched through both a refused OK and the Cancel that follows.
TEST(SMBusDialogs, CancelKeepsTheRecordAndABusThatDoesNotFitIsRefusedWithAReason)
{
    vyn::testkit::FakeDialogs boxes;
    PlugBusArray buses = OneBusPerChannel(3);
    buses[2].Mask.Words[0] = 0x6;  // two channels
    PlugCaptureInfo info{};
    info.Buses = &buses;
    CSMBusPlug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    ModalDriver modal;
    modal.Then([&](CWnd& dialog) {
        // Bus 2 is the one with two channels, so the check on OK fails and names the data bus.
        static_cast<CComboBox*>(FindControl(dialog, kSdaBus))->SetCurSel(2);
        Click(dialog, kAddressClass);
        Click(dialog, IDOK);  // refused: the dialog stays open
        Click(dialog, IDCANCEL);
        return IDCANCEL;
    });
    EXPECT_FALSE(plug.ShowSetup(&info));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.Find("data bus"), -1) << boxes.Boxes()[0].text.GetString();
    EXPECT_EQ(plug.GetSettings().sdaBus, 1);
    EXPECT_EQ(plug.GetSettings().addressClass, 0);
}

TEST(SMBusDialogs, Pictures)
{
    PlugBusArray buses = OneBusPerChannel(4);
    PlugCaptureInfo info{};
    info.Buses = &buses;
    CSMBusPlug plug;
    // The SMBus part is shown only while decoding, so the switch is set to have it in the
    // pictures.
    plug.GetSettings().smbusDecode = 1;
    SaveSetupPictures(plug, &info, "SMBus");
}

// GetTrigger takes the page's choices into the record and builds on the buses of the last
// analysis, so an analysis has to run first.
TEST(SMBusTrigger, PageStoresTheChoiceAndBuildsOnTheDecodedBuses)
{
    vyn::testkit::FakeDialogs boxes;
    CSMBusPlug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    SMBusRun run(plug, "50w:10");
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "trigger", WS_POPUP | WS_VISIBLE, CRect(0, 0, 500, 400), nullptr, 0));
    CWnd* page = plug.ShowTrigger(nullptr, &host);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(FindControl(*page, iic_trigger_ids::kRead)->IsWindowEnabled() == FALSE) << "address kind at first";
    Click(*page, iic_trigger_ids::kStop);
    EXPECT_FALSE(FindControl(*page, iic_trigger_ids::kRead)->IsWindowEnabled());
    Click(*page, iic_trigger_ids::kAddress);
    vyn::testkit::SetText(*page, iic_trigger_ids::kAddressText, "0x50");
    Click(*page, iic_trigger_ids::kWrite);
    Click(*page, iic_trigger_ids::kNack);
    std::vector<char> text(kPlugTriggerTextBytes, 0);
    // The first byte of the buffer asks for the text program; without the request GetTrigger
    // treats the buffer as the binary table and returns 30 here.
    text[0] = static_cast<char>(kPlugTriggerTextRequest);
    EXPECT_EQ(plug.GetTrigger(text.data()), 1);
    const CSMBusSettings& s = plug.GetSettings();
    EXPECT_EQ(s.triggerKind, kIicTriggerAddress);
    EXPECT_EQ(s.direction, kIicTriggerWrite);
    EXPECT_EQ(s.response, 1);
    EXPECT_EQ(s.addressText, "0x50");
    const std::string program(text.data());
    // rfind from position 0 can match only at the start, so this is a prefix test. Masks 0x1 and
    // 0x2 are channels 0 and 1, the buses decoded above.
    EXPECT_EQ(program.rfind("\n bus SCL =0x1;\r\n\n bus SDA =0x2;", 0), 0u);
    std::vector<BYTE> table(kPlugTriggerTableBytes, 0);
    EXPECT_EQ(plug.GetTrigger(reinterpret_cast<char*>(table.data())), 30);

    // A text above the 7-bit range builds nothing.
    vyn::testkit::SetText(*page, iic_trigger_ids::kAddressText, "0x80");
    text.assign(text.size(), 0);
    text[0] = static_cast<char>(kPlugTriggerTextRequest);
    EXPECT_EQ(plug.GetTrigger(text.data()), 0);
    EXPECT_EQ(plug.GetTrigger(reinterpret_cast<char*>(table.data())), 0);
}

// The buses come from an analysis, so without one both builders must report failure: 0 for the
// table, false for the program.
TEST(SMBusTrigger, BeforeAnyAnalysisNoTriggerIsBuilt)
{
    CSMBusPlug plug;
    std::vector<BYTE> table(kPlugTriggerTableBytes, 0);
    EXPECT_EQ(plug.BuildTriggerRecords(table.data()), 0);
    CString text;
    EXPECT_FALSE(plug.BuildTriggerProgram(&text));
}

TEST(SMBusPlug, IdentityTexts)
{
    CSMBusPlug plug;
    char text[kPlugTextSize];
    plug.GetName(text);
    EXPECT_STREQ(text, "IIC/SMBus总线分析");
    plug.SetLanguage(kPlugLanguageEnglish);
    plug.GetName(text);
    EXPECT_STREQ(text, "IIC/SMBus BUS analyzer");
    plug.GetVersion(text);
    EXPECT_STREQ(text, "2.61");
    plug.GetId(text);
    EXPECT_STREQ(text, "SMBus");
}

}  // namespace
