// The Manchester plug-in: its record, its dialog, and its decoder on generated line code.
#include <gtest/gtest.h>

#include "KitChecks.h"
#include "ManchesterPlug.h"
#include "PlugCapture.h"
#include "platform/testkit/UiTestKit.h"
#include "plugins/shared/LineCodeSynth.h"

using namespace manchester_ids;
using vyn::testkit::Click;
using vyn::testkit::ModalDriver;

namespace {

constexpr double kRate = 1e6;  // generated captures: a bit of 20 samples is 20 us

struct Decoded {
    std::vector<unsigned> words;
    std::vector<int> parity;
    std::vector<int> starts;
};

Decoded Collect(const ResultTimeline& t)
{
    Decoded d;
    for (const ResultItem& item : t) {
        if (item.type == kManchesterWordItem) d.words.push_back(static_cast<unsigned>(item.value));
        if (item.type == kManchesterParityItem) d.parity.push_back(item.value);
        if (item.type == kManchesterStartItem) d.starts.push_back(item.value);
    }
    return d;
}

// The plug-in told the format the signal was made with.
void Configure(CManchesterSettings& s, const LineCodeFrames& f)
{
    s.bitPeriod.Format("%lld", static_cast<long long>(f.bitSamples));
    s.unit = kManchesterUs;
    s.wordLength.Format("%d", f.bits);
    s.startBit = f.startBit < 0 ? kManchesterNoStart : f.startBit;
    s.parity = f.parity < 0 ? kManchesterNoParity : f.parity;
    s.bitOrder = f.msbFirst ? 1 : 0;
    s.idleLevel = f.idleHigh ? 1 : 0;
    s.convention = f.ieee ? kManchesterIeee : kManchesterGe;
}

struct PlugRun {
    CManchesterPlug plug;
    PlugRowList rows{};
    BOOL analyzed = FALSE;
};

void Analyze(PlugRun& run, std::unique_ptr<CEdgeCapture> capture, double rate = kRate)
{
    PlugCapture host(std::move(capture), 1, static_cast<float>(rate));
    run.analyzed = host.Analyze(run.plug, run.rows);
}

std::unique_ptr<CEdgeCapture> Words(const LineCodeFrames& f, const std::vector<unsigned>& words)
{
    CSignalBuilder signal(1);
    const LONGLONG end = AddManchesterWords(signal, 0, f, words, 0);
    return signal.Build(end);
}

TEST(ManchesterDecode, WordsEqualWhatWasSent)
{
    struct Case {
        const char* name;
        LineCodeFrames format;
        std::vector<unsigned> words;
    };
    auto with = [](auto change) {
        LineCodeFrames f;
        change(f);
        return f;
    };
    const Case cases[] = {
        {"start 1, LSB first", {}, {0x55, 0x00, 0xFF, 0xA3}},
        {"start 0, odd parity", with([](auto& f) { f.startBit = 0, f.parity = 0; }), {0x0F, 0x81, 0x7E}},
        {"even parity, MSB first", with([](auto& f) { f.parity = 1, f.msbFirst = true; }), {0xC3, 0x01}},
        {"no start bit", with([](auto& f) { f.startBit = -1; }), {0x12, 0x34, 0x56}},
        {"idle high", with([](auto& f) { f.idleHigh = true; }), {0x96, 0x3C}},
        {"IEEE", with([](auto& f) { f.ieee = true, f.parity = 0; }), {0x5A, 0xE1}},
        {"16-bit words", with([](auto& f) { f.bits = 16; }), {0xBEEF, 0x1234}},
        {"odd bit period", with([](auto& f) { f.bitSamples = 37; }), {0x99, 0x66}},
    };
    for (const Case& c : cases) {
        PlugRun run;
        Configure(run.plug.GetSettings(), c.format);
        Analyze(run, Words(c.format, c.words));
        ASSERT_TRUE(run.analyzed) << c.name;
        const Decoded d = Collect(run.plug.Decoder().decoded);
        EXPECT_EQ(d.words, c.words) << c.name;
        if (c.format.parity >= 0) {
            EXPECT_EQ(d.parity, std::vector<int>(c.words.size(), 1)) << c.name;
        }
        if (c.format.startBit >= 0) {
            EXPECT_EQ(d.starts, std::vector<int>(c.words.size(), c.format.startBit)) << c.name;
        }
        EXPECT_EQ(run.rows.Count, 2) << c.name;
    }
}

// The bounds come from the capture's rate; the rate in the record counts only without one.
TEST(ManchesterDecode, TimingFollowsTheCapturesRate)
{
    const LineCodeFrames f;
    for (const double captureRate : {kRate, 0.0}) {
        PlugRun run;
        Configure(run.plug.GetSettings(), f);
        run.plug.GetSettings().sampleRate = captureRate > 0 ? 4e6f : 1e6f;  // wrong unless it is needed
        Analyze(run, Words(f, {0xA5, 0x5A}), captureRate);
        EXPECT_EQ(Collect(run.plug.Decoder().decoded).words, (std::vector<unsigned>{0xA5, 0x5A})) << captureRate;
    }
}

TEST(ManchesterDecode, SegmentsAndCells)
{
    LineCodeFrames f;
    f.startBit = 0;
    PlugRun run;
    Configure(run.plug.GetSettings(), f);
    Analyze(run, Words(f, {0x80}));  // start bit 0, seven 0s, a 1
    const LONGLONG tMin = ManchesterTimingFor(run.plug.GetSettings(), kRate).tMin;
    const ResultTimeline& bits = run.plug.Decoder().bits[0];
    ASSERT_EQ(bits.Size(), 9u);
    // Idle low, G.E., first bit 0: the first cell starts Tmin before the first rising edge.
    const LONGLONG firstRise = f.leadBits * f.bitSamples + f.bitSamples / 2;
    EXPECT_EQ(bits[0].start, firstRise - tMin);
    EXPECT_EQ(bits[0].end, firstRise + f.bitSamples / 2);
    // Bits 0, 0 are two half cells each; 0, 1 a level across the boundary; the last bit, before
    // the long idle, gets a second half as long as its first.
    for (size_t i = 1; i < bits.Size(); ++i) {
        EXPECT_EQ(bits[i].start, bits[i - 1].end) << i;
        EXPECT_EQ(bits[i].end - bits[i].start, f.bitSamples) << i;
        EXPECT_EQ(bits[i].value, i == 8 ? 1 : 0) << i;
    }

    // A capture without a pulse of a half to a whole cell yields nothing and still succeeds.
    CSignalBuilder quiet(1);
    quiet.Set(0, 100, true);
    quiet.Set(0, 5000, false);
    PlugRun none;
    Configure(none.plug.GetSettings(), f);
    Analyze(none, quiet.Build(10000));
    EXPECT_TRUE(none.plug.Decoder().decoded.IsEmpty());
    EXPECT_TRUE(none.plug.Decoder().bits[2].IsEmpty());
    EXPECT_EQ(none.rows.Count, 0);
}

TEST(ManchesterDecode, FramePhaseModes)
{
    // "1(Ignore)": the first word after a gap has its start bit, the words chained to it none.
    LineCodeFrames chained;
    std::vector<int> bits = LineCodeFrameBits(chained, 0x3C);
    chained.startBit = -1;
    for (unsigned word : {0xC3u, 0x18u})
        for (int bit : LineCodeFrameBits(chained, word))
            bits.push_back(bit);
    CSignalBuilder signal(1);
    signal.Set(0, 0, false);
    const LONGLONG end = AddManchesterBits(signal, 0, chained, bits, 100);
    signal.Set(0, end, false);
    PlugRun ignored;
    Configure(ignored.plug.GetSettings(), chained);
    ignored.plug.GetSettings().startBit = kManchesterStart1Ignored;
    Analyze(ignored, signal.Build(end + 200));
    const Decoded d = Collect(ignored.plug.Decoder().decoded);
    EXPECT_EQ(d.words, (std::vector<unsigned>{0x3C, 0xC3, 0x18}));
    EXPECT_EQ(d.starts, std::vector<int>{1});

    // A data gap of n bits with parity "None" skips exactly the n bits after each word.
    LineCodeFrames gapped;
    gapped.startBit = -1;
    gapped.bits = 6;
    gapped.gapBits = 0;
    PlugRun gap;
    Configure(gap.plug.GetSettings(), gapped);
    gap.plug.GetSettings().firstBit = kManchesterFirst1;
    gap.plug.GetSettings().gapFlag = 1;
    gap.plug.GetSettings().gapCount = 2;
    // 6-bit words each followed by two gap bits, sent as 8-bit words whose top bits are the gap.
    LineCodeFrames sent = gapped;
    sent.bits = 8;
    Analyze(gap, Words(sent, {0x80 | 0x21, 0x40 | 0x3F, 0xC0 | 0x2A}));
    EXPECT_EQ(Collect(gap.plug.Decoder().decoded).words, (std::vector<unsigned>{0x21, 0x3F, 0x2A}));

    // IEEE without the differential flag reads inverted cells in place: every analysis of the same
    // capture gives the same words.
    LineCodeFrames ieee;
    ieee.ieee = true;
    ieee.startBit = 0;
    ieee.parity = 1;
    PlugRun twice;
    Configure(twice.plug.GetSettings(), ieee);
    PlugCapture host(Words(ieee, {0x0B, 0xF0}), 1, static_cast<float>(kRate));
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(host.Analyze(twice.plug, twice.rows));
        const Decoded again = Collect(twice.plug.Decoder().decoded);
        EXPECT_EQ(again.words, (std::vector<unsigned>{0x0B, 0xF0})) << pass;
        EXPECT_EQ(again.parity, (std::vector<int>{1, 1})) << pass;  // even parity on 0b1011 with parity bit 1
        EXPECT_EQ(twice.plug.Decoder().selector, 1) << pass;        // start bit 0 sought as a raw 1
    }
}

