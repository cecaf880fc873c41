// The 1-Wire plug-in's trigger texts and records, its dialogs headless in both languages, and its
// custom timing set through the dialog and its files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "KitChecks.h"
#include "MonowireCustomDlg.h"
#include "MonowireDocuments.h"
#include "MonowireFixture.h"
#include "platform/core/Trace.h"
#include "platform/testkit/FileText.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"

using namespace monowire_ids;
using vyn::testkit::Click;
using vyn::testkit::FindControl;
using vyn::testkit::ModalDriver;

namespace {

// The plug-in after decoding one transaction at `perUs` samples a microsecond on `channel`.
struct TriggerRun {
    // Both trigger forms need a decode first, so the constructor analyses a short signal and
    // checks that it succeeds. `perUs` both scales the samples and gives the rate, so a pulse
    // keeps its length in microseconds: the 480 us reset low is 9600 samples at 20 and 48000 at
    // 100.
    explicit TriggerRun(double perUs, int channel = 0)
    {
        // A builder of `channel + 1` channels is the smallest that has the wanted one. The lower
        // channels carry no pulses.
        CSignalBuilder signal(channel + 1);
        COneWireSignal line(signal, channel, OneWireStandardTiming(), perUs);
        line.Reset();
        line.Bytes({0xCC});
        line.Close();
        capture =
            std::make_unique<PlugCapture>(signal.Build(line.Position()), channel + 1, static_cast<float>(perUs * 1e6));
        // Set before the analysis, because the decode reads the bus chosen here and the default
        // bus 0 is silent when `channel` is higher.
        plug.GetSettings().busIndex = channel;
        PlugRowList rows{};
        EXPECT_TRUE(capture->Analyze(plug, rows));
    }
    // Only the trigger choice changes here, without another decode. A test that changes the speed
    // or the custom timing has to run Analyze itself before calling this.
    CString Program(int kind, int response = 0)
    {
        plug.GetSettings().triggerKind = kind;
        plug.GetSettings().response = response;
        CString text;
        EXPECT_TRUE(plug.BuildTriggerProgram(&text));
        return text;
    }
    // The table is filled with 0xEE first, so a byte that the plug-in leaves unwritten shows up
    // where a zero is expected. It is then cut to the count returned; a refusal returns 0 and
    // gives an empty table.
    std::vector<BYTE> Records(int kind, int response = 0)
    {
        plug.GetSettings().triggerKind = kind;
        plug.GetSettings().response = response;
        std::vector<BYTE> table(256 * kMonowireTriggerStepBytes, 0xEE);
        const int count = plug.BuildTriggerRecords(table.data());
        table.resize(static_cast<size_t>(count) * kMonowireTriggerStepBytes);
        return table;
    }
    std::unique_ptr<PlugCapture> capture;
    CMonowirePlug plug;
};

// Reads 32 bits at a byte offset inside one record. The copy avoids reading a DWORD through a
// pointer into a byte buffer, whatever the alignment.
DWORD Word(const std::vector<BYTE>& table, int record, int offset)
{
    DWORD value = 0;
    std::memcpy(&value, table.data() + record * kMonowireTriggerStepBytes + offset, sizeof value);
    return value;
}

TEST(MonowireTrigger, ResetWithPresenceProgram)
{
    TriggerRun run(20);
    // A low outside 60 to 240 us after RESP goes to ERROR with the timer still running, unlike the
    // other failures. ERROR waits for the line to rise, and the next two states ask whether that
    // low was itself a reset: 500 us lies between 480 and 960, so the search resumes at RESP,
    // while 300 us sends it back to RESET.
    EXPECT_STREQ(run.Program(kMonowireTriggerReset),
                 "\n bus BUS =0x1;\r\n"
                 "RESET : if( BUS goes low ){timer[0].clear;goto next;} else {goto self;}\r\n"
                 "RESET_1 : if( BUS == low lasts 480000ns<time<960000ns ){timer[0].clear;goto next;} else "
                 "{timer[0].clear;goto RESET;}\r\n"
                 "RESP : if( BUS == high lasts 15000ns<time<60000ns ){timer[0].clear;goto next;} else "
                 "{timer[0].clear;goto RESET;}\r\n"
                 "RESP_1 : if( BUS == low lasts 60000ns<time<240000ns ){timer[0].clear;goto trigger;} else "
                 "{goto ERROR;}\r\n"
                 "ERROR : if( BUS == low ){goto self;} else {goto next;}\r\n"
                 "ERROR_1 : if( timer[0]>480000ns ){goto next;} else {timer[0].clear;goto RESET;}\r\n"
                 "ERROR_2 : if( timer[0]<960000ns ){timer[0].clear;goto RESP;} else {timer[0].clear;goto RESET;}\r\n");
    // With response 1 the program ends at the reset's low: its second state goes straight to the
    // trigger, and no RESP or ERROR states are written.
    EXPECT_STREQ(run.Program(kMonowireTriggerReset, 1),
                 "\n bus BUS =0x1;\r\n"
                 "RESET : if( BUS goes low ){timer[0].clear;goto next;} else {goto self;}\r\n"
                 "RESET_1 : if( BUS == low lasts 480000ns<time<960000ns ){timer[0].clear;goto trigger;} else "
                 "{timer[0].clear;goto RESET;}\r\n");
}

TEST(MonowireTrigger, BitProgramsChannelWordAndSinglePrecisionTimes)
{
    // Channel 5 gives the bus word 1 << 5 = 0x20 in the text.
    TriggerRun run(10, 5);
    const CString read1 = run.Program(kMonowireTriggerRead1);
    // Reading a 1 and writing a 1 have the same window for the low, 1 to 15 us, so the two kinds
    // give one text.
    EXPECT_STREQ(read1, run.Program(kMonowireTriggerWrite1));
    EXPECT_STREQ(read1,
                 "\n bus BUS =0x20;\r\n"
                 "DATA : if( BUS goes low ){timer[0].clear;goto next;} else {goto self;}\r\n"
                 "DATA_1 : if( BUS == low lasts 1000ns<time<15000ns ){timer[0].clear;goto trigger;} else "
                 "{goto DATA;}\r\n");
    EXPECT_NE(run.Program(kMonowireTriggerWrite0).Find("15000ns<time<120000ns"), -1);
    // 12.5 us at 10 MHz: whole microseconds in the text, 10-ns units in the records.
    run.plug.GetSettings().speed = kMonowireCustom;
    run.plug.GetSettings().customTiming = MonowireStandardTiming();
    // 12.5 us is 125 whole samples at this rate, so the sampling loses nothing and a difference
    // between the two forms comes from their units alone.
    run.plug.GetSettings().customTiming.Replace("lmin=\"1us\" lmax=\"15us\"", "lmin=\"12.5us\" lmax=\"15us\"");
    PlugRowList rows{};
    // The new speed and timing text reach the triggers through a decode, so it has to come between
    // the change and the next build.
    ASSERT_TRUE(run.capture->Analyze(run.plug, rows));
    EXPECT_NE(run.Program(kMonowireTriggerWrite1).Find("12000ns<time<15000ns"), -1);
    // Record 3 holds the shortest low, with its time at byte 96: 12500 ns / 10 = 1250.
    EXPECT_EQ(Word(run.Records(kMonowireTriggerWrite1), 3, 96), 1250u);
    // At 100 MHz the single-precision reciprocal of the rate makes 480 us a unit short.
    TriggerRun fast(100);
    // 48000 samples times the float nearest to 1e-8 comes out just under 480 us, and dropping the
    // fraction leaves 479. The upper limit goes from 960 to 959 in the same way.
    EXPECT_NE(fast.Program(kMonowireTriggerReset, 1).Find("479000ns<time<959000ns"), -1);
    // The same product is just under 48000 units of 10 ns and is cut to 47999. At 20 samples a
    // microsecond the record holds the full 48000, as the Records test expects.
    EXPECT_EQ(Word(fast.Records(kMonowireTriggerReset), 3, 96), 47999u);
}

TEST(MonowireTrigger, Records)
{
    TriggerRun run(20, 2);
    // The mask of channel 2, 1 << 2.
    const DWORD w = 0x4;
    // The parts of a record that the test compares: the mask at byte 0, the levels at 32, the time
    // at 96 in units of 10 ns, the kind at 100 and four single bytes from 102. `next` and
    // `otherwise` are indexes of records in the same table.
    struct Row {
        DWORD mask, levels, time;
        WORD kind;
        BYTE next, nextFlags, otherwise, elseFlags;
    };
    // The size is asserted before any record is read, so a table that is too short cannot be read
    // past its end. The assertion leaves only this lambda, and the checks of the other tables
    // still run.
    auto check = [&](const std::vector<BYTE>& table, const std::vector<Row>& rows, const char* what) {
        ASSERT_EQ(table.size(), rows.size() * kMonowireTriggerStepBytes) << what;
        for (size_t r = 0; r < rows.size(); ++r) {
            const int i = static_cast<int>(r);
            const BYTE* record = table.data() + r * kMonowireTriggerStepBytes;
            WORD kind = 0;
            std::memcpy(&kind, record + 100, sizeof kind);
            EXPECT_EQ(Word(table, i, 0), rows[r].mask) << what << " " << r;
            EXPECT_EQ(Word(table, i, 32), rows[r].levels) << what << " " << r;
            EXPECT_EQ(Word(table, i, 96), rows[r].time) << what << " " << r;
            EXPECT_EQ(kind, rows[r].kind) << what << " " << r;
            // Comparing the four bytes as vectors makes a failure print both branches together.
            EXPECT_EQ((std::vector<BYTE>{record[102], record[103], record[104], record[105]}),
                      (std::vector<BYTE>{rows[r].next, rows[r].nextFlags, rows[r].otherwise, rows[r].elseFlags}))
                << what << " " << r;
            // Sample offsets between the compared fields. They hold 0xEE if the plug-in does not
            // clear the record, because of the fill in Records().
            for (int offset : {4, 36, 64, 106, 115})
                EXPECT_EQ(record[offset], 0) << what << " " << r << " +" << offset;
        }
    };
    // Records 0 and 1 wait for a high and then a low, which makes the falling edge. A window takes
    // two records, its longest time first: 96000 and 48000 units are 960 and 480 us for the
    // reset's low, 6000 and 1500 are 60 and 15 us for the high after it. In the last record both
    // branches lead back to itself, so the sequence rests there.
    const std::vector<Row> reset = {
        {w, w, 0, 0x0002, 1, 0x03, 0, 0},        {w, 0, 0, 0x0002, 2, 0x01, 1, 0}, {w, 0, 96000, 0x1E02, 2, 0, 3, 0x02},
        {w, w, 48000, 0x1D02, 4, 0x03, 0, 0x03}, {w, w, 0, 0, 5, 0x01, 5, 0x01},   {w, w, 6000, 0x1E02, 5, 0, 6, 0x02},
        {w, 0, 1500, 0x1D02, 7, 0x13, 0, 0x03},  {0, 0, 0, 0, 7, 0x10, 7, 0x10},
    };
    check(run.Records(kMonowireTriggerReset), reset, "reset");
    std::vector<Row> noResponse = reset;
    // Without a response only record 6 differs. It takes the high's longest time, 60 us, in place
    // of its shortest, and its branches change places: `next` returns to record 0 and `otherwise`
    // leads to the final record 7. The table keeps its eight records.
    noResponse[6] = {w, 0, 6000, 0x0E00, 0, 0x03, 7, 0x13};
    check(run.Records(kMonowireTriggerReset, 1), noResponse, "reset, no response");
    // A bit: its low's longest, then its shortest.
    for (auto [kind, shortest, longest] :
         {std::tuple{kMonowireTriggerRead0, 1500u, 12000u}, std::tuple{kMonowireTriggerWrite1, 100u, 1500u}}) {
        // A bit needs five records: two for the falling edge, two for the low's window and the
        // final one. For a 0 the window is 12000 and 1500 units, 120 and 15 us; for a 1 it is 1500
        // and 100 units, 15 and 1 us.
        check(run.Records(kind),
              {{w, w, 0, 0x0002, 1, 0x03, 0, 0},
               {w, 0, 0, 0x0002, 2, 0x01, 1, 0},
               {w, 0, longest, 0x1E02, 2, 0, 3, 0x02},
               {w, w, shortest, 0x1D02, 4, 0x13, 0, 0x03},
               {0, 0, 0, 0, 4, 0x10, 4, 0x10}},
              kind == kMonowireTriggerRead0 ? "0 bit" : "1 bit");
    }
    EXPECT_EQ(run.Records(kMonowireTriggerRead1), run.Records(kMonowireTriggerWrite1));
}

TEST(MonowireTrigger, RefusedWithoutTimingsOrForAHighChannel)
{
    // Without a decode there are no timings to build from. The program form reports this as FALSE,
    // the record form as a count of 0.
    CMonowirePlug fresh;  // no decode yet
    CString text;
    // Eight records are enough for the longest table here, the reset trigger's.
    BYTE table[8 * kMonowireTriggerStepBytes];
    EXPECT_FALSE(fresh.BuildTriggerProgram(&text));
    EXPECT_EQ(fresh.BuildTriggerRecords(table), 0);

    // The bit of channel 40 does not fit in the 32-bit mask of a record, and the text form refuses
    // the channel as well.
    TriggerRun high(1, 40);
    EXPECT_FALSE(high.plug.BuildTriggerProgram(&text));
    EXPECT_EQ(high.plug.BuildTriggerRecords(table), 0);

    // A custom set without the write bits serves the reset trigger, not the bit triggers.
    vyn::testkit::FakeDialogs boxes;  // decoding it reports the missing bits
    TriggerRun partial(1);
    partial.plug.GetSettings().speed = kMonowireCustom;
    partial.plug.GetSettings().customTiming = MonowireStandardTiming();
    // Renaming the dataset hides the write bits while the reset and presence timings stay in the
    // text.
    partial.plug.GetSettings().customTiming.Replace("name=\"write\"", "name=\"other\"");
    PlugRowList rows{};
    // The result is left unchecked: what matters is that the decode leaves the reset timings for
    // the next check, although it reports the missing bits.
    partial.capture->Analyze(partial.plug, rows);
    EXPECT_EQ(partial.Records(kMonowireTriggerReset).size(), 8u * kMonowireTriggerStepBytes);
    // The kind is set directly because Program() expects the build to succeed.
    partial.plug.GetSettings().triggerKind = kMonowireTriggerWrite0;
    EXPECT_FALSE(partial.plug.BuildTriggerProgram(&text));
    EXPECT_EQ(partial.plug.BuildTriggerRecords(table), 0);
}

// A custom timing set may hold any time; the trigger refuses, with the reason, a window limit its
// form cannot hold: whole microseconds written as "%dns" in the program (about 2.1 s), a 32-bit
// count of 10-ns units in the records (about 42.9 s). A limit past any sample count reads as no
// limit, as an unreadable text does.
TEST(MonowireTrigger, LimitsBeyondWhatTheTriggerCanTimeAreRefusedWithTheReason)
{
    // In the program 2 s is 2000000000 ns, which a signed 32-bit number holds, and 3 s is too
    // much. In the records 42 s is 4200000000 units, below 2^32 = 4294967296, and 50 s is
    // 5000000000, above it. The 9e18 samples still fit in 64 bits and so count as a real limit,
    // which both forms refuse; 1e30us does not fit, so nothing is refused.
    const struct {
        const char* resetLowMax;
        bool program, records;
    } cases[] = {
        {"2s", true, true},     {"3s", false, true},     {"42s", false, true},
        {"50s", false, false},  {"9e12s", false, false},  // 9e18 samples at 1 MHz
        {"1e30us", true, true},                           // no limit
    };
    for (const auto& c : cases) {
        TriggerRun run(1);
        CString why;
        CString timing = MonowireStandardTiming();
        timing.Replace("lmax=\"960us\"", CString("lmax=\"") + c.resetLowMax + "\"");
        ASSERT_TRUE(run.plug.SetSetting("speed", "custom", &why)) << why.GetString();
        ASSERT_TRUE(run.plug.SetSetting("customTiming", timing, &why)) << why.GetString();
        PlugRowList rows{};
        // The signal's reset low of 480 us lies inside the window for each of these maxima, so the
        // decode succeeds and a refusal below can come only from the trigger.
        ASSERT_TRUE(run.capture->Analyze(run.plug, rows)) << c.resetLowMax;
        std::vector<std::string> traced;
        // The sink holds a reference to `traced`, so it is removed again before the vector goes
        // out of scope at the end of the pass.
        vyn::SetTraceSinkForTesting([&traced](const char* line) { traced.emplace_back(line); });
        CString text;
        BYTE table[8 * kMonowireTriggerStepBytes];
        EXPECT_EQ(run.plug.BuildTriggerProgram(&text), c.program ? TRUE : FALSE) << c.resetLowMax;
        EXPECT_EQ(run.plug.BuildTriggerRecords(table), c.records ? 8 : 0) << c.resetLowMax;
        vyn::SetTraceSinkForTesting({});
        // Each refused form writes one line: none for 2s, one for 3s, two for 50s.
        EXPECT_EQ(traced.size(), size_t{!c.program} + size_t{!c.records}) << c.resetLowMax;
        for (const std::string& line : traced)
            EXPECT_NE(line.find("trigger refused: the reset low window's limit of "), std::string::npos) << line;
    }
    // A rate whose reciprocal no float holds times nothing.
    CSignalBuilder signal(1);
    COneWireSignal line(signal, 0, OneWireStandardTiming(), 1);
    line.Reset();
    line.Close();
    // The reciprocal of 1e-40 is 1e40, past the largest float of about 3.4e38, so the time of one
    // sample becomes infinite. The signal itself is an ordinary one.
    PlugCapture slow(signal.Build(line.Position()), 1, 1e-40f);
    CMonowirePlug plug;
    PlugRowList rows{};
    slow.Analyze(plug, rows);
    CString text;
    BYTE table[8 * kMonowireTriggerStepBytes];
    EXPECT_FALSE(plug.BuildTriggerProgram(&text));
    EXPECT_EQ(plug.BuildTriggerRecords(table), 0);
}

TEST(MonowireTrigger, PageStoresTheChoice)
{
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        // A new plug-in for each language, so the second pass cannot succeed on choices stored by
        // the first.
        CMonowirePlug plug;
        plug.SetLanguage(language);
        CWnd host;  // the program's trigger container
        ASSERT_TRUE(host.CreateEx(0, nullptr, "trigger", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
        CWnd* page = plug.ShowTrigger(nullptr, &host);
        ASSERT_NE(page, nullptr);
        CString text;
        FindControl(*page, kTriggerRead0)->GetWindowText(text);
        EXPECT_STREQ(text, language == kPlugLanguageChinese ? "读0触发" : "Read 0");
        Click(*page, kTriggerRead0);
        Click(*page, kTriggerNoResponse);
        char buffer[4] = {};
        plug.GetTrigger(buffer);  // stores the page's choice first
        EXPECT_EQ(plug.GetSettings().triggerKind, kMonowireTriggerRead0);
        EXPECT_EQ(plug.GetSettings().response, 1);
    }
}

// The cast is unchecked: `id` must be that of a combo box in this dialog.
CComboBox* Combo(CWnd& dialog, UINT id) { return static_cast<CComboBox*>(FindControl(dialog, id)); }

TEST(MonowireDialogs, SetupInBothLanguagesFitsAndStoresOnOk)
{
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
    vyn::testkit::FakeDialogs boxes;
    MonowireRun run(OneWireTransactions({{0xCC}}));
    // Three buses, so that entry 1 of the bus list exists and differs from the default 0.
    run.capture.buses = OneBusPerChannel(3);
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        CMonowirePlug& plug = run.plug;
        plug.SetLanguage(language);
        // Back to the defaults, or the English pass would start from what the Chinese one stored,
        // with its custom timing text already filled in.
        plug.GetSettings() = CMonowireSettings{};
        ModalDriver modal;
        CString caption, lastSpeed;
        // The step is queued before ShowSetup, which does not return until the dialog closes. It
        // runs inside the modal loop, and the captured strings outlive it for the checks that
        // follow.
        modal.Then([&](CWnd& dialog) {
            dialog.GetWindowText(caption);
            Combo(dialog, kSpeed)->GetLBText(2, lastSpeed);
            Combo(dialog, kBus)->SetCurSel(1);
            // SetCurSel does not send CBN_SELCHANGE, so the test sends the notification that a
            // user's choice would cause. The speed list below needs the same.
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kBus, CBN_SELCHANGE), 0);
            Combo(dialog, kPosition)->SetCurSel(1);
            Combo(dialog, kSpeed)->SetCurSel(2);
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kSpeed, CBN_SELCHANGE), 0);
            vyn::testkit::SetText(dialog, kDataWidth, "8");
            Click(dialog, kMsb);
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&run.capture.info));
        const bool chinese = language == kPlugLanguageChinese;
        EXPECT_STREQ(caption, chinese ? "Monowire设置" : "Monowire Setup");
        EXPECT_STREQ(lastSpeed, chinese ? "自定义" : "Custom");
        const CMonowireSettings& s = plug.GetSettings();
        EXPECT_EQ(s.busIndex, 1);
        // The list's entry 1 is stored as 2: the setting is not the plain index.
        EXPECT_EQ(s.rowPosition, 2);
        EXPECT_EQ(s.speed, kMonowireCustom);
        EXPECT_STREQ(s.customTiming, MonowireStandardTiming());  // a new custom set starts standard
        EXPECT_EQ(s.dataWidth, 8);
        EXPECT_EQ(s.bitOrder, 1);
    }
}

