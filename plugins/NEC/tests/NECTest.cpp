// The NEC plug-in: its pulse-type table and ".nec" text, its record, its decoder on generated
// infrared frames, its rows and drawing, and its settings dialog with the type grid.
#include <gtest/gtest.h>

#include <fstream>

#include "KitChecks.h"
#include "NECPlug.h"
#include "PlugCapture.h"
#include "SignalGenerators.h"
#include "SignalSynth.h"
#include "framework/ItemDrawing.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"

using namespace nec_ids;
using kit_checks::LoadRecord;
using kit_checks::ReadTextFile;
using kit_checks::StoreSettings;
using vyn::testkit::Click;
using vyn::testkit::ModalDriver;

namespace {

constexpr double kRate = 1e6;

// The table of the generator's receiver signal, its types in the order "0", "1", "LEADER", "REPEAT".
CString ReceiverTable()
{
    CNECSettings s;
    auto add = [&s](const char* name, const char* oneMin, const char* oneMax, const char* zeroMin,
                    const char* zeroMax) {
        s.AddType();
        s.PulseTypes.back().Name = name;
        s.PulseTypes.back().Bounds.SetLow(oneMin, oneMax, kRate);
        s.PulseTypes.back().Bounds.SetHigh(zeroMin, zeroMax, kRate);
    };
    add("0", "400us", "700us", "400us", "700us");
    add("1", "1500us", "1900us", "400us", "700us");
    add("LEADER", "4ms", "5ms", "8ms", "10ms");
    add("REPEAT", "2ms", "2.5ms", "8ms", "10ms");
    CString text, why;
    EXPECT_TRUE(s.SaveTypesXml(&text, kRate, FALSE, &why));
    return text;
}

// The generator's signal and the settings it implies, applied to the plug-in.
std::unique_ptr<CEdgeCapture> Generate(CNECPlug& plug, const std::string& frames,
                                       std::vector<std::pair<std::string, std::string>> options = {})
{
    GeneratorArguments arguments;
    for (const auto& [name, value] : options) {
        arguments.Set(name, value);
        if (name == "nec-us") arguments.SetSampleRate(std::stod(value) * 1e6);  // as --rate N000000 goes with it
    }
    GeneratedSignal signal;
    std::string why;
    EXPECT_TRUE(FindSignalGenerator("nec")->make(frames, arguments, &signal, &why)) << why;
    for (const auto& [field, value] : signal.settings) {
        CString reason;
        EXPECT_TRUE(plug.SetSetting(field.c_str(), value.c_str(), &reason)) << field << ": " << reason.GetString();
    }
    return std::move(signal.capture);
}

// The names of the final row's symbols, in order.
std::vector<std::string> SymbolNames(const CNECPlug& plug)
{
    std::vector<std::string> names;
    const CNECDecoder& d = plug.Decoder();
    for (const ResultItem& item : d.symbols)
        if (item.type == kNecItem) names.push_back(d.types[static_cast<size_t>(item.value)].Name.GetString());
    return names;
}

// "LEADER", then the 32 bits of address, its inverse, command and its inverse, least significant first.
std::vector<std::string> FrameNames(unsigned address, unsigned command)
{
    std::vector<std::string> names{"LEADER"};
    for (unsigned byte : {address, ~address & 0xFFu, command, ~command & 0xFFu})
        for (int bit = 0; bit < 8; ++bit)
            names.push_back((byte >> bit) & 1u ? "1" : "0");
    return names;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct NecRun {
    CNECPlug plug;
    PlugRowList rows{};
    BOOL analyzed = FALSE;
    std::unique_ptr<PlugCapture> host;
    void Analyze(std::unique_ptr<CEdgeCapture> capture, double rate = kRate)
    {
        host = std::make_unique<PlugCapture>(std::move(capture), 1, static_cast<float>(rate));
        analyzed = host->Analyze(plug, rows);
    }
};

// A line of levels from position 0: each entry a level held for that many samples.
std::unique_ptr<CEdgeCapture> Levels(const std::vector<std::pair<bool, LONGLONG>>& stretches)
{
    CSignalBuilder signal(1);
    LONGLONG at = 0;
    for (const auto& [level, samples] : stretches) {
        signal.Set(0, at, level);
        at += samples;
    }
    return signal.Build(at);
}

// ---- table, file text and record -------------------------------------------------------------

TEST(NecTable, TimeTextsAndFrequencies)
{
    const struct {
        LONGLONG samples;
        double rate;
        const char* text;
    } times[] = {{9000, 1e6, "9ms"}, {0, 1e6, "0s"},  {1, 1e8, "10ns"}, {560, 1e6, "560us"},
                 {-2, 1e3, "-2ms"},  {3, 1e6, "3us"}, {1, 0, ""}};
    for (const auto& t : times)
        EXPECT_STREQ(FormatTimeText(t.samples, t.rate), t.text) << t.samples;
    // 560us at 1 MHz is 560 samples and is written back as 560us.
    EXPECT_EQ(ParseTimeToSamples("560us", 1e6), 560);

    const struct {
        const char* text;
        BOOL ok;
        double value;
    } frequencies[] = {{"38k", TRUE, 38000}, {"38K", TRUE, 38000}, {"1M", TRUE, 1e6},  {"455", TRUE, 455},
                       {"0", TRUE, 0},       {"abc", FALSE, 0},    {"38kk", FALSE, 0}, {"k", FALSE, 0}};
    for (const auto& f : frequencies) {
        double value = -1;
        EXPECT_EQ(ParseFrequencyText(f.text, &value), f.ok) << f.text;
        if (f.ok) {
            EXPECT_DOUBLE_EQ(value, f.value) << f.text;
        }
    }
    double untouched = 7;
    EXPECT_FALSE(ParseFrequencyText("", &untouched));
    EXPECT_EQ(untouched, 7);
}

TEST(NecTable, TimesRescaledToTheCaptureRateStayWithinACount)
{
    // "11777777777777777700us" read at 500 kHz is 5.9e18 samples; at 1 MHz it would pass what a
    // count holds and is held at the largest count kept.
    const struct {
        LONGLONG samples;
        double fromRate, toRate;
        LONGLONG expected;
    } cases[] = {{5'900'000'000'000'000'000, 5e5, 1e6, 9'200'000'000'000'000'000},
                 {-5'900'000'000'000'000'000, 5e5, 1e6, -9'200'000'000'000'000'000},
                 {1000, 1e6, 2e6, 2000},
                 {3, 2e6, 1e6, 1}};
    for (const auto& c : cases) {
        NECPulseType type;
        type.Bounds.Low.Min = c.samples;
        type.Bounds.High.Max = c.samples;
        const std::vector<NECPulseType> scaled = TypesAtRate({type}, c.fromRate, c.toRate);
        EXPECT_EQ(scaled[0].Bounds.Low.Min, c.expected) << c.samples;
        EXPECT_EQ(scaled[0].Bounds.High.Max, c.expected) << c.samples;
    }
}

TEST(NecTable, FindTypeTakesTheFirstMatchAndANewTypeMatchesAll)
{
    CNECSettings s;
    s.AddType();
    s.PulseTypes[0].Bounds.Low = {100, 200};
    s.PulseTypes[0].Bounds.High = {100, 0};  // no upper bound
    s.AddType();
    s.PulseTypes[1].Bounds.Low = {150, 300};
    s.AddType();                             // all bounds 0: everything
    EXPECT_EQ(s.FindType(150, 100), 0);      // both windows hold it: the earlier wins
    EXPECT_EQ(s.FindType(150, 1000000), 0);  // an upper bound of 0 accepts all from the lower up
    EXPECT_EQ(s.FindType(250, 0), 1);
    EXPECT_EQ(s.FindType(5, 5), 2);
    EXPECT_EQ(s.RemoveType(3), 0);
    EXPECT_EQ(s.RemoveType(2), 1);
    EXPECT_EQ(s.FindType(5, 5), -1);
}

TEST(NecTable, XmlReadsBackAndAFailedReadLeavesTheTable)
{
    CNECSettings s;
    const CString text = ReceiverTable();
    EXPECT_EQ(text.Find("<?xml version=\"1.0\" encoding=\"GB2312\" ?><NEC>"), 0);
    CString why;
    ASSERT_TRUE(s.LoadTypesXml(text, kRate, FALSE, &why)) << why.GetString();
    ASSERT_EQ(s.PulseTypes.size(), 4u);
    EXPECT_EQ(s.PulseTypes[2].Name, "LEADER");
    EXPECT_EQ(s.PulseTypes[2].Bounds.Low.Min, 4000);
    EXPECT_EQ(s.PulseTypes[2].Bounds.High.Max, 10000);
    CString again;
    ASSERT_TRUE(s.SaveTypesXml(&again, kRate, FALSE, &why));
    EXPECT_EQ(again, text);
    EXPECT_NE(again.Find("LMIN=\"400us\" LMAX=\"700us\""), -1);

    const CString red =
        "<NEC><ITEM NAME=\"&lt;a&amp;b&quot;\" LMIN=\"1ms\" LMAX=\"x\" RMIN=\"\" RMAX=\"2MS\" "
        "COLOR=\"255;0;0\"/></NEC>";
    ASSERT_TRUE(s.LoadTypesXml(red, kRate, FALSE, &why));
    ASSERT_EQ(s.PulseTypes.size(), 1u);
    EXPECT_EQ(s.PulseTypes[0].Name, "<a&b\"");
    EXPECT_EQ(s.PulseTypes[0].Color, 0x0000FFu);
    EXPECT_EQ(s.PulseTypes[0].Bounds.Low.Max, 0);  // not a time: no upper bound
    EXPECT_EQ(s.PulseTypes[0].Bounds.High.Max, 2000);

    // Outside input that does not read whole changes nothing and says why.
    const struct {
        CString text;
        const char* reason;
    } bad[] = {
        {"<NEC><ITEM NAME=\"a\" LMIN=\"1ms\" LMAX=\"\" RMIN=\"\" RMAX=\"\" COLOR=\"\"/>"
         "<ITEM NAME=\"b\" LMIN=\"\" LMAX=\"\" RMIN=\"\" COLOR=\"\"/></NEC>",
         "pulse type 2 lacks its RMAX"},
        {"", "empty"},
        {"<NEC><ITEM", "not XML"},
        {CString(std::string(kMaxNecTableBytes + 1, ' ').c_str()), "at most"},
    };
    for (const auto& b : bad) {
        why.Empty();
        EXPECT_FALSE(s.LoadTypesXml(b.text, kRate, FALSE, &why));
        EXPECT_NE(why.Find(b.reason), -1) << why.GetString();
        EXPECT_EQ(s.PulseTypes.size(), 1u);
    }
    std::string many = "<NEC>";
    for (size_t i = 0; i <= kMaxNecTypes; ++i)
        many += "<ITEM NAME=\"\" LMIN=\"\" LMAX=\"\" RMIN=\"\" RMAX=\"\" COLOR=\"\"/>";
    EXPECT_FALSE(s.LoadTypesXml((many + "</NEC>").c_str(), kRate, FALSE, &why));
    EXPECT_NE(why.Find("pulse types; at most"), -1) << why.GetString();
}

TEST(NecTable, FilesAreWrittenInGb2312AndReadBack)
{
    vyn::testkit::TempFolder folder;
    CNECSettings s;
    CString why;
    ASSERT_TRUE(s.LoadTypesXml(ReceiverTable(), kRate, FALSE, &why));
    s.PulseTypes[0].Name = "引导码";
    CString path = (folder / "types.nec").c_str();
    ASSERT_TRUE(s.SaveTypesXml(&path, kRate, TRUE, &why)) << why.GetString();
    const std::string bytes = ReadTextFile(path.GetString());
    EXPECT_NE(bytes.find("encoding=\"GB2312\""), std::string::npos);
    EXPECT_NE(bytes.find("\xD2\xFD\xB5\xBC\xC2\xEB"), std::string::npos);  // the name in GB2312
    CNECSettings read;
    ASSERT_TRUE(read.LoadTypesXml(path, 2e6, TRUE, &why)) << why.GetString();
    ASSERT_EQ(read.PulseTypes.size(), 4u);
    EXPECT_EQ(read.PulseTypes[0].Name, "引导码");
    EXPECT_EQ(read.PulseTypes[1].Bounds.Low.Min, 3000);  // 1500us at 2 MHz

    // A file that cannot be written or read says why; a file too long is not read at all.
    CString nowhere = (folder / "no/such/folder/x.nec").c_str();
    EXPECT_FALSE(s.SaveTypesXml(&nowhere, kRate, TRUE, &why));
    EXPECT_NE(why.Find("could not be written"), -1);
    EXPECT_FALSE(read.LoadTypesXml(nowhere, kRate, TRUE, &why));
    EXPECT_NE(why.Find("could not be opened"), -1);
    std::ofstream(folder / "big.nec") << std::string(kMaxNecTableBytes + 1, ' ');
    EXPECT_FALSE(read.LoadTypesXml((folder / "big.nec").c_str(), kRate, TRUE, &why));
    EXPECT_NE(why.Find("at most"), -1);
    EXPECT_EQ(read.PulseTypes.size(), 4u);
}

void ValidRecord(CNECSettings& s)
{
    s.TypeTableText = ReceiverTable();
    s.ErrorRangeText = "0.25";
}

TEST(NecRecord, RoundTripAndRefusals)
{
    ExpectSettingsRoundTrip<CNECSettings>(ValidRecord);
    ExpectFormNamesItsFields<CNECSettings>();

    // The table comes back from its text at the recorded rate.
    CNECSettings stored;
    ValidRecord(stored);
    stored.SampleRate = 2e6f;
    CNECSettings loaded;
    ASSERT_TRUE(LoadRecord(StoreSettings(stored), loaded));
    ASSERT_EQ(loaded.PulseTypes.size(), 4u);
    EXPECT_EQ(loaded.PulseTypes[1].Bounds.Low.Max, 3800);

    // A tolerance outside [0, 1), a rate not above 0 and a table text that does not read are
    // refused, the record kept.
    const std::vector<std::function<void(CNECSettings&)>> refused = {
        [](CNECSettings& s) { s.ErrorRangeText = "1"; },
        [](CNECSettings& s) { s.ErrorRangeText = "-0.1"; },
        [](CNECSettings& s) { s.SampleRate = 0; },
        [](CNECSettings& s) { s.TypeTableText = "<NEC><ITEM NAME=\"x\"/></NEC>"; },
    };
    for (size_t i = 0; i < refused.size(); ++i) {
        CNECSettings bad;
        ValidRecord(bad);
        refused[i](bad);
        CNECSettings kept;
        EXPECT_FALSE(LoadRecord(StoreSettings(bad), kept)) << i;
        EXPECT_TRUE(kept.PulseTypes.empty());
        EXPECT_EQ(kept.ErrorRangeText, "0.1");
    }
}

// A bound longer than an hour is refused, with the reason, wherever a table is read: a stored
// record, a tool's setting and a ".nec" file. An hour and a text that is no time still load.
TEST(NecRecord, BoundsLongerThanAnHourAreRefusedWhereTheyAreRead)
{
    const struct {
        const char* bound;
        bool kept;
    } cases[] = {{"3600s", true},  {"abc", true},     {"3600.5s", false},
                 {"7200s", false}, {"1e30us", false}, {"1e400s", false}};
    vyn::testkit::TempFolder folder;
    for (const auto& c : cases) {
        const CString table = CString("<NEC><ITEM NAME=\"long\" LMIN=\"1ms\" LMAX=\"") + c.bound +
                              "\" RMIN=\"\" RMAX=\"\" COLOR=\"\"/></NEC>";
        CNECSettings stored;
        stored.TypeTableText = table;
        CNECSettings loaded;
        EXPECT_EQ(LoadRecord(StoreSettings(stored), loaded), c.kept) << c.bound;
        EXPECT_EQ(loaded.PulseTypes.size(), c.kept ? 1u : 0u) << c.bound;

        CNECPlug plug;
        CString why;
        EXPECT_EQ(plug.SetSetting("TypeTableText", table.GetString(), &why), c.kept ? TRUE : FALSE) << c.bound;
        if (!c.kept) {
            EXPECT_NE(why.Find(CString("pulse type 1's LMAX of ") + c.bound + " is longer than an hour"), -1)
                << why.GetString();
        }

        std::ofstream(folder / "long.nec") << table.GetString();
        CNECSettings read;
        EXPECT_EQ(read.LoadTypesXml((folder / "long.nec").c_str(), kRate, TRUE, &why), c.kept ? TRUE : FALSE)
            << c.bound;
    }
}

// ---- decoder ---------------------------------------------------------------------------------

TEST(NecDecode, ReceiverFramesAndRepeats)
{
    NecRun run;
    run.Analyze(Generate(run.plug, "0x40:0x10,0x00:0xFF", {{"nec-repeat", "2"}}));
    ASSERT_TRUE(run.analyzed);
    const std::vector<std::string> expected = Concat(Concat(FrameNames(0x40, 0x10), {"REPEAT", "REPEAT"}),
                                                     Concat(FrameNames(0x00, 0xFF), {"REPEAT", "REPEAT"}));
    EXPECT_EQ(SymbolNames(run.plug), expected);
    // A symbol runs from its mark's start to the next mark's start: a 0 bit is 1125 us long (each
    // 562.5 us made 563 samples).
    const ResultTimeline& symbols = run.plug.Decoder().symbols;
    const ResultItem& bit = symbols[symbols.FindAt(10000 + 13500 + 10)];
    EXPECT_EQ(bit.start, 10000 + 13500);
    EXPECT_EQ(bit.end - bit.start, 1126);
}

TEST(NecDecode, CarrierBurstsAndTheCaptureRate)
{
    // The LED drive: carrier cycles of logic 1, the spaces logic 0 on the whole pair.
    NecRun carrier;
    carrier.Analyze(Generate(carrier.plug, "0xA5:0x3C", {{"nec-carrier", ""}}));
    EXPECT_EQ(SymbolNames(carrier.plug), FrameNames(0xA5, 0x3C));

    // A capture at 2 MHz with the table recorded at 1 MHz: bounds count at the capture's rate.
    NecRun fast;
    auto capture = Generate(fast.plug, "0x12:0x34", {{"nec-us", "2"}});
    ASSERT_EQ(fast.plug.GetSettings().SampleRate, 2e6f);
    CString why;
    ASSERT_TRUE(fast.plug.SetSetting("SampleRate", "1000000", &why));
    fast.Analyze(std::move(capture), 2e6);
    EXPECT_EQ(SymbolNames(fast.plug), FrameNames(0x12, 0x34));
    // Without a capture rate the recorded one counts (here: wrong by half, so nothing matches).
    NecRun noRate;
    auto same = Generate(noRate.plug, "0x12:0x34", {{"nec-us", "2"}});
    ASSERT_TRUE(noRate.plug.SetSetting("SampleRate", "1000000", &why));
    noRate.Analyze(std::move(same), 0);
    EXPECT_TRUE(SymbolNames(noRate.plug).empty());
}

TEST(NecDecode, TheFinalRowDoesNotDependOnTheIntermediateRow)
{
    // Carrier cycles are thousands of levels a few frames: the final row pairs them as they come,
    // and the levels are kept only while their row is on.
    const std::string frames = "0x01:0x02,0x03:0x04,0x05:0x06,0x07:0x08,0x09:0x0A,0x0B:0x0C";
    auto decode = [&frames](int showIntermediate) {
        auto run = std::make_unique<NecRun>();
        auto capture = Generate(run->plug, frames, {{"nec-carrier", ""}});
        run->plug.GetSettings().ShowIntermediate = showIntermediate;
        run->Analyze(std::move(capture));
        return run;
    };
    const auto shown = decode(1), hidden = decode(0);
    ASSERT_GT(shown->plug.Decoder().levels.Size(), 5000u);
    EXPECT_TRUE(hidden->plug.Decoder().levels.IsEmpty());
    auto items = [](const ResultTimeline& row) {
        std::vector<std::tuple<int, int, LONGLONG, LONGLONG>> all;
        for (const ResultItem& item : row)
            all.emplace_back(item.type, item.value, item.start, item.end);
        return all;
    };
    EXPECT_EQ(items(hidden->plug.Decoder().symbols), items(shown->plug.Decoder().symbols));
    EXPECT_EQ(SymbolNames(hidden->plug).size(), 6u * 33u);
}

TEST(NecDecode, CarrierWindowAtOneMegahertz)
{
    // 38 kHz with 10 % tolerance at 1 MHz: 23.92 to 29.24 samples, so 24 to 29.
    const NecCarriers carriers{38000, 0, 0.1, 1e6};
    for (LONGLONG d = 20; d <= 32; ++d)
        EXPECT_EQ(carriers.IsCycle(38000, d), d >= 24 && d <= 29) << d;
    EXPECT_FALSE(carriers.IsCycle(0, 26));
}

TEST(NecDecode, LevelsWithoutCarriers)
{
    // Low 560 then high 1690 (then low again to close the pair): value 0 for 560, value 1 for 1690.
    const struct {
        int transmission, polarity;
        std::vector<std::pair<bool, LONGLONG>> line;
        std::vector<std::tuple<int, LONGLONG, LONGLONG>> levels;
        bool matched;
    } cases[] = {
        {kNecLowFirst,
         kNecHighIsOne,
         {{true, 100}, {false, 560}, {true, 1690}, {false, 50}},
         {{0, 100, 660}, {1, 660, 2350}},
         true},
        {kNecLowFirst,
         kNecHighIsZero,
         {{true, 100}, {false, 560}, {true, 1690}, {false, 50}},
         {{1, 100, 660}, {0, 660, 2350}},
         false},
        {kNecHighFirst,
         kNecHighIsOne,
         {{false, 100}, {true, 560}, {false, 1690}, {true, 50}},
         {{1, 100, 660}, {0, 660, 2350}},
         false},
    };
    for (const auto& c : cases) {
        NecRun run;
        CNECSettings& s = run.plug.GetSettings();
        s.TransmissionType = c.transmission;
        s.LevelPolarity = c.polarity;
        s.ShowIntermediate = 1;  // the levels are kept only while their row is on
        s.SampleRate = 1e6f;
        s.AddType();
        s.PulseTypes[0].Name = "BIT";
        s.PulseTypes[0].Bounds.Low = {1600, 1800};
        s.PulseTypes[0].Bounds.High = {500, 600};
        run.Analyze(Levels(c.line));
        std::vector<std::tuple<int, LONGLONG, LONGLONG>> levels;
        for (const ResultItem& item : run.plug.Decoder().levels)
            if (item.type == kNecItem) levels.emplace_back(item.value, item.start, item.end);
        EXPECT_EQ(levels, c.levels) << c.transmission << c.polarity;
        EXPECT_EQ(SymbolNames(run.plug), std::vector<std::string>(c.matched ? 1 : 0, "BIT"));
    }
}

TEST(NecDecode, QuietLinesAndRunsAcrossGaps)
{
    // High all the time: no pair, one filler in each row.
    NecRun quiet;
    quiet.plug.GetSettings().ShowIntermediate = 1;
    quiet.plug.GetSettings().AddType();
    quiet.Analyze(Levels({{true, 5000}}));
    ASSERT_EQ(quiet.plug.Decoder().levels.Size(), 1u);
    EXPECT_EQ(quiet.plug.Decoder().levels[0].type, kIdleItemType);
    EXPECT_EQ(quiet.plug.Decoder().symbols.Size(), 1u);

    // With a carrier on logic 1 and the level on the high stretch only, each low stretch between
    // is a gap: the runs around it never pair, so a type that matches all finds nothing.
    NecRun gaps;
    CNECSettings& s = gaps.plug.GetSettings();
    s.Carrier1Text = "38k";
    s.LevelSymbolForm = kNecHighStretch;
    s.SampleRate = 1e6f;
    s.AddType();
    gaps.Analyze(Levels({{true, 10}, {false, 300}, {true, 400}, {false, 300}, {true, 400}, {false, 10}}));
    EXPECT_TRUE(SymbolNames(gaps.plug).empty());
}

// ---- rows and drawing ------------------------------------------------------------------------

TEST(NecRows, OnlyTheRowsThatAreOnAndDrawMatches)
{
    NecRun run;
    auto capture = Generate(run.plug, "0x01:0x02");
    CNECSettings& s = run.plug.GetSettings();
    s.ShowFinal = 0;
    s.ShowIntermediate = 1;
    s.InterRowName = "LEVELS";
    s.InterRowPosition = 1;
    run.Analyze(std::move(capture));
    ASSERT_TRUE(run.analyzed);
    ASSERT_EQ(run.rows.Count, 1);
    EXPECT_STREQ(run.rows.Rows[0].Name, "LEVELS");
    EXPECT_EQ(run.rows.Rows[0].Position, 1);
    // Row 0 is the intermediate row: Draw draws its levels, and row 1 is none.
    CDrawRecorder recorder;
    run.plug.SetDrawRecorder(&recorder);
    EXPECT_EQ(run.plug.Draw(nullptr, 1000, 40, 0, 0, 0, 200000), 1);
    EXPECT_FALSE(recorder.records.empty());
    EXPECT_EQ(run.plug.Draw(nullptr, 1000, 40, 0, 1, 0, 200000), 0);
    run.plug.SetDrawRecorder(nullptr);
    for (const DecodedItem& item : PlugCapture::Items(run.plug))
        EXPECT_EQ(item.row, 0);
}

TEST(NecRows, SymbolsKeepTheirTypeAfterTheTableChanges)
{
    NecRun run;
    run.Analyze(Generate(run.plug, "0x01:0x02"));
    // The table is emptied after the decode: what was matched still draws as it was matched.
    run.plug.GetSettings().ClearTypes();
    CDrawRecorder recorder;
    run.plug.SetDrawRecorder(&recorder);
    run.plug.Draw(nullptr, 2000, 40, 0, 0, 10000, 24000);  // the leader alone
    run.plug.SetDrawRecorder(nullptr);
    bool named = false, red = false;
    for (const DrawRecord& r : recorder.records) {
        named = named || (r.kind == DrawRecord::kText && r.text == "LEADER");
        red = red || r.colour == 0x0000FFu;
    }
    EXPECT_TRUE(named);
    EXPECT_TRUE(red);
    const std::vector<DecodedItem> items = PlugCapture::Items(run.plug);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].text, "LEADER");
}

