// The DigRF plug-in: its record, rows, value texts, CSV, trigger and dialogs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DigRfFixture.h"
#include "KitChecks.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/UiTestKit.h"

using namespace digrf_ids;
using vyn::testkit::Click;
using vyn::testkit::FindControl;
using vyn::testkit::ModalDriver;

namespace {

// The bytes the settings' field table writes, for tests that look at or alter the stored record.
std::vector<BYTE> Stored(CDigRfSettings& settings)
{
    return kit_checks::StoreRecord(CDigRfSettings::Fields(), &settings);
}
// Loads over the settings passed in, so a field the record does not hold keeps the value it had
// before the call.
BOOL Loaded(const std::vector<BYTE>& bytes, CDigRfSettings& settings)
{
    return kit_checks::LoadRecord(bytes, settings);
}

TEST(DigRfSettings, EveryFieldRoundTripsAndOutOfRangeRecordsAreRefused)
{
    ExpectSettingsRoundTrip<CDigRfSettings>();
    ExpectFormNamesItsFields<CDigRfSettings>();
}

// Pins the byte layout of the record. Reordering, adding or removing a stored field breaks this
// test, as it would break records already saved.
TEST(DigRfSettings, DefaultsInTheirArchiveOrder)
{
    CDigRfSettings defaults;
    const std::vector<BYTE> bytes = Stored(defaults);
    // version 1, enable 2, clock 1, data 0, first position 2, "Data", display format 0, DATA colour.
    const std::vector<BYTE> head = {1, 0, 0, 0, 2,   0,   0,   0,   1, 0, 0, 0, 0,    0,    0, 0, 2,
                                    0, 0, 0, 4, 'D', 'a', 't', 'a', 0, 0, 0, 0, 0x00, 0xFF, 0, 0};
    // Must stop the test when the record is too short, because the range taken below would run
    // past its end.
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);
    // 18 ints after the version and three strings ("Data", the CSV path, the empty trigger text).
    const size_t path = static_cast<size_t>(defaults.csvPath.GetLength());
    // Each string is stored as one length byte and its characters, which holds for paths shorter
    // than 255 characters. The sum is 4 + 72 + 5 + (1 + path) + 1, or 83 bytes plus the path.
    EXPECT_EQ(bytes.size(), 4u + 18 * 4 + (1 + 4) + (1 + path) + 1);
}

TEST(DigRfSettings, AnyOlderVersionLoadsAndWhatTheRecordDoesNotHoldStays)
{
    CDigRfSettings stored;
    stored.addressLength = 12, stored.decodeType = kDigRfRxTx, stored.packetKind = kDigRfRx16;
    std::vector<BYTE> bytes = Stored(stored);
    bytes[0] = 0;  // the version was never looked at
    CDigRfSettings s;
    // The record holds none of these three, so values set before loading must still be there
    // afterwards.
    s.triggerEdge = kDigRfFalling, s.txDataColour = 0x123456, s.spareColour = 7;
    ASSERT_TRUE(Loaded(bytes, s));
    EXPECT_EQ(s.addressLength, 12);
    EXPECT_EQ(s.packetKind, kDigRfRx16);
    EXPECT_EQ(s.triggerEdge, kDigRfFalling);
    EXPECT_EQ(s.txDataColour, 0x123456);
    EXPECT_EQ(s.spareColour, 7);
}

// The rows as (name, position) pairs. Only the first Count entries are read, and the names become
// strings so that they compare by text and not by pointer.
std::vector<std::pair<std::string, int>> RowsOf(const PlugRowList& rows)
{
    std::vector<std::pair<std::string, int>> list;
    for (int i = 0; i < rows.Count; ++i)
        list.push_back({rows.Rows[i].Name, rows.Rows[i].Position});
    return list;
}