TEST(ManchesterDecode, GlitchesAndSyncHeader)
{
    // A one-sample pulse in the idle before the frame, and one right after the mid-cell edge of the
    // start bit (both shorter than Tmin / 4): both are passed over.
    const LineCodeFrames f;
    const LONGLONG startBit = f.leadBits * f.bitSamples;
    const LONGLONG half = f.bitSamples / 2;
    CSignalBuilder signal(1);
    signal.Set(0, 0, false);
    signal.Set(0, startBit - 30, true);
    signal.Set(0, startBit - 29, false);
    signal.Set(0, startBit, true);
    signal.Set(0, startBit + half, false);
    signal.Set(0, startBit + half + 1, true);
    signal.Set(0, startBit + half + 2, false);
    const LONGLONG at = AddManchesterBits(signal, 0, f, {1, 0, 1, 1, 0, 1, 1, 0}, startBit + f.bitSamples);
    const LONGLONG end = AddManchesterWords(signal, 0, f, {0x2B}, at);
    PlugRun run;
    Configure(run.plug.GetSettings(), f);
    run.plug.GetSettings().syncHeader = 1;
    Analyze(run, signal.Build(end));
    const ResultTimeline& decoded = run.plug.Decoder().decoded;
    EXPECT_EQ(Collect(decoded).words, (std::vector<unsigned>{0x6D, 0x2B}));
    // The level before a segment's first cell, Tmin long, is its sync header.
    ASSERT_FALSE(decoded.IsEmpty());
    EXPECT_EQ(decoded[0].type, kManchesterSyncItem);
    EXPECT_EQ(decoded[0].end, startBit);
}