TEST(MonowireDialogs, SetupRefusesABusOfSeveralChannelsAndSaysWhy)
{
    vyn::testkit::FakeDialogs boxes;
    MonowireRun run(OneWireTransactions({{0xCC}}));
    run.capture.buses = OneBusPerChannel(2);
    // Setting both bits makes bus 1 span channels 0 and 1, whichever it had before.
    run.capture.buses[1].Mask.set(1);
    run.capture.buses[1].Mask.set(0);
    run.plug.SetLanguage(kPlugLanguageEnglish);
    ModalDriver modal;
    bool stayedOpen = false;
    modal.Then([&](CWnd& dialog) {
        Combo(dialog, kBus)->SetCurSel(1);
        Click(dialog, IDOK);
        stayedOpen = dialog.GetSafeHwnd() != nullptr && dialog.IsWindowVisible();
        // The refused OK leaves the modal loop running, so Cancel is what ends it and makes
        // ShowSetup return FALSE.
        Click(dialog, IDCANCEL);
        return IDCANCEL;
    });
    EXPECT_FALSE(run.plug.ShowSetup(&run.capture.info));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.Find("has 2 channels"), -1) << boxes.Boxes()[0].text.GetString();
    // The bus picked in the list did not reach the settings.
    EXPECT_EQ(run.plug.GetSettings().busIndex, 0);
}

