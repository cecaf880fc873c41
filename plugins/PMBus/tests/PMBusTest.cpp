// The PMBus plug-in: transactions checked against the chosen protocol and labelled, the frame
// bands, the CSV rows, its settings record byte for byte, its dialog and its trigger.
#include <gtest/gtest.h>

#include "KitChecks.h"
#include "PMBusPlug.h"
#include "PlugCapture.h"
#include "framework/DrawSurface.h"
#include "platform/testkit/UiTestKit.h"
#include "plugins/shared/I2cSynth.h"

using namespace iic_setup_ids;
using vyn::testkit::Click;
using vyn::testkit::FindControl;
using vyn::testkit::ModalDriver;

namespace {

// Ties a synthetic capture to one decode. The constructor already runs the analysis, so a test
// must put its protocol, PEC and trigger settings into the plug before it creates a run; later
// changes do not reach the decoded items.
struct PMBusRun {
    PlugCapture capture;
    PlugRowList rows{};

    PMBusRun(CPMBusPlug& plug, const std::string& text, const I2cTiming& timing = HalfPeriodTiming(4))
        : capture(Build(text, timing), 2)
    {
        capture.Analyze(plug, rows);
    }
    // Static because the constructor calls it to initialise `capture`, before the object is
    // complete. A text that does not parse fails the test through EXPECT, as ASSERT cannot be used
    // in a function that returns a value.
    static std::unique_ptr<CEdgeCapture> Build(const std::string& text, const I2cTiming& timing)
    {
        std::vector<I2cTransaction> transactions;
        std::string why;
        EXPECT_TRUE(ParseI2cTransactions(text, &transactions, &why)) << why;
        CSignalBuilder signal(2);
        return signal.Build(AddI2cTransactions(signal, {0, 1}, transactions, timing, 0));
    }
};

// The labels of the published items, as "index:LABEL" for each label item.
std::string Labels(const CPMBusPlug& plug)
{
    std::string text;
    int index = 0;
    // Indexed by `item.type - kIicCommand`, so the order here must follow the item type codes from
    // kIicCommand to kIicWordLow.
    const char* names[] = {"CMD", "EXT", "LEN", "PEC", "WH", "WL"};
    int frames = 0;
    for (const ResultItem& item : plug.Core().Main()) {
        // Idle items are not counted, so an index tells the place within the frame whatever the
        // gaps around it.
        if (item.type == kIdleItemType) continue;
        // Counting restarts only after a STOP has put "|" at the end of the text. A repeated START
        // finds a label's trailing space there and the count runs on: in "10w:aa+10r:34,12n" the
        // command is item 4 and the first read byte item 10, as the repeated START's own items
        // take 6 to 9.
        if (item.type == kIicStart && (index == 0 || text.back() == '|')) index = 0;
        if (item.type >= kIicCommand && item.type <= kIicWordLow)
            text += std::to_string(index) + ":" + names[item.type - kIicCommand] + " ";
        // The mark shows that a frame was published even when it has no labels, as with a quick
        // command. A refused frame leaves neither label nor mark, hence the empty string expected
        // for it.
        if (item.type == kIicStop) {
            text += "|";
            ++frames;
        }
        ++index;
    }
    return text;
}

TEST(PMBusParser, TransactionsOfEachProtocol)
{
    struct Case {
        int protocol;
        bool pec;
        const char* transactions;
        const char* labels;  // "" when the frame is refused
    };
    // Block write with PEC, traced: aa is the command, 02 the count, 11 and 22 the data and 9c the
    // PEC, five bytes in all. With 03 as the count six would be needed, so the frame is refused.
    // PEC is labelled by its place and not by a matching checksum: 77 is accepted after both aa,34
    // and aa,34,12. Protocol 6 is one past the last choice and accepts nothing.
    const Case cases[] = {
        // Block write with PEC: CMD, count 2, two bytes, PEC.
        {kPmbusBlockWriteRead, true, "10w:aa,02,11,22,9c", "4:CMD 6:LEN 12:PEC |"},
        // Block read with PEC: CMD, repeated START, count 2, two bytes, PEC.
        {kPmbusBlockWriteRead, true, "10w:aa+10r:02,11,22,9cn", "4:CMD 10:LEN 16:PEC |"},
        {kPmbusBlockWriteRead, true, "10w:aa,03,11,22,9c", ""},  // the count disagrees
        {kPmbusBlockWriteRead, false, "10w:aa,02,11,22", "4:CMD 6:LEN |"},
        {kPmbusBlockProcessCall, true, "10w:aa,01,11+10r:01,22,7en", "4:CMD 6:LEN 14:LEN 18:PEC |"},
        {kPmbusExtendedByte, false, "10w:fe,31,44", "4:EXT 6:CMD |"},
        {kPmbusExtendedByte, true, "10w:fe,31+10r:44,9fn", "4:EXT 6:CMD 14:PEC |"},
        {kPmbusProcessCall, false, "10w:aa,34,12+10r:78,56n", "4:CMD 6:WL 8:WH 14:WL 16:WH |"},
        // Word protocol on a read word without PEC: items 10 and 12 are the word.
        {kPmbusWordWriteRead, false, "10w:aa+10r:34,12n", "4:CMD 10:WL 12:WH |"},
        {kPmbusWordWriteRead, true, "10w:aa,34,12,77", "4:CMD 6:WL 8:WH 10:PEC |"},
        // Others: a quick command, a write byte, a read byte.
        {kPmbusOthers, true, "10w", "|"},
        {kPmbusOthers, true, "10w:aa,34,77", "4:CMD 8:PEC |"},
        {kPmbusOthers, false, "10w:aa+10r:34n", "4:CMD |"},
        {kPmbusOthers, true, "10w:aa", ""},  // (1, 0) with PEC
        // A group command: two sub-frames are refused, three accepted. (Without PEC two sub-frames
        // of two bytes read as an extended read word.)
        {kPmbusOthers, true, "10w:01,02,aa+11w:03,04,bb", ""},
        {kPmbusOthers, false, "10w:01,02+11w:03,04", "4:EXT 6:CMD 12:WL 14:WH |"},
        {kPmbusOthers, false, "10w:01,02+11w:03,04+12w:05,06", "4:CMD 12:CMD 20:CMD |"},
        {kPmbusOthers, true, "10w:01,02,aa+11w:03,04,bb+12w:05,06,cc", "4:CMD 8:PEC 14:CMD 18:PEC 24:CMD 28:PEC |"},
        // Two repeated STARTs under a type other than Others; a frame cut by the capture's end.
        {kPmbusBlockWriteRead, false, "10w:aa+10w:01+10r:02", ""},
        {kPmbusWordWriteRead, false, "10w:aa,34,12!", ""},
        {6, false, "10w:aa,34,12", ""},
    };
    for (const Case& c : cases) {
        // A new plug for each case, so neither settings nor items carry over from the case before.
        CPMBusPlug plug;
        plug.GetSettings().protocolType = c.protocol;
        // The setting is the inverse of the table's column: noPec is 0 when a PEC byte is
        // expected.
        plug.GetSettings().noPec = c.pec ? 0 : 1;
        PMBusRun run(plug, c.transactions);
        EXPECT_EQ(Labels(plug), c.labels) << c.transactions << " protocol " << c.protocol;
    }
}

// A fast bus sampled a few times a clock, and lines whose SDA changes in the sample SCL falls: the
// same items, labelled alike, as at a comfortable rate.
TEST(PMBusParser, FewSamplesAClockAndDataChangingAsSclFalls)
{
    const char* text = "58w:aa,02,11,22,9c;58w:aa+58r:02,11,22,9cn";
    // Positions are left out of the comparison because they scale with the samples per clock;
    // types and values must not change.
    auto typesAndValues = [](const CPMBusPlug& plug) {
        std::vector<std::pair<int, int>> items;
        for (const ResultItem& item : plug.Core().Main())
            if (item.type != kIdleItemType) items.emplace_back(item.type, item.value);
        return items;
    };
    CPMBusPlug reference;
    PMBusRun referenceRun(reference, text);
    // Stops the test if the reference itself is wrong; otherwise two equally empty item lists
    // would compare as equal.
    ASSERT_EQ(Labels(reference), "4:CMD 6:LEN 12:PEC |4:CMD 10:LEN 16:PEC |");
    for (const bool dataAtFall : {false, true}) {
        for (const LONGLONG bitSamples : {3, 5, 10}) {
            I2cTiming timing = BitTiming(bitSamples);
            if (dataAtFall) timing.dataDelay = 0;
            CPMBusPlug plug;
            PMBusRun run(plug, text, timing);
            EXPECT_EQ(typesAndValues(plug), typesAndValues(reference))
                << bitSamples << " samples a clock" << (dataAtFall ? ", data as SCL falls" : "");
        }
    }
}

TEST(PMBusDraw, OneBandPerFrameUnderItsItemsAndShortTimelinesDrawNothing)
{
    CPMBusPlug plug;
    plug.GetSettings().protocolType = kPmbusWordWriteRead;
    plug.GetSettings().noPec = 1;
    // Two frames but three START conditions, so a band opened at each START would show up as a
    // third one.
    PMBusRun run(plug, "10w:aa+10r:34,12n;10w:bb,01,02");
    CDrawRecorder recorder;
    plug.SetDrawRecorder(&recorder);
    const LONGLONG end = run.capture.edges->End();
    EXPECT_EQ(plug.Draw(nullptr, 4000, 30, 0, 0, 0, 9), 0) << "nine samples";
    EXPECT_EQ(plug.Draw(nullptr, 4000, 30, 0, 0, 0, end), 1);
    // Detached before the recorder goes out of scope, and so that the last Draw below is not
    // recorded.
    plug.SetDrawRecorder(nullptr);
    std::vector<std::pair<LONGLONG, LONGLONG>> bands;
    // The fill colour picks the frame bands out of whatever else Draw records.
    for (const DrawRecord& r : recorder.records)
        if (r.kind == DrawRecord::kFill && r.colour == 0xCD0000) bands.emplace_back(r.item.start, r.item.end);
    const ResultTimeline& main = plug.Core().Main();
    ASSERT_EQ(bands.size(), 2u) << "the repeated START opens no band of its own";
    // The band begins with the frame's first item, main[1]; main[0] lies before the frame.
    EXPECT_EQ(bands[0].first, main[1].start);
    EXPECT_EQ(plug.Draw(nullptr, 4000, 30, 0, 1, 0, end), 0) << "no classification row";
}

TEST(PMBusCsv, RowsAndColumns)
{
    CPMBusPlug plug;
    plug.GetSettings().protocolType = kPmbusOthers;
    plug.GetSettings().noPec = 0;
    // Three transactions give four rows, since the repeated START splits the last into a write row
    // and a read row. In the second, fe is the extended command, 31 the command, and 34,12 arrive
    // low byte first, giving 0x1234 with a data count of 2.
    PMBusRun run(plug, "10w:aa,34,77;10w:fe,31,34,12,66;10w:aa+10r:34,9fn");
    const CString csv = plug.TimelineCsv(plug.Core().Main());
    EXPECT_NE(csv.Find("\r\nIndex,Time:[s.ms.us],Addr,Record,S/P,Dur:[s.ms.us],CMD,ExtenedCMD,DataLen,Data,WORD,"
                       "PEC\r\nBegin,00.000.000,,Capture started,,,,,["),
              -1)
        << csv.GetString();
    // A write byte with PEC, then an extended write word: the PEC column empties between rows.
    EXPECT_NE(csv.Find("\r\n1,00.000.018,10* ,Write Transaction,SP,00.000.284,0xAA,,1,0x34* ,,0x77\r\n2,"), -1)
        << csv.GetString();
    // The search text runs on into the next row's index, which also proves that nothing stands
    // between the two rows.
    EXPECT_NE(csv.Find("Write Transaction,SP,00.000.428,0x31,0xFE,2,,0x1234,0x66\r\n3,"), -1) << csv.GetString();
    // A repeated START: the first row S, the second SP.
    EXPECT_NE(csv.Find(",Write Transaction,S,00.000.139,0xAA,,0,,,\r\n4,"), -1) << csv.GetString();
    // The PEC belongs to the row that holds the frame's last byte, so the write row before it
    // leaves that column empty.
    EXPECT_NE(csv.Find(",Read Transaction,SP,00.000.212,,,1,0x34* ,,0x9F\r\nEnd,"), -1) << csv.GetString();
}

TEST(PMBusSettings, RecordLayoutAndOlderVersions)
{
    ExpectSettingsRoundTrip<CPMBusSettings>();
    ExpectFormNamesItsFields<CPMBusSettings>();
    CPMBusSettings s;
    // These three fields get values other than those an older record falls back to, so the version
    // loop below can tell a loaded field from a default.
    s.protocolType = kPmbusOthers;
    s.addressMode = 1;
    s.dataOnlyCsv = 1;
    const std::vector<BYTE> bytes = kit_checks::StoreRecord(CPMBusSettings::Fields(), &s);
    CMemFile expected;
    {
        // The archive has its own block because its destructor flushes into the file; the length
        // read below would be short without that.
        CArchive ar(&expected, CArchive::store);
        // The first integer is the record version. The sequence is written out by hand so that a
        // reordered or resized field fails here, even where storing and loading still agree with
        // each other.
        ar << 4 << 0 << 1 << 0 << CString("PMBus") << 0;
        ar << 0x0000FF << 0xFFFF00 << 0x0000FF << 0x00FF00 << 0x00FFFF << 0xFF00FF;
        ar << 0 << 0 << 2 << 0 << 0 << CString() << 0 << 5;
        // The last three integers were added one per version: the address mode with 2, the
        // data-only CSV flag with 3 and a colour with 4.
        ar << 0x32C8C8 << 0x3232C8 << 0x32C832 << 0xC8C832 << 0xC832C8 << 1 << 1 << 0x3296C8;
    }
    std::vector<BYTE> written(static_cast<size_t>(expected.GetLength()));
    expected.SeekToBegin();
    expected.Read(written.data(), static_cast<UINT>(written.size()));
    EXPECT_EQ(bytes, written);
    for (int version : {1, 2, 3}) {
        // Makes an older record by cutting one four-byte integer per missing version: version 3
        // loses 4 bytes, version 1 loses 12.
        std::vector<BYTE> older(bytes.begin(), bytes.end() - 4 * (4 - version));
        // The version is stored low byte first, so changing byte 0 is enough for these small
        // numbers.
        older[0] = static_cast<BYTE>(version);
        CPMBusSettings loaded;
        ASSERT_TRUE(kit_checks::LoadRecord(older, loaded)) << version;
        EXPECT_EQ(loaded.protocolType, kPmbusOthers);
        EXPECT_EQ(loaded.addressMode, version >= 2 ? 1 : 0);
        EXPECT_EQ(loaded.dataOnlyCsv, version >= 3 ? 1 : 0);
    }
    // Version 0 must be refused even though the rest of the record is complete.
    std::vector<BYTE> zero = bytes;
    zero[0] = 0;
    CPMBusSettings kept;
    EXPECT_FALSE(kit_checks::LoadRecord(zero, kept));
}

TEST(PMBusDialogs, SetupStoresTheProtocolAndColoursOnOk)
{
    vyn::testkit::FakeDialogs boxes;
    PlugBusArray buses = OneBusPerChannel(3);
    PlugCaptureInfo info{};
    info.Buses = &buses;
    for (int language : {kPlugLanguageEnglish, kPlugLanguageChinese}) {
        CPMBusPlug plug;
        plug.SetLanguage(language);
        ModalDriver modal;
        CString caption, last;
        int protocols = 0;
        // Queued before ShowSetup, which does not return until the dialog closes; the lambda then
        // works on the open dialog and leaves its findings in the locals captured by reference.
        modal.Then([&](CWnd& dialog) {
            dialog.GetWindowText(caption);
            auto* protocol = static_cast<CComboBox*>(FindControl(dialog, kProtocol));
            protocols = protocol->GetCount();
            protocol->GetLBText(5, last);
            // List positions are the stored protocol values: 3 comes back as kPmbusProcessCall,
            // and 5, the last, is Others.
            protocol->SetCurSel(3);
            static_cast<CColorButton*>(FindControl(dialog, kExtendCmdColour))->SetColor(0x123456);
            Click(dialog, kSaveCsv);
            // OK is clicked like a user would, so the dialog's own handler moves the controls into
            // the settings checked below.
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&info));
        EXPECT_STREQ(caption, language == kPlugLanguageChinese ? "PMBus设置" : "PMBusSetup");
        EXPECT_EQ(protocols, 6);
        EXPECT_STREQ(last, language == kPlugLanguageChinese ? "其他" : "Others");
        EXPECT_EQ(plug.GetSettings().protocolType, kPmbusProcessCall);
        EXPECT_EQ(plug.GetSettings().extendCmdColour, 0x123456);
        EXPECT_EQ(plug.GetSettings().saveCsv, 1);
    }
    // The setup must pass in both languages without raising a message box.
    EXPECT_TRUE(boxes.Boxes().empty());
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
}

TEST(PMBusDialogs, Pictures)
{
    PlugBusArray buses = OneBusPerChannel(4);
    PlugCaptureInfo info{};
    info.Buses = &buses;
    CPMBusPlug plug;
    SaveSetupPictures(plug, &info, "PMBus");
}

TEST(PMBusPlug, IdentityAndTrigger)
{
    CPMBusPlug plug;
    char text[kPlugTextSize];
    // Asked before any SetLanguage, so this also fixes Chinese as the default language.
    plug.GetName(text);
    EXPECT_STREQ(text, "PMBus总线分析");
    plug.SetLanguage(kPlugLanguageEnglish);
    plug.GetName(text);
    EXPECT_STREQ(text, "PMBus BUS analyzer");
    plug.GetVersion(text);
    EXPECT_STREQ(text, "1.2");
    plug.GetId(text);
    EXPECT_STREQ(text, "PMBus");
    // Set ahead of the run and the GetTrigger call, whose result depends on the chosen kind.
    plug.GetSettings().triggerKind = kIicTriggerStop;
    PMBusRun run(plug, "10w");
    std::vector<BYTE> table(kPlugTriggerTableBytes, 0);
    EXPECT_EQ(plug.GetTrigger(reinterpret_cast<char*>(table.data())), 3);
}

}  // namespace