// Control frames give one row whatever packet kind is stored, and packets give a second row only
// for the Rx kinds.
TEST(DigRfPlug, RowsFollowTheDecodeTypeAndPacketKind)
{
    using Rows = std::vector<std::pair<std::string, int>>;
    struct Case {
        const char* name;
        int decodeType, packetKind, firstPosition;
        Rows rows;
    } cases[] = {
        {"control frames", kDigRfCtrl, kDigRfTxStream, 0, {{"Data", 0}}},
        {"control frames with an Rx kind stored", kDigRfCtrl, kDigRfRx16, 1, {{"Data", 1}}},
        {"Tx packets", kDigRfRxTx, kDigRfTxBlock, 1, {{"Data", 1}}},
        {"Rx 16: Q beside I", kDigRfRxTx, kDigRfRx16, 1, {{"I", 1}, {"Q", 1}}},
        {"Rx X2 after the data bus: Q after the enable bus", kDigRfRxTx, kDigRfRxX2, 1, {{"I", 1}, {"Q", 3}}},
        {"Rx X2 before the data bus: Q before the enable bus", kDigRfRxTx, kDigRfRxX2, 0, {{"I", 0}, {"Q", 2}}},
    };
    for (const Case& c : cases) {
        // One control frame serves the packet cases too, since only the rows are compared and not
        // what was decoded.
        PlugCapture capture(CtrlCapture({{false, 1, 2}}), 3);
        CDigRfPlug plug;
        CDigRfSettings& s = plug.GetSettings();
        s.decodeType = c.decodeType, s.packetKind = c.packetKind, s.firstPosition = c.firstPosition;
        PlugRowList rows{};
        ASSERT_TRUE(capture.Analyze(plug, rows)) << c.name;
        EXPECT_EQ(RowsOf(rows), c.rows) << c.name;
    }
}

// Binary pads to the bit count. Hex rounds the count up to whole digits, so 7 bits give two digits
// and 16 give four, while a count of 0 still shows the value's own digit. Decimal is not padded
// but ends in a space.
TEST(DigRfPlug, ValueTextsInTheThreeFormats)
{
    struct Case {
        int value, bits, format;
        const char* text;
    } cases[] = {
        {0x5A, 7, kDigRfBinary, "1011010"}, {1, 16, kDigRfBinary, "0000000000000001"},
        {90, 7, kDigRfDecimal, "90 "},      {0x5A, 7, kDigRfHex, "0x5A"},
        {0xF, 16, kDigRfHex, "0x000F"},     {0x3, 0, kDigRfHex, "0x3"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(FormatDigRfValue(c.value, c.bits, c.format), c.text) << c.value << " " << c.format;
}

// A write and a read in turn, first as item texts and then as CSV. The wait is an item of the read
// but has no column in the CSV.
TEST(DigRfPlug, ItemsAndCsvOfControlFrames)
{
    PlugCapture capture(CtrlCapture({{false, 0x5A, 0xBEEF}, {true, 1, 0x1234}}), 3);
    CDigRfPlug plug;
    plug.GetSettings().displayFormat = kDigRfHex;
    PlugRowList rows{};
    ASSERT_TRUE(capture.Analyze(plug, rows));
    std::vector<std::string> texts;
    for (const DecodedItem& item : PlugCapture::Items(plug))
        texts.push_back(item.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Write", "ADDR:0x5A", "DATA:0xBEEF", "Read", "ADDR:0x01", "Wait",
                                               "DATA:0x1234"}));
    // A line begins 12 samples after its frame's enable rise, and a sample is 1us here. The first
    // rise is at 24, giving 36. The write lasts 4 + 24 * 8 = 196 samples and a gap of 24 follows,
    // so the second rise is at 244 and its line begins at 256. The header ends in CR LF but each
    // frame line in LF alone.
    EXPECT_STREQ(plug.CsvText(), "Begin,Addr,Data\r\n36us,0x5A,0xBEEF\n256us,0x01,0x1234\n\r\n");
}

TEST(DigRfPlug, CsvOfReceivedPackets)
{
    CSignalBuilder signal(3);
    const LONGLONG end = AddDigRfPackets(signal, {}, {}, DigRfKind::kRx16, {{0x1234, 0xFEDC}}, 0);
    PlugCapture capture(signal.Build(end), 3);
    CDigRfPlug plug;
    CDigRfSettings& s = plug.GetSettings();
    s.decodeType = kDigRfRxTx, s.packetKind = kDigRfRx16, s.displayFormat = kDigRfDecimal;
    PlugRowList rows{};
    ASSERT_TRUE(capture.Analyze(plug, rows));
    EXPECT_STREQ(plug.CsvText(), "Begin,Last,I,Q\r\n32us,124us,4660,65244\n\r\n");
}