TEST(NecRows, LevelEdgesStartFromTheLevelBeforeTheRange)
{
    NecRun run;
    CNECSettings& s = run.plug.GetSettings();
    s.ShowIntermediate = 1;
    // Levels: 0 from 100 to 600, 1 from 600 to 1600, 0 from 1600 to 2100, 1 from 2100 to 3100.
    run.Analyze(Levels({{true, 100}, {false, 500}, {true, 1000}, {false, 500}, {true, 1000}, {false, 100}}));
    const int rowOfLevels = 1;
    auto edges = [&](LONGLONG first, LONGLONG last) {
        CDrawRecorder recorder;
        run.plug.SetDrawRecorder(&recorder);
        run.plug.Draw(nullptr, 100, 40, 0, rowOfLevels, first, last);
        run.plug.SetDrawRecorder(nullptr);
        std::vector<std::pair<LONG, LONG>> vertical;  // (from y, to y) of each edge
        for (const DrawRecord& r : recorder.records)
            if (r.points.size() == 2 && r.points[0].x == r.points[1].x)
                vertical.emplace_back(r.points[0].y, r.points[1].y);
        return vertical;
    };
    // A range inside the second high stretch, then one that opens on the low stretch before an
    // edge: the edge at 2100 goes from the low line up, whatever was drawn before.
    EXPECT_TRUE(edges(1000, 1500).empty());
    EXPECT_EQ(edges(1700, 2500), (std::vector<std::pair<LONG, LONG>>{{36, 4}}));
    EXPECT_EQ(edges(1700, 2500), (std::vector<std::pair<LONG, LONG>>{{36, 4}}));
}

