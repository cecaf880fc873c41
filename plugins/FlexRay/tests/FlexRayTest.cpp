// The FlexRay plug-in: its decoder on generated frames and hand-made symbols, its rows, drawing,
// trigger program, record and dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "FlexRayPlug.h"
#include "KitChecks.h"
#include "PlugCapture.h"
#include "SignalGenerators.h"
#include "SignalSynth.h"
#include "framework/ItemDrawing.h"
#include "platform/testkit/UiTestKit.h"

using namespace flexray_ids;
using vyn::testkit::Click;
using vyn::testkit::ModalDriver;

namespace {

constexpr float kSampleRate = 100e6f;  // 10 samples a bit at 10 Mbit/s
constexpr LONGLONG kBit = 10;

CComboBox* Combo(CWnd& dialog, UINT id) { return static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, id)); }

struct PlugRun {
    std::unique_ptr<PlugCapture> capture;
    CFlexRayPlug plug;
    PlugRowList rows{};
    BOOL analyzed = FALSE;
};

std::unique_ptr<PlugRun> Analyze(std::unique_ptr<CEdgeCapture> capture, int channels, float rate = kSampleRate)
{
    auto run = std::make_unique<PlugRun>();
    run->capture = std::make_unique<PlugCapture>(std::move(capture), channels, rate);
    run->analyzed = run->plug.Analyze(&run->capture->info, &run->rows, &run->capture->edges->Source());
    return run;
}

std::unique_ptr<PlugRun> Generate(const std::string& value,
                                  std::vector<std::pair<std::string, std::string>> options = {})
{
    GeneratorArguments arguments;
    for (const auto& [name, text] : options)
        arguments.Set(name, text);
    arguments.SetSampleRate(kSampleRate);
    GeneratedSignal signal;
    std::string why;
    EXPECT_TRUE(FindSignalGenerator("flexray")->make(value, arguments, &signal, &why)) << why;
    return Analyze(std::move(signal.capture), signal.channels);
}

std::vector<int> Values(const ResultTimeline& items, int type)
{
    std::vector<int> values;
    for (const ResultItem& item : items)
        if (item.type == type) values.push_back(item.value);
    return values;
}

size_t Count(const ResultTimeline& items, int type) { return Values(items, type).size(); }

TEST(FlexRayDecode, FramesGiveTheirHeaderPayloadAndTrailer)
{
    auto run = Generate("0x123:0x11,0x22,0x33;0x7FF", {{"fr-cycle", "21"}});
    ASSERT_TRUE(run->analyzed);
    const CFlexRayDecoder& d = run->plug.Decoder();
    EXPECT_EQ(d.Timing().bit, kBit);  // 10 Mbit/s detected from the shortest run
    EXPECT_EQ(Values(d.frames, kFrId), (std::vector<int>{0x123, 0x7FF}));
    EXPECT_EQ(Values(d.frames, kFrPl), (std::vector<int>{2, 0}));
    EXPECT_EQ(Values(d.frames, kFrCc), (std::vector<int>{21, 21}));
    EXPECT_EQ(Values(d.frames, kFrNf), (std::vector<int>{0x20, 0x20}));
    // Payload length 2 words: four bytes, the last one padding; the second frame has none.
    EXPECT_EQ(Values(d.frames, kFrDataL), (std::vector<int>{0x11, 0x22, 0x33, 0x00}));
    EXPECT_EQ(Count(d.frames, kFrCrcT), 2u);
    EXPECT_EQ(Count(d.bits, kFrTss), 2u);
    EXPECT_EQ(Count(d.bits, kFrBss), 5u + 4 + 3 + 5 + 3);
    EXPECT_EQ(Count(d.bits, kFrFes), 2u);
    EXPECT_EQ(Count(d.bits, kFrDts), 0u);  // the FES ends where TxEN rises

    // Header items are placed from the FSS by whole bits: RB two bits after the FSS's end.
    std::optional<ResultItem> fss;
    for (const ResultItem& item : d.bits)
        if (item.type == kFrFss && !fss) fss = item;
    ASSERT_TRUE(fss.has_value());
    for (const ResultItem& item : d.frames)
        if (item.type == kFrRb) {
            EXPECT_EQ(item.start, fss->end + 2 * kBit);
            break;
        }
}