TEST(ManchesterPlug, RowsNeedFourItemsAndTheCsvListsWords)
{
    LineCodeFrames f;
    PlugRun one;
    Configure(one.plug.GetSettings(), f);
    Analyze(one, Words(f, {0x41}));  // start bit, word: too few items for rows
    EXPECT_FALSE(one.analyzed);

    PlugRun run;
    Configure(run.plug.GetSettings(), f);
    run.plug.GetSettings().displayFormat = 2;  // ASCII
    run.plug.GetSettings().rowName = "Out";
    run.plug.GetSettings().position = 3;
    Analyze(run, Words(f, {0x41, 0x7A}));
    ASSERT_EQ(run.rows.Count, 2);
    EXPECT_STREQ(run.rows.Rows[0].Name, "Out");
    EXPECT_STREQ(run.rows.Rows[1].Name, "Manchester");
    EXPECT_EQ(run.rows.Rows[1].Position, 3);
    EXPECT_STREQ(run.plug.CsvText(), "Time,Data\r\n100us,'A'\r\n360us,'z'\r\n");
    const std::vector<DecodedItem> items = PlugCapture::Items(run.plug);
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(items[0].text, "Start");
    EXPECT_EQ(items[1].text, "'A'");
    EXPECT_EQ(items[2].text, "Start");
    EXPECT_EQ(items.back().text, "0");  // the bit row: the last bit of 0x7A
}