// ---- settings dialog -------------------------------------------------------------------------

struct DialogHost {
    DialogHost() : buses(OneBusPerChannel(5))
    {
        info.Buses = &buses;
        info.SampleRate = 1e6f;
    }
    PlugBusArray buses;
    PlugCaptureInfo info;
};

CWnd* Control(CWnd& dialog, UINT id) { return vyn::testkit::FindControl(dialog, id); }

TEST(NecDialog, CarrierRuleRowsAndPositions)
{
    DialogHost host;
    CNECPlug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    ModalDriver modal;
    modal.Then([](CWnd& dialog) {
        dialog.ShowWindow(SW_SHOW);
        EXPECT_TRUE(Control(dialog, kPolarity)->IsWindowVisible());
        EXPECT_FALSE(Control(dialog, kLevelForm)->IsWindowVisible());
        vyn::testkit::SetText(dialog, kCarrier1, "38k");
        EXPECT_TRUE(Control(dialog, kLevelForm)->IsWindowVisible());
        EXPECT_FALSE(Control(dialog, kPolarity)->IsWindowVisible());
        EXPECT_EQ(vyn::testkit::GetText(dialog, kLevelFormLabel), "Level repr type of logic 0");
        vyn::testkit::SetText(dialog, kCarrier1, "");
        EXPECT_EQ(vyn::testkit::GetText(dialog, kCarrier1), "0");
        EXPECT_TRUE(Control(dialog, kPolarity)->IsWindowVisible());
        vyn::testkit::SetText(dialog, kCarrier0, "40k");
        EXPECT_EQ(vyn::testkit::GetText(dialog, kLevelFormLabel), "Level repr type of logic 1");

        EXPECT_FALSE(Control(dialog, kInterName)->IsWindowVisible());
        Click(dialog, kShowInter);
        EXPECT_TRUE(Control(dialog, kInterName)->IsWindowVisible());
        Click(dialog, kShowFinal);
        EXPECT_FALSE(Control(dialog, kFinalName)->IsWindowVisible());
        static_cast<CComboBox*>(Control(dialog, kBus))->SetCurSel(3);
        static_cast<CComboBox*>(Control(dialog, kInterPosition))->SetCurSel(1);
        Click(dialog, IDOK);
        return IDOK;
    });
    ASSERT_TRUE(plug.ShowSetup(&host.info));
    const CNECSettings& s = plug.GetSettings();
    EXPECT_EQ(s.Carrier0Text, "40k");
    EXPECT_EQ(s.BusIndex, 3);
    EXPECT_EQ(s.InterRowPosition, 4);
    EXPECT_EQ(s.FinalRowPosition, 3);
    EXPECT_EQ(s.ShowFinal, 0);
    EXPECT_EQ(s.ShowIntermediate, 1);
    EXPECT_EQ(s.SampleRate, 1e6f);
}