// Trigger buses: data on channel 0, clock on 1, enable on 2 unless a case moves them.
struct TriggerCase {
    // The frame number is given twice: frame is stored before the command is built, and frameAfter
    // must be in the settings afterwards, because building clamps it in place.
    const char* name;
    int decodeType, edge, value, frame;
    const char* text;
    int frameAfter;
    int frameOn = 0;  // the frame trigger ticked
};

// CLK, DATA and CS are channel masks, not channel numbers: channels 1, 0 and 2 give 2, 1 and 4.
// MOD is 1 for the falling edge, and TDATA is the word in decimal, so 0x41 appears as 65.
TEST(DigRfTrigger, CommandFields)
{
    const TriggerCase cases[] = {
        {"control frames sample on the rising edge", kDigRfCtrl, kDigRfFalling, 0x41, 0,
         "//PLUG/DigRF/CLK(2);DATA(1);CS(4);LEN(7);MOD(0);TDATA(65);TFRAME(0);\r\n", 0},
        {"packets on the stored edge; the frame trigger off compares the first word", kDigRfRxTx, kDigRfFalling, 0x41,
         300, "//PLUG/DigRF/CLK(2);DATA(1);CS(4);LEN(7);MOD(1);TDATA(65);TFRAME(0);\r\n", 255},
        {"the frame trigger on: the stored word, clamped", kDigRfRxTx, kDigRfFalling, 0x41, 300,
         "//PLUG/DigRF/CLK(2);DATA(1);CS(4);LEN(7);MOD(1);TDATA(65);TFRAME(255);\r\n", 255, 1},
        {"a negative word is sign-extended", kDigRfRxTx, kDigRfRising, -1, -3,
         "//PLUG/DigRF/CLK(2);DATA(1);CS(4);LEN(7);MOD(0);TDATA(18446744073709551615);TFRAME(0);\r\n", 0},
    };
    for (const TriggerCase& c : cases) {
        PlugCapture capture(CtrlCapture({{false, 1, 2}}), 3);
        CDigRfPlug plug;
        CDigRfSettings& s = plug.GetSettings();
        s.decodeType = c.decodeType, s.triggerEdge = c.edge, s.triggerValue = c.value, s.frameNumber = c.frame;
        s.frameTriggerOn = c.frameOn;
        PlugRowList rows{};
        // Analyze has to run first, because the trigger takes its channels from the bus readers
        // that it loads.
        ASSERT_TRUE(capture.Analyze(plug, rows));
        CString text;
        ASSERT_TRUE(plug.BuildTriggerProgram(&text)) << c.name;
        EXPECT_STREQ(text, c.text) << c.name;
        // Clamping does not depend on the frame trigger: 300 is stored back as 255 even where
        // TFRAME is 0 because the trigger is off.
        EXPECT_EQ(s.frameNumber, c.frameAfter) << c.name;
    }
}

// Reads one DWORD of a step. At offset 0 is the mask of the lines the step tests, at offset 32 the
// levels it wants on them. The table is plain bytes, so the value is copied out and not read
// through a cast pointer.
DWORD Word(const std::vector<BYTE>& table, int step, int offset)
{
    DWORD w;
    std::memcpy(&w, table.data() + step * kTriggerStepBytes + offset, 4);
    return w;
}