TEST(FlexRayDecode, DynamicFramesEndWithATrailingSequence)
{
    auto run = Generate("0x10:0xAB,0xCD", {{"fr-dynamic", ""}});
    const CFlexRayDecoder& d = run->plug.Decoder();
    ASSERT_EQ(Count(d.bits, kFrDts), 1u);
    EXPECT_EQ(Values(d.frames, kFrDataL), (std::vector<int>{0xAB, 0xCD}));
    for (const ResultItem& item : d.bits)
        if (item.type == kFrDts) {
            EXPECT_EQ(item.end - item.start, 4 * kBit);  // 3 low, then a bit after the rise
        }
}

TEST(FlexRayDecode, TssBoundsAreStrict)
{
    // At 10 Mbit/s a TSS must last more than 6 and less than 15 bits.
    for (const auto& [bits, frames] : {std::pair<int, size_t>{6, 0}, {7, 1}, {14, 1}, {15, 0}}) {
        auto run = Generate("0x05", {{"fr-tss", std::to_string(bits)}});
        EXPECT_EQ(Count(run->plug.Decoder().frames, kFrId), frames) << bits << " bits";
    }
}

// A capture by hand: channel 0 the data line, channel 1 TxEN, both idle high; the events toggle
// the given channel at the positions.
std::unique_ptr<CEdgeCapture> Lines(const std::vector<LONGLONG>& dataToggles, const std::vector<LONGLONG>& txenToggles,
                                    LONGLONG end)
{
    CSignalBuilder signal(2);
    signal.Set(0, 0, true);
    signal.Set(1, 0, true);
    AddEdges(signal, 0, dataToggles);
    AddEdges(signal, 1, txenToggles);
    return signal.Build(end);
}

// A frame whose transmission ends inside its payload (TxEN rises, the data line idles high) shows
// the bytes it sent and ends there; the frames after it are read once each, with their own bytes,
// and both timelines stay in order.
TEST(FlexRayDecode, FrameCutShortEndsWithItsTransmission)
{
    GeneratorArguments arguments;
    arguments.Set("fr-cycle", "10");
    arguments.SetSampleRate(kSampleRate);
    GeneratedSignal signal;
    std::string why;
    ASSERT_TRUE(FindSignalGenerator("flexray")->make("0x001:0,1,2,3,4,5,6,7,8,9,10,11;0x002:0x55,0xAA;0x003:1,2",
                                                     arguments, &signal, &why))
        << why;
    // The first frame's TxEN rise is moved to the cut, in the middle of its payload.
    ISampleSource& source = signal.capture->Source();
    const LONGLONG end = source.GetEnd();
    std::vector<LONGLONG> toggles[2];
    ChannelMask before = source.GetSample(0);
    for (LONGLONG at = 1; at < end; ++at) {
        const ChannelMask now = source.GetSample(at);
        for (int c = 0; c < 2; ++c)
            if (now.test(static_cast<size_t>(c)) != before.test(static_cast<size_t>(c))) toggles[c].push_back(at);
        before = now;
    }
    const LONGLONG firstRise = toggles[1][1];
    const LONGLONG cut = toggles[1][0] + 110 * kBit;  // after the header and four payload bytes
    auto cutAway = [&](std::vector<LONGLONG>& changes) {
        std::vector<LONGLONG> kept;
        for (const LONGLONG at : changes)
            if (at < cut || at > firstRise) kept.push_back(at);
        if (kept.size() % 2 != changes.size() % 2) kept.insert(std::upper_bound(kept.begin(), kept.end(), cut), cut);
        changes = kept;
    };
    cutAway(toggles[0]);
    cutAway(toggles[1]);
    auto run = Analyze(Lines(toggles[0], toggles[1], end), 2);
    const CFlexRayDecoder& d = run->plug.Decoder();
    EXPECT_EQ(Values(d.frames, kFrId), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Values(d.frames, kFrDataL), (std::vector<int>{0, 1, 2, 3, 0x55, 0xAA, 1, 2}));
    EXPECT_EQ(Count(d.frames, kFrCrcT), 2u);
    for (const ResultTimeline* items : {&d.bits, &d.frames})
        for (size_t i = 1; i < items->Size(); ++i)
            ASSERT_LE((*items)[i - 1].end, (*items)[i].start) << "item " << i;
}