TEST(NecDialog, GridEditsAddsAndDeletesTypes)
{
    DialogHost host;
    CNECPlug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    ModalDriver modal;
    vyn::testkit::FakeDialogs dialogs;
    modal.Then([](CWnd& window) {
        CNECTypeReport& grid = static_cast<CNECSetupDlg&>(window).Types();
        // Two clicks on the New Type row add two types; Delete on it does nothing.
        for (int i = 0; i < 2; ++i)
            vyn::testkit::SendMouse(grid, WM_LBUTTONDOWN, grid.GetCellRect(grid.GetRowCount() - 1, 0).CenterPoint(),
                                    MK_LBUTTON);
        EXPECT_EQ(grid.GetRowCount(), 3);
        grid.SetFocusedRow(2);
        vyn::testkit::SendKey(grid, VK_DELETE);
        EXPECT_EQ(grid.GetRowCount(), 3);
        // Column 3 of row 0 to 9ms at 1 MHz: LMax 9000, LMin re-read from column 1.
        static_cast<CReportRecordItemText*>(grid.GetRecord(0)->GetItem(1))->SetValue("1ms");
        EXPECT_TRUE(grid.EditItem(0, 3));
        grid.GetInplaceEdit()->SetWindowText("9ms");
        grid.CommitEdit();
        // A bound longer than an hour is refused with a box, and the cell shows the one kept.
        EXPECT_TRUE(grid.EditItem(0, 3));
        grid.GetInplaceEdit()->SetWindowText("7200s");
        grid.CommitEdit();
        EXPECT_EQ(grid.GetRecord(0)->GetItem(3)->GetCaption(), "9ms");
        EXPECT_TRUE(grid.EditItem(1, 0));
        grid.GetInplaceEdit()->SetWindowText("SECOND");
        grid.CommitEdit();
        grid.SetFocusedRow(0);
        vyn::testkit::SendKey(grid, VK_DELETE);
        EXPECT_EQ(grid.GetRowCount(), 2);
        Click(window, IDOK);
        return IDOK;
    });
    ASSERT_TRUE(plug.ShowSetup(&host.info));
    const CNECSettings& s = plug.GetSettings();
    ASSERT_EQ(s.PulseTypes.size(), 1u);
    EXPECT_EQ(s.PulseTypes[0].Name, "SECOND");
    EXPECT_NE(s.TypeTableText.Find("NAME=\"SECOND\""), -1);
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_STREQ(dialogs.Boxes()[0].text, "The time 7200s is longer than an hour.");
}