// The 24 steps are two for the enable rise, three for each of the 7 bits, and one last step: 2 +
// 21 + 1.
TEST(DigRfTrigger, RecordsTestTheEnableAndDataLinesAtTheWordsBits)
{
    for (int edge : {kDigRfRising, kDigRfFalling}) {
        PlugCapture capture(CtrlCapture({{false, 1, 2}}), 3);
        CDigRfPlug plug;
        CDigRfSettings& s = plug.GetSettings();
        s.decodeType = kDigRfRxTx, s.triggerEdge = edge, s.triggerValue = 0x41;  // 1000001, bit 6 first
        PlugRowList rows{};
        ASSERT_TRUE(capture.Analyze(plug, rows));
        // The builder gets a bare pointer and no size, so the caller must supply enough room. The
        // zero fill makes any byte it leaves alone read as 0.
        std::vector<BYTE> table(256 * kTriggerStepBytes, 0);
        // The steps below mean something only when all 24 were built, so a different count ends
        // the test here.
        ASSERT_EQ(plug.BuildTriggerRecords(table.data()), 24);
        EXPECT_EQ(Word(table, 0, 0), 4u);  // enable low, then high: a frame begins
        EXPECT_EQ(Word(table, 0, 32), 0u);
        EXPECT_EQ(Word(table, 1, 32), 4u);
        const char* expected = "1000001";
        // The three steps of bit k start at 3 * k + 2: the clock at its level before the edge, the
        // clock at its level after it, then enable and data tested together. Bit 0 uses steps 2 to
        // 4 and bit 6 uses steps 20 to 22. A falling edge is thus clock high (2) followed by clock
        // low (0).
        for (int k = 0; k < kDigRfTriggerBits; ++k) {
            EXPECT_EQ(Word(table, 3 * k + 2, 32), edge == kDigRfFalling ? 2u : 0u) << "clock before the edge " << k;
            EXPECT_EQ(Word(table, 3 * k + 3, 32), edge == kDigRfFalling ? 0u : 2u) << "clock after the edge " << k;
            // Enable is tested along with each data bit, so a frame that ends before the seventh
            // bit does not match.
            EXPECT_EQ(Word(table, 3 * k + 4, 0), 4u | 1u) << k;
            EXPECT_EQ(Word(table, 3 * k + 4, 32), 4u | (expected[k] == '1' ? 1u : 0u)) << k;  // enable still high
        }
        EXPECT_EQ(table[23 * kTriggerStepBytes + 100], 1);  // the last step
    }
}

// A later word of the frame, chosen with the frame trigger ticked, is refused with the reason: the
// steps would find the first word. The same word stored with the frame trigger off builds them.
TEST(DigRfTrigger, RecordsTakeTheFrameWordOnlyWhenTheFrameTriggerIsTicked)
{
    // A stored word of 2 matters only with the frame trigger ticked; ticked with word 0 is
    // accepted, since that is the word the steps find.
    const struct {
        int frameOn, frame, records;
    } cases[] = {{0, 2, 24}, {1, 0, 24}, {1, 2, 0}};
    for (const auto& c : cases) {
        PlugCapture capture(CtrlCapture({{false, 1, 2}}), 3);
        CDigRfPlug plug;
        plug.GetSettings().frameTriggerOn = c.frameOn, plug.GetSettings().frameNumber = c.frame;
        PlugRowList rows{};
        ASSERT_TRUE(capture.Analyze(plug, rows));
        std::vector<BYTE> table(256 * kTriggerStepBytes, 0);
        EXPECT_EQ(plug.BuildTriggerRecords(table.data()), c.records) << c.frameOn << " " << c.frame;
    }
}

TEST(DigRfTrigger, ABusAboveChannel31IsRefused)
{
    CSignalBuilder signal(3);
    PlugCapture capture(signal.Build(10), 3);
    // Bus 1 is the clock. Channel 40 has no bit in a 32-bit mask, so neither form of the trigger
    // can name it.
    capture.buses[1].Mask.reset();
    capture.buses[1].Mask.set(40);
    capture.buses.push_back(capture.buses[1]);  // keeps the list as long as the channels
    CDigRfPlug plug;
    PlugRowList rows{};
    capture.Analyze(plug, rows);  // the clock reader loads channel 40
    // Starts non-empty to show that a refusal clears the text and does not leave an earlier
    // command in it.
    CString text = "old";
    EXPECT_FALSE(plug.BuildTriggerProgram(&text));
    EXPECT_TRUE(text.IsEmpty());
    std::vector<BYTE> table(256 * kTriggerStepBytes, 0);
    EXPECT_EQ(plug.BuildTriggerRecords(table.data()), 0);
}