TEST(ManchesterSettings, EveryFieldRoundTripsAndOutOfRangeRecordsAreRefused)
{
    ExpectSettingsRoundTrip<CManchesterSettings>([](CManchesterSettings& s) {
        s.bitPeriod = "7.25";
        s.wordLength = "12";
        s.errorRange = "0.3";
    });
    ExpectFormNamesItsFields<CManchesterSettings>();
}

TEST(ManchesterSettings, TimingTextsThatCannotWorkAreRefusedOnLoad)
{
    const struct {
        const char* period;
        const char* range;
        const char* length;
        bool loads;
    } cases[] = {
        {"9.5", "0.1", "8", true},
        {"0.5", "0", "32", true},
        {"0", "0.1", "8", false},
        {"x", "0.1", "8", false},
        {"9.5", "1", "8", false},
        {"9.5", "-0.1", "8", false},
        {"9.5", "0.1", "0", false},
        {"9.5", "0.1", "33", false},
        // An hour (in us) at most: a longer bit would not fit a sample count.
        {"3.6e9", "0.1", "8", true},
        {"4e9", "0.1", "8", false},
        {"1e30", "0.1", "8", false},
        {"inf", "0.1", "8", false},
        {"nan", "0.1", "8", false},
    };
    for (const auto& c : cases) {
        CManchesterSettings written;
        written.bitPeriod = c.period;
        written.errorRange = c.range;
        written.wordLength = c.length;
        written.bus = 2;
        const std::vector<BYTE> bytes = kit_checks::StoreRecord(CManchesterSettings::Fields(), &written);
        CManchesterSettings read;
        EXPECT_EQ(kit_checks::LoadRecord(bytes, read) != FALSE, c.loads)
            << c.period << " " << c.range << " " << c.length;
        EXPECT_EQ(read.bus, c.loads ? 2 : 0) << "a refused record leaves the settings as they were";
    }
    // The record's layout: version, the float rate, then the fields in their order.
    const CManchesterSettings defaults;
    const std::vector<BYTE> bytes = kit_checks::StoreRecord(CManchesterSettings::Fields(), &defaults);
    ASSERT_GE(bytes.size(), 8u);
    const BYTE head[] = {1, 0, 0, 0, 0x00, 0x40, 0x1C, 0x46};  // 1, 10000.0f
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), bytes.begin()));
}