TEST(NecDialog, ColumnThreeSetsBothLogicOneBounds)
{
    CNECSettings s;
    s.AddType();
    CNECTypeReport grid;
    grid.Create(WS_CHILD, CRect(0, 0, 600, 200), nullptr, kTypes);
    grid.AddColumns(&s, 1e6, kPlugLanguageEnglish);
    static_cast<CReportRecordItemText*>(grid.GetRecord(0)->GetItem(1))->SetValue("1ms");
    static_cast<CReportRecordItemText*>(grid.GetRecord(0)->GetItem(3))->SetValue("9ms");
    grid.ReadRows(0, 3);
    EXPECT_EQ(s.PulseTypes[0].Bounds.Low.Min, 1000);
    EXPECT_EQ(s.PulseTypes[0].Bounds.Low.Max, 9000);
    grid.ReadRows(1, 0);  // the New Type row: nothing
}

TEST(NecDialog, CancelKeepsTheRecordAndOkRefusesABadTolerance)
{
    DialogHost host;
    CNECPlug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    vyn::testkit::FakeDialogs dialogs;
    ModalDriver modal;
    modal.Then([](CWnd& dialog) {
        Click(dialog, kAddType);
        vyn::testkit::SetText(dialog, kCarrier1, "38k");
        Click(dialog, IDCANCEL);
        return IDCANCEL;
    });
    EXPECT_FALSE(plug.ShowSetup(&host.info));
    EXPECT_TRUE(plug.GetSettings().PulseTypes.empty());
    EXPECT_EQ(plug.GetSettings().Carrier1Text, "0");

    modal.Then([](CWnd& dialog) {
        dialog.ShowWindow(SW_SHOW);
        vyn::testkit::SetText(dialog, kErrorRange, "1.5");
        Click(dialog, IDOK);  // refused: the dialog stays
        EXPECT_TRUE(dialog.IsWindowVisible());
        Click(dialog, IDCANCEL);
        return IDCANCEL;
    });
    EXPECT_FALSE(plug.ShowSetup(&host.info));
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_NE(dialogs.Boxes()[0].text.Find("error range 1.5"), -1);
}