// Runs in both languages, as each has its own page template. The default decode type is control
// frames, which is why the first-line choice is expected to be disabled.
TEST(DigRfDialogs, TriggerPageOnItsOwnIdsStoresTheWord)
{
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        vyn::testkit::FakeDialogs boxes;
        CDigRfPlug plug;
        plug.SetLanguage(language);
        CWnd host;
        // The page is created as a child of this window, so the window has to exist before
        // ShowTrigger.
        ASSERT_TRUE(host.CreateEx(0, nullptr, "trigger", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
        CWnd* page = plug.ShowTrigger(nullptr, &host);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(FindControl(*page, kTriggerData), nullptr);
        // Data is a choice only for packets.
        EXPECT_FALSE(FindControl(*page, serial_trigger_ids::kFirstLine)->IsWindowEnabled());
        vyn::testkit::SetText(*page, kTriggerData, "0x7F");
        // Typing changes only the control; this call brings the text into the settings. 0x7F is
        // the largest word of 7 bits, and the check on the boxes below shows it is taken without a
        // message.
        plug.GetTrigger(nullptr);
        EXPECT_EQ(plug.GetSettings().triggerValue, 0x7F);
        EXPECT_TRUE(boxes.Boxes().empty());
    }
}

// A new plug-in answers in Chinese until SetLanguage is called.
TEST(DigRfDialogs, IdentityTextsByLanguage)
{
    CDigRfPlug plug;
    char text[kPlugTextSize];
    plug.GetName(text);
    EXPECT_STREQ(text, "DigRF总线分析");
    plug.SetLanguage(kPlugLanguageEnglish);
    plug.GetName(text);
    EXPECT_STREQ(text, "DigRF Bus Analysis");
    plug.GetId(text);
    EXPECT_STREQ(text, "DIG_RF");
    plug.GetVersion(text);
    EXPECT_STREQ(text, "1.00");
}

// The cast is not checked at run time, so the id must belong to a combo box.
CComboBox* Combo(CWnd& dialog, UINT id) { return static_cast<CComboBox*>(FindControl(dialog, id)); }

TEST(DigRfDialogs, CancelKeepsTheRecordAndOkStoresThePositions)
{
    CSignalBuilder signal(4);
    PlugCapture capture(signal.Build(10), 4);
    CDigRfPlug plug;
    ModalDriver modal;
    // The handler is queued before ShowSetup because that call does not return until the dialog is
    // closed. It changes a radio button, a combo box and a check box, so that Cancel is tried on
    // each sort of control.
    modal.Then([&](CWnd& dialog) {
        Click(dialog, kRxTxDecode);
        Combo(dialog, kDataBus)->SetCurSel(3);
        Click(dialog, kSaveCsv);
        Click(dialog, IDCANCEL);
        return IDCANCEL;
    });
    EXPECT_FALSE(plug.ShowSetup(&capture.info));
    EXPECT_EQ(plug.GetSettings().decodeType, kDigRfCtrl);
    EXPECT_EQ(plug.GetSettings().dataBus, 0);
    EXPECT_EQ(plug.GetSettings().saveCsv, 0);

    // The same plug-in is opened again, now with OK. The four-channel signal fills the enable list
    // with four buses, and choosing data bus 3 moves the main row to position 3 + 1 = 4.
    modal.Then([&](CWnd& dialog) {
        EXPECT_EQ(Combo(dialog, kEnable)->GetCount(), 4);
        Combo(dialog, kDataBus)->SetCurSel(3);
        Click(dialog, IDOK);
        return IDOK;
    });
    EXPECT_TRUE(plug.ShowSetup(&capture.info));
    EXPECT_EQ(plug.GetSettings().dataBus, 3);
    EXPECT_EQ(plug.GetSettings().firstPosition, 4);  // after the data bus
}

// Each decode type enables its own controls and names the two lines after their use; the display
// name is for the kinds whose main row carries it; choosing a data bus names the main row after it.
TEST(DigRfDialogs, ControlsFollowTheDecodeTypeAndThePacketKind)
{
    // Controls that only one decode type uses. Exactly one of the two lists must be enabled at a
    // time, so a control used by both types belongs in neither.
    const std::vector<UINT> ctrlOnly{kAddressLength, kReadWriteColour, kAddressColour, kDataColour, kWaitColour};
    const std::vector<UINT> rxTxOnly{kPacketKind, kTriggerEdge, kIColour, kQColour, kSpareColour, kTxDataColour};
    const struct {
        int language;
        UINT radio;
        bool rxTx;
        const char* enableLabel;
        const char* clockLabel;
    } cases[] = {
        {kPlugLanguageChinese, kRxTxDecode, true, "Rxtx使能", "系统时钟"},
        {kPlugLanguageChinese, kCtrlDecode, false, "控制使能", "控制时钟"},
        {kPlugLanguageEnglish, kRxTxDecode, true, "RxtxEn", "SysClk"},
        {kPlugLanguageEnglish, kCtrlDecode, false, "CtrlEn", "CtrlClk"},
    };
    // The dialog is handed the capture's bus information and decodes nothing, so ten samples
    // without any edges are enough.
    CSignalBuilder signal(4);
    PlugCapture capture(signal.Build(10), 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enableLabel);
        CDigRfPlug plug;
        plug.SetLanguage(c.language);
        plug.GetSettings().decodeType = c.rxTx ? kDigRfCtrl : kDigRfRxTx;  // the click changes it
        ModalDriver modal;
        // The lambda holds references to this pass's case and to the lists above. That works
        // because ShowSetup runs it before the pass ends.
        modal.Then([&](CWnd& dialog) {
            Click(dialog, c.radio);
            for (UINT id : ctrlOnly)
                EXPECT_EQ(FindControl(dialog, id)->IsWindowEnabled() != FALSE, !c.rxTx) << id;
            for (UINT id : rxTxOnly)
                EXPECT_EQ(FindControl(dialog, id)->IsWindowEnabled() != FALSE, c.rxTx) << id;
            EXPECT_EQ(vyn::testkit::GetText(dialog, kEnableLabel), c.enableLabel);
            EXPECT_EQ(vyn::testkit::GetText(dialog, kClockLabel), c.clockLabel);
            // The display name: the main row's name for the Tx kinds and Ctrl, unused by the Rx kinds.
            for (int kind = kDigRfTxStream; kind <= kDigRfRx16 && c.rxTx; ++kind) {
                Combo(dialog, kPacketKind)->SetCurSel(kind);
                // SetCurSel sends no notification when a program calls it, so the message a user's
                // choice would cause is sent by hand. Without it the dialog would not update its
                // controls.
                dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kPacketKind, CBN_SELCHANGE), 0);
                // The comparison relies on the Tx kinds being numbered below the first Rx kind.
                EXPECT_EQ(FindControl(dialog, kDisplayName)->IsWindowEnabled() != FALSE, kind < kDigRfRxX1) << kind;
            }
            if (!c.rxTx) {
                EXPECT_TRUE(FindControl(dialog, kDisplayName)->IsWindowEnabled());
            }
            Combo(dialog, kDataBus)->SetCurSel(2);
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kDataBus, CBN_SELCHANGE), 0);
            // The name must follow the bus even while its box is disabled: in the packet cases the
            // loop above ends on Rx 16, which does not use the display name.
            EXPECT_EQ(vyn::testkit::GetText(dialog, kDisplayName), capture.buses[2].Name);
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&capture.info));
        EXPECT_EQ(plug.GetSettings().decodeType, c.rxTx ? kDigRfRxTx : kDigRfCtrl);
        // The generated name is stored on OK for both decode types, including the packet cases
        // where the box was disabled.
        EXPECT_EQ(plug.GetSettings().displayName, capture.buses[2].Name);
    }
}

TEST(DigRfDialogs, TemplatesFitTheScreenWithoutOverlaps)
{
    CDigRfPlug plug;
    // The templates are looked up in the module the test itself runs in.
    ExpectTemplatesFit(AfxGetInstanceHandle(), kDigRfSetupDialog);
}

TEST(DigRfDialogs, Pictures)
{
    // As above, the dialog needs only the list of buses, here the plug-in's default three.
    CSignalBuilder signal(3);
    PlugCapture capture(signal.Build(10), 3);
    CDigRfPlug plug;
    SaveSetupPictures(plug, &capture.info, "DigRF");
}

}  // namespace