TEST(ManchesterDialogs, OkRefusesBadTextsAndCancelKeepsTheRecord)
{
    CSignalBuilder signal(1);
    PlugCapture capture(signal.Build(10), 1, 2e6f);
    vyn::testkit::FakeDialogs boxes;
    for (int language : {kPlugLanguageEnglish, kPlugLanguageChinese}) {
        CManchesterPlug plug;
        plug.SetLanguage(language);
        ModalDriver modal;
        CString caption;
        modal.Then([&](CWnd& dialog) {
            dialog.GetWindowText(caption);
            vyn::testkit::SetText(dialog, kWordLength, "40");
            Click(dialog, IDOK);  // refused: stays open
            vyn::testkit::SetText(dialog, kWordLength, "16");
            Click(dialog, kSyncHeader);
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&capture.info));
        EXPECT_STREQ(caption, language == kPlugLanguageChinese ? "Manchester设置" : "Manchester Setup");
        EXPECT_EQ(plug.GetSettings().wordLength, "16");
        EXPECT_EQ(plug.GetSettings().syncHeader, 1);
        EXPECT_EQ(plug.GetSettings().sampleRate, 2e6f);  // the capture's rate, recorded on OK

        modal.Then([&](CWnd& dialog) {
            vyn::testkit::SetText(dialog, kBitPeriod, "3");
            Click(dialog, kSyncHeader);
            Click(dialog, IDCANCEL);
            return IDCANCEL;
        });
        EXPECT_FALSE(plug.ShowSetup(&capture.info));
        EXPECT_EQ(plug.GetSettings().bitPeriod, "9.5");
        EXPECT_EQ(plug.GetSettings().syncHeader, 1);
    }
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_STREQ(boxes.Boxes()[0].text, "The word length \"40\" must be 1 to 32 bits.");
}

// The first bit is asked for only while no start bit marks a word; the filter check edits its flag;
// the controls explain themselves in tooltips.
TEST(ManchesterDialogs, FirstBitOnlyWithoutAStartBitTheFilterCheckAndTips)
{
    CSignalBuilder signal(1);
    PlugCapture capture(signal.Build(10), 1);
    CManchesterPlug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    ModalDriver modal;
    modal.Then([&](CWnd& dialog) {
        dialog.ShowWindow(SW_SHOW);
        auto shown = [&](UINT id) { return vyn::testkit::FindControl(dialog, id)->IsWindowVisible() != FALSE; };
        EXPECT_EQ(vyn::testkit::GetText(dialog, kFilter), "Filter Not Used Data");
        EXPECT_EQ(vyn::testkit::GetToolTip(dialog, kBus), "please select bus name");
        EXPECT_EQ(vyn::testkit::GetToolTip(dialog, kFirstBit), "plese select first bit type");
        for (UINT id : {kIdle, kStartBit, kBitPeriod, kErrorRange, kWordLength, kParity, kName, kPosition, kGe, kIeee})
            EXPECT_FALSE(vyn::testkit::GetToolTip(dialog, id).IsEmpty()) << id;
        EXPECT_EQ(static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kPosition))->GetCount(), 2);
        EXPECT_EQ(dialog.IsDlgButtonChecked(static_cast<int>(kFilter)), 1u);
        auto* startBit = static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kStartBit));
        for (int mode = kManchesterStart0; mode <= kManchesterStart1Ignored; ++mode) {
            startBit->SetCurSel(mode);
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kStartBit, CBN_SELCHANGE), 0);
            EXPECT_EQ(shown(kFirstBit), mode == kManchesterNoStart) << mode;
            EXPECT_EQ(shown(kFirstBitLabel), mode == kManchesterNoStart) << mode;
        }
        Click(dialog, kFilter);
        Click(dialog, IDOK);
        return IDOK;
    });
    ASSERT_TRUE(plug.ShowSetup(&capture.info));
    EXPECT_EQ(plug.GetSettings().filter, 0);
    EXPECT_EQ(plug.GetSettings().startBit, kManchesterStart1Ignored);
}

TEST(ManchesterDialogs, TemplatesFitTheScreenWithoutOverlaps)
{
    CManchesterPlug plug;
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
}

TEST(ManchesterDialogs, Pictures)
{
    CSignalBuilder signal(1);
    PlugCapture capture(signal.Build(10), 1);
    CManchesterPlug plug;
    SaveSetupPictures(plug, &capture.info, "Manchester");
}

TEST(ManchesterDialogs, IdentityTexts)
{
    CManchesterPlug plug;
    char text[kPlugTextSize];
    plug.SetLanguage(kPlugLanguageEnglish);
    plug.GetName(text);
    EXPECT_STREQ(text, "Manchester Coding Analysis");
    plug.GetVersion(text);
    EXPECT_STREQ(text, "5.60");
    plug.GetId(text);
    EXPECT_STREQ(text, "Manchester");
}

}  // namespace