TEST(NecDialog, ImportRefusesABadFileAndExportSaysWhyItFailed)
{
    vyn::testkit::TempFolder folder;
    std::ofstream(folder / "bad.nec") << "<NEC><ITEM NAME=\"x\"/></NEC>";
    DialogHost host;
    CNECPlug plug;
    plug.SetLanguage(kPlugLanguageEnglish);
    CString why;
    ASSERT_TRUE(plug.SetSetting("TypeTableText", ReceiverTable(), &why));
    vyn::testkit::FakeDialogs dialogs;
    dialogs.AnswerNextFile((folder / "bad.nec").c_str());
    dialogs.AnswerNextFile((folder / "missing/out.nec").c_str());
    dialogs.AnswerNextFile((folder / "good.nec").c_str());
    ModalDriver modal;
    modal.Then([](CWnd& window) {
        Click(window, kImport);
        EXPECT_EQ(static_cast<CNECSetupDlg&>(window).Types().GetRowCount(), 5);
        Click(window, kExport);
        Click(window, kExport);
        Click(window, IDCANCEL);
        return IDCANCEL;
    });
    plug.ShowSetup(&host.info);
    const auto boxes = dialogs.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.Find("lacks its LMIN"), -1) << boxes[0].text.GetString();
    EXPECT_NE(boxes[1].text.Find("could not be written"), -1) << boxes[1].text.GetString();
    EXPECT_NE(ReadTextFile(folder / "good.nec").find("NAME=\"LEADER\""), std::string::npos);
    EXPECT_EQ(plug.GetSettings().PulseTypes.size(), 4u);
}

TEST(NecDialog, TemplatesFitAndPictures)
{
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
    DialogHost host;
    CNECPlug plug;
    CString why;
    ASSERT_TRUE(plug.SetSetting("TypeTableText", ReceiverTable(), &why));
    ASSERT_TRUE(plug.SetSetting("SampleRate", "1000000", &why));
    plug.GetSettings().ShowIntermediate = 1;
    SaveSetupPictures(plug, &host.info, "NEC");
}

TEST(NecPlug, Identity)
{
    CNECPlug plug;
    char text[kPlugTextSize] = {};
    plug.SetLanguage(kPlugLanguageChinese);
    plug.GetName(text);
    EXPECT_STREQ(text, "红外NEC编码分析");
    plug.SetLanguage(kPlugLanguageEnglish);
    plug.GetName(text);
    EXPECT_STREQ(text, "Infrared NEC Code Analysis");
    plug.GetVersion(text);
    EXPECT_STREQ(text, "1.5");
    plug.GetId(text);
    EXPECT_STREQ(text, "NEC");
    EXPECT_EQ(plug.ShowTrigger(nullptr, nullptr), nullptr);
}

}  // namespace