TEST(FlexRayDecode, StretchesThatAreNoFrame)
{
    // The data line falls one sample after TxEN: a gap up to its fall, nothing else.
    auto late = Analyze(Lines({1001, 1100}, {1000, 1200}, 3000), 2);
    EXPECT_EQ(late->plug.Decoder().bits.Size(), 2u);  // the gap and the final gap
    EXPECT_EQ(late->plug.Decoder().bits[0].end, 1001);

    // The data line stays low 2 samples past TxEN's rise: one gap for the whole stretch.
    auto low = Analyze(Lines({1000, 1202}, {1000, 1200}, 3000), 2);
    const ResultTimeline& bits = low->plug.Decoder().bits;
    ASSERT_EQ(bits.Size(), 3u);
    EXPECT_EQ(bits[1].start, 1000);
    EXPECT_EQ(bits[1].end, 1202);
    for (const ResultItem& item : bits)
        EXPECT_EQ(item.type, kIdleItemType);

    // A TxEN low stretch in progress at position 0 is passed over.
    CSignalBuilder signal(2);
    signal.Set(0, 0, false);
    signal.Set(1, 0, false);
    signal.Set(0, 100, true);
    signal.Set(1, 102, true);
    auto atStart = Analyze(signal.Build(2000), 2);
    EXPECT_EQ(Count(atStart->plug.Decoder().bits, kFrTss), 0u);
}

TEST(FlexRayDecode, CasAndWakeupSymbols)
{
    // 10 Mbit/s, forced (a symbol alone has too few edges to detect the rate from).
    auto symbols = [](std::vector<LONGLONG> data, std::vector<LONGLONG> txen, LONGLONG end) {
        auto run = std::make_unique<PlugRun>();
        CString why;
        EXPECT_TRUE(run->plug.SetSetting("rate", "10M", &why));
        run->capture = std::make_unique<PlugCapture>(Lines(data, txen, end), 2, kSampleRate);
        run->analyzed = run->plug.Analyze(&run->capture->info, &run->rows, &run->capture->edges->Source());
        return run;
    };
    // CAS/MTS: both low for more than 29 and less than 99 bits, both rise together; the data line
    // then falls on its own.
    for (const auto& [bits, found] : {std::pair<LONGLONG, size_t>{29, 0}, {30, 1}, {98, 1}, {99, 0}}) {
        const LONGLONG rise = 1000 + bits * kBit;
        auto run = symbols({1000, rise, rise + 500, rise + 520}, {1000, rise}, rise + 2000);
        EXPECT_EQ(Count(run->plug.Decoder().bits, kFrCasMts), found) << bits << " bits";
    }
    // Wake-up: two low phases of 50 bits with an idle of 60 bits between, the third fall within
    // 301 bits of the first. The idle is a minimum and the window a maximum.
    const struct {
        LONGLONG idle;
        bool found;
    } cases[] = {{60, true}, {58, false}, {100, true}, {200, false}};
    for (const auto& c : cases) {
        std::vector<LONGLONG> toggles;
        LONGLONG at = 1000;
        for (int phase = 0; phase < 3; ++phase) {
            toggles.push_back(at);
            toggles.push_back(at + 50 * kBit);
            at += (50 + c.idle) * kBit;
        }
        auto run = symbols(toggles, toggles, at + 1000);
        bool first = false;  // a symbol from the first fall (the last phases may pair up on their own)
        for (const ResultItem& item : run->plug.Decoder().bits)
            first |= item.type == kFrWus && item.start == 1000;
        EXPECT_EQ(first, c.found) << c.idle << " bits idle";
    }
}

TEST(FlexRayDecode, RateDetection)
{
    CSignalBuilder quiet(2);
    quiet.Set(0, 0, true);
    quiet.Set(1, 0, true);
    PlugCapture capture(quiet.Build(1000), 2, kSampleRate);
    CBusReader data;
    data.busIndex = 0;
    ASSERT_TRUE(data.LoadBus(DecodeContext::From(&capture.info, &capture.edges->Source())));
    EXPECT_EQ(DetectFlexRayRate(data, kSampleRate, 1000), kFlexRay2M5);  // no changes at all

    EXPECT_EQ(FlexRayTimingFor(kFlexRay10M, 100e6f).bit, 10);
    EXPECT_EQ(FlexRayTimingFor(kFlexRay5M, 100e6f).bit, 20);
    EXPECT_EQ(FlexRayTimingFor(kFlexRay2M5, 100e6f).tssMax, 5 * 40);
    EXPECT_EQ(FlexRayTimingFor(kFlexRay10M, 5e6f).bit, 0);
}