TEST(MonowireDialogs, CustomTimingStartsStandardAndOkWritesTheSettings)
{
    CMonowireSettings settings;
    CCustomDlg dialog(nullptr);
    // The dialog works on the caller's record, which must outlive it. Its timing text is empty
    // here, which is why the standard times appear in the cells.
    dialog.SetSettings(&settings, kPlugLanguageChinese);
    ModalDriver modal;
    CString resetMin, resetHighMax, resetTotalMin;
    modal.Then([&](CWnd& shown) {
        FindControl(shown, 5015)->GetWindowText(resetMin);
        FindControl(shown, 5018)->GetWindowText(resetHighMax);
        FindControl(shown, 5019)->GetWindowText(resetTotalMin);
        vyn::testkit::SetText(shown, 5036, "2us");  // write 1, low minimum
        Click(shown, IDOK);
        return IDOK;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_STREQ(resetMin, "480us");
    EXPECT_STREQ(resetHighMax, "60us");
    // The standard set has no minimum for the reset's total time, and its cell is empty, not 0.
    EXPECT_STREQ(resetTotalMin, "");
    ASSERT_EQ(settings.customTiming.Find("<?xml version=\"1.0\"  encoding=\"GB2312\" ?>\r\n<Monowire"), 0);
    XmlTimingTables tables;
    CString why;
    // At 1e6 samples a second one sample is 1 us, so the parsed limits read as microseconds: the
    // edited 2us gives 2 and the untouched 960us gives 960.
    ASSERT_TRUE(ParseXmlTimingSet(settings.customTiming, 1e6, &tables, &why)) << why.GetString();
    EXPECT_EQ(tables.bits.at("write")[1].Low.Min, 2);
    EXPECT_EQ(tables.common.at("reset").Low.Max, 960);

    // Cancel keeps the record's text.
    const CString before = settings.customTiming;
    CCustomDlg cancelled(nullptr);
    cancelled.SetSettings(&settings, kPlugLanguageEnglish);
    ModalDriver second;
    second.Then([&](CWnd& shown) {
        vyn::testkit::SetText(shown, 5015, "1us");
        Click(shown, IDCANCEL);
        return IDCANCEL;
    });
    cancelled.DoModal();
    EXPECT_STREQ(settings.customTiming, before);
}

TEST(MonowireDialogs, CustomTimingFilesExportImportAndTakeRowsByPosition)
{
    vyn::testkit::TempFolder folder;
    CMonowireSettings settings;
    CCustomDlg out(nullptr);
    out.SetSettings(&settings, kPlugLanguageEnglish);
    // Fills the cell texts without a window, so the file functions can be tested without showing
    // the dialog.
    ASSERT_TRUE(out.LoadFromSettings());
    // A value changed from the standard one, so that equal texts after the import show that the
    // file carried it.
    out.GetTexts()[5][1] = "14us";
    CString why;
    const CString path = (folder.Path() + "/t.xml").c_str();
    ASSERT_TRUE(out.ExportFile(path, &why)) << why.GetString();
    CCustomDlg in(nullptr);
    ASSERT_TRUE(in.ImportFile(path, &why)) << why.GetString();
    EXPECT_EQ(in.GetTexts(), out.GetTexts());
    // A file that does not exist and, below, a folder that does not exist both come back as FALSE.
    EXPECT_FALSE(in.ImportFile((folder.Path() + "/none.xml").c_str(), &why));
    EXPECT_FALSE(out.ExportFile((folder.Path() + "/no/t.xml").c_str(), &why));

    // "read" second: the Write rows get the read timings.
    CCustomDlg order(nullptr);
    // The second dataset is taken as the write one although it is named "read", and the root's
    // name M is accepted too. Row 2 of the texts is the first write row, so it receives the 7us.
    ASSERT_TRUE(order.ParseTimingXml(CString(R"(<M><dataset name="common"/><dataset name="read">)"
                                             R"(<vab name="0" lmin="7us" lmax="" hmin="" hmax="" min="" max=""/>)"
                                             R"(</dataset></M>)")));
    EXPECT_STREQ(order.GetTexts()[2][0], "7us");
}

TEST(MonowireDialogs, CustomTimingTemplateFits)
{
    vyn::ui::DialogTemplate custom;
    ASSERT_TRUE(vyn::ui::FindDialog(AfxGetInstanceHandle(), kCustomDialog, custom));
    EXPECT_LE(custom.width, 1280);
    EXPECT_LE(custom.height, 760);
}

TEST(MonowireDialogs, Pictures)
{
    if (std::getenv("VYN_PICTURES") == nullptr) GTEST_SKIP() << "VYN_PICTURES names the folder for the pictures";
    MonowireRun run(OneWireTransactions({{0xCC}}));
    SaveSetupPictures(run.plug, &run.capture.info, "monowire");
    CMonowireSettings settings;
    CCustomDlg custom(nullptr);
    custom.SetSettings(&settings, kPlugLanguageChinese);
    ModalDriver modal;
    const std::string path = std::string(std::getenv("VYN_PICTURES")) + "/monowire-custom.png";
    // The dialog's window exists only while DoModal runs, so the picture is taken from inside the
    // loop. Cancel then closes it without storing anything.
    modal.Then([&](CWnd& shown) {
        EXPECT_TRUE(vyn::testkit::RenderToPng(shown, path.c_str()));
        Click(shown, IDCANCEL);
        return IDCANCEL;
    });
    custom.DoModal();
}

}  // namespace