TEST(FlexRayPlug, RowsRefusalsAndDrawing)
{
    auto run = Generate("0x42:0x01,0x02");
    ASSERT_EQ(run->rows.Count, 2);
    EXPECT_EQ(run->rows.Rows[0].Position, 2);
    EXPECT_EQ(run->rows.Rows[1].Position, 2);
    EXPECT_STREQ(run->rows.Rows[0].Name, "DATA");
    EXPECT_STREQ(run->rows.Rows[1].Name, "FRAME");
    EXPECT_EQ(run->plug.GetSettings().bitRowKey, 2);
    EXPECT_EQ(run->plug.GetSettings().frameRowKey, 3);

    CDrawRecorder recorder;
    run->plug.SetDrawRecorder(&recorder);
    EXPECT_EQ(run->plug.Draw(nullptr, 1000, 40, 0, 0, 0, 9), 0);  // fewer than 10 samples
    EXPECT_TRUE(recorder.records.empty());
    // One pixel a sample: a 100-sample TSS is a labelled hexagon; a BSS of 20 pixels has room for
    // its outline but not for a label wider than 8 pixels.
    EXPECT_EQ(run->plug.Draw(nullptr, 1000, 40, 0, 0, 400, 1400), 1);
    bool tssLabel = false, bssLabel = false;
    for (const DrawRecord& r : recorder.records) {
        if (r.kind == DrawRecord::kText && r.text == "TSS") tssLabel = true;
        if (r.kind == DrawRecord::kText && r.text == "BSS") bssLabel = true;
    }
    EXPECT_TRUE(tssLabel);
    EXPECT_FALSE(bssLabel);
    recorder.records.clear();
    // Zoomed out, a zero-width item is still a (filled) diamond.
    EXPECT_EQ(run->plug.Draw(nullptr, 10, 40, 0, 1, 0, 100000), 1);
    size_t diamonds = 0;
    for (const DrawRecord& r : recorder.records)
        if (r.kind == DrawRecord::kFill && r.points.size() == 5) ++diamonds;
    EXPECT_GT(diamonds, 0u);
    EXPECT_EQ(run->plug.Draw(nullptr, 10, 40, 0, 2, 0, 100000), 0);  // no such row
    run->plug.SetDrawRecorder(nullptr);

    // Refused with the reason: a bit below one sample, a line above channel 31.
    GeneratedSignal slow;
    std::string why;
    GeneratorArguments fast;
    fast.SetSampleRate(kSampleRate);
    ASSERT_TRUE(FindSignalGenerator("flexray")->make("0x01", fast, &slow, &why));
    auto refused = Analyze(std::move(slow.capture), 2, 1e6f);
    EXPECT_FALSE(refused->analyzed);
    EXPECT_EQ(refused->rows.Count, 0);
    EXPECT_NE(refused->plug.Refusal().Find("less than one sample"), -1);

    CSignalBuilder wide(2);
    PlugCapture capture(wide.Build(100), 2, kSampleRate);
    capture.buses[1].Mask = ChannelMask();
    capture.buses[1].Mask.Words[1] = 1;  // channel 32
    CFlexRayPlug plug;
    PlugRowList rows{};
    EXPECT_FALSE(plug.Analyze(&capture.info, &rows, &capture.edges->Source()));
    EXPECT_NE(plug.Refusal().Find("channels 0 to 31"), -1);
}

TEST(FlexRayPlug, TriggerProgramNamesTheTxenBus)
{
    CFlexRayPlug plug;
    char buffer[kPlugTriggerTextBytes] = {};
    buffer[0] = static_cast<char>(kPlugTriggerTextRequest);
    EXPECT_EQ(plug.GetTrigger(buffer), 0);  // no capture seen: the TxEN channel is unknown

    CSignalBuilder signal(4);
    PlugCapture capture(signal.Build(100), 4, kSampleRate);
    PlugRowList rows{};
    plug.Analyze(&capture.info, &rows, &capture.edges->Source());
    char records[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(plug.GetTrigger(records), 0);
    EXPECT_EQ(records[7], 7);
    ASSERT_EQ(plug.GetTrigger(buffer), 1);
    EXPECT_STREQ(buffer, "bus  TxEN = 0x02;data Edge = low;Step0: if(TxEN goes Edge){goto trigger;}");
    EXPECT_EQ(std::strlen(buffer), 73u);
}

std::vector<BYTE> Stored(CFlexRayPlug& plug)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        plug.Serialize(&ar);
    }
    std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

BOOL Load(CFlexRayPlug& plug, std::vector<BYTE> bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    return plug.Serialize(&ar);
}

TEST(FlexRaySettings, RecordOfOneHundredBytes)
{
    CFlexRayPlug written;
    CString why;
    ASSERT_TRUE(written.SetSetting("txenBus", "7", &why));
    ASSERT_TRUE(written.SetSetting("rate", "5M", &why));
    ASSERT_TRUE(written.SetSetting("colourWUS", "0x123456", &why));
    const std::vector<BYTE> bytes = Stored(written);
    ASSERT_EQ(bytes.size(), 100u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("\x03"
                                                                         "1.0"));
    EXPECT_EQ(bytes[4], 0xFF);  // the TSS colour 0x0000FF, little-endian
    EXPECT_EQ(bytes[4 + 18 * 4], 0x56);
    EXPECT_EQ(bytes[4 + 19 * 4 + 4], 7);  // the TxEN bus after the data bus
    EXPECT_EQ(bytes[99 - 3], kFlexRay5M);

    CFlexRayPlug read;
    ASSERT_TRUE(Load(read, bytes));
    EXPECT_EQ(read.GetSettings().txenBus, 7);
    EXPECT_EQ(read.GetSettings().rate, kFlexRay5M);
    EXPECT_EQ(read.GetSettings().colours[kColourWus], 0x123456);

    // Another version text, a cut-off record and a rate outside 0..3 leave the record as it was.
    std::vector<BYTE> other = bytes;
    other[3] = '1';
    std::vector<BYTE> cut(bytes.begin(), bytes.end() - 2);
    std::vector<BYTE> badRate = bytes;
    badRate[96] = 4;
    for (const auto& damaged : {other, cut, badRate}) {
        CFlexRayPlug target;
        EXPECT_FALSE(Load(target, damaged));
        EXPECT_EQ(target.GetSettings().txenBus, 1);
    }
}

TEST(FlexRayDialogs, OpensOnTheRecordAndKeepsItOnCancel)
{
    CSignalBuilder signal(3);
    PlugCapture capture(signal.Build(10), 3, kSampleRate);
    for (int language : {kPlugLanguageEnglish, kPlugLanguageChinese}) {
        CFlexRayPlug plug;
        plug.SetLanguage(language);
        ModalDriver modal;
        CString caption;
        int shownTxen = -1, shownRate = -1;
        modal.Then([&](CWnd& dialog) {
            dialog.GetWindowText(caption);
            shownTxen = Combo(dialog, kTxenBus)->GetCurSel();
            shownRate = dialog.GetCheckedRadioButton(static_cast<int>(kRate), static_cast<int>(kRate + 3)) -
                        static_cast<int>(kRate);
            Combo(dialog, kDataBus)->SetCurSel(2);
            Click(dialog, kRate + kFlexRay2M5);
            Click(dialog, kRemoveGlitch);
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&capture.info));
        EXPECT_STREQ(caption, language == kPlugLanguageChinese ? "FlexRay插件设置" : "FlexRay Plugin");
        EXPECT_EQ(shownTxen, 1);
        EXPECT_EQ(shownRate, kFlexRayDetect);
        EXPECT_EQ(plug.GetSettings().dataBus, 2);
        EXPECT_EQ(plug.GetSettings().rate, kFlexRay2M5);

        bool glitchTicked = true;
        modal.Then([&](CWnd& dialog) {
            glitchTicked = static_cast<CButton*>(vyn::testkit::FindControl(dialog, kRemoveGlitch))->GetCheck() != 0;
            Click(dialog, kRate + kFlexRayDetect);
            Click(dialog, IDCANCEL);
            return IDCANCEL;
        });
        EXPECT_FALSE(plug.ShowSetup(&capture.info));
        EXPECT_FALSE(glitchTicked);
        EXPECT_EQ(plug.GetSettings().rate, kFlexRay2M5);
    }
}

TEST(FlexRayDialogs, TemplatesFitTheScreenWithoutOverlaps)
{
    CFlexRayPlug plug;
    ExpectTemplatesFit(AfxGetInstanceHandle(), {kSetupDialog, kEnglishSetupDialog});
}

TEST(FlexRayDialogs, Pictures)
{
    CSignalBuilder signal(2);
    PlugCapture capture(signal.Build(10), 2, kSampleRate);
    CFlexRayPlug plug;
    SaveSetupPictures(plug, &capture.info, "FlexRay");
}

TEST(FlexRayDialogs, IdentityTexts)
{
    CFlexRayPlug plug;
    char text[kPlugTextSize];
    plug.GetName(text);
    EXPECT_STREQ(text, "FlexRay协议分析");
    plug.SetLanguage(kPlugLanguageEnglish);
    plug.GetName(text);
    EXPECT_STREQ(text, "FlexRay Protocol Analyzer");
    plug.GetDescription(text);
    EXPECT_STREQ(text, "Plugin that analyze the basic function of the FlexRay Protocol");
    plug.GetVersion(text);
    EXPECT_STREQ(text, "1.0");
    plug.GetId(text);
    EXPECT_STREQ(text, "FLEXRAY");
}

}  // namespace
