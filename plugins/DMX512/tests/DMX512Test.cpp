// The DMX512 plug-in: its decoder on generated packets and hand-made runs, its record and its dialog.
#include <gtest/gtest.h>

#include "DMX512Plug.h"
#include "KitChecks.h"
#include "PlugCapture.h"
#include "SignalGenerators.h"
#include "SignalSynth.h"
#include "platform/testkit/UiTestKit.h"

using namespace dmx512_ids;
using vyn::testkit::Click;
using vyn::testkit::ModalDriver;

namespace {

CComboBox* Combo(CWnd& dialog, UINT id) { return static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, id)); }

struct Run {
    std::unique_ptr<PlugCapture> capture;
    CDmx512Plug plug;
    PlugRowList rows{};
    BOOL analyzed = FALSE;
};

std::unique_ptr<Run> Analyze(std::unique_ptr<CEdgeCapture> capture, float rate,
                             std::vector<std::pair<std::string, std::string>> settings)
{
    auto run = std::make_unique<Run>();
    CString why;
    for (const auto& [field, text] : settings)
        EXPECT_TRUE(run->plug.SetSetting(field.c_str(), text.c_str(), &why)) << field;
    run->capture = std::make_unique<PlugCapture>(std::move(capture), 1, rate);
    run->analyzed = run->capture->Analyze(run->plug, run->rows);
    return run;
}

std::unique_ptr<Run> Generate(const std::string& value, std::vector<std::pair<std::string, std::string>> options = {},
                              float rate = 1e6f)
{
    GeneratorArguments arguments;
    for (const auto& [name, text] : options)
        arguments.Set(name, text);
    arguments.SetSampleRate(rate);
    GeneratedSignal signal;
    std::string why;
    EXPECT_TRUE(FindSignalGenerator("dmx512")->make(value, arguments, &signal, &why)) << why;
    return Analyze(std::move(signal.capture), rate, signal.settings);
}

// "type:value" of every item that is not an idle filler, in timeline order.
std::vector<std::string> Items(const CDmx512Decoder& d)
{
    std::vector<std::string> out;
    for (const ResultItem& item : d.items)
        if (item.type != kIdleItemType) out.push_back(std::to_string(item.type) + ":" + std::to_string(item.value));
    return out;
}

TEST(DMX512Decode, PacketWithStartCodeAndSlots)
{
    const std::vector<std::string> expected{"6:0", "4:0",  "5:0", "7:0", "1:0", "2:0",   "3:0", "8:0",
                                            "1:0", "2:16", "3:0", "8:0", "1:0", "2:255", "3:0"};
    for (bool inverted : {false, true}) {
        auto run =
            Generate("0x00,0x10,0xFF", inverted ? std::vector<std::pair<std::string, std::string>>{{"dmx-invert", ""}}
                                                : std::vector<std::pair<std::string, std::string>>{});
        ASSERT_TRUE(run->analyzed);
        EXPECT_EQ(Items(run->plug.Decoder()), expected) << (inverted ? "DATA-" : "DATA+");
    }
    // Spans: BREAK 25 bits of 4 samples after 20 idle bits, MAB 3 bits, then 11-bit slots.
    auto run = Generate("0x00,0x10");
    const ResultTimeline& t = run->plug.Decoder().items;
    std::vector<ResultItem> items(t.begin(), t.end());
    items.erase(std::remove_if(items.begin(), items.end(), [](const ResultItem& i) { return i.type == 0; }),
                items.end());
    ASSERT_GE(items.size(), 7u);
    EXPECT_EQ(items[1].start, 80);  // BREAK
    EXPECT_EQ(items[1].end, 180);
    EXPECT_EQ(items[2].end, 192);    // MAB
    EXPECT_EQ(items[3].start, 192);  // start frame
    EXPECT_EQ(items[3].end, 236);
    EXPECT_EQ(items[5].start, 196);  // DATA
    EXPECT_EQ(items[5].end, 228);
}

TEST(DMX512Decode, BadStopBitDropsTheSlotUntilTheNextLongRun)
{
    // The second slot's stop bit is 0: it and the slots after it up to the next long run go. With
    // one idle bit between the packets, that run is the second BREAK itself.
    auto run = Generate("0x00,0x10!,0x20,0x30;0x00,0x40", {{"dmx-idle", "1"}});
    const auto items = Items(run->plug.Decoder());
    std::vector<std::string> data;
    for (const std::string& item : items)
        if (item.rfind("2:", 0) == 0) data.push_back(item);
    EXPECT_EQ(data, (std::vector<std::string>{"2:0", "2:0", "2:64"}));
    // The search stops at the second BREAK's start; the slot read after it takes that run afresh
    // and finds the BREAK.
    EXPECT_EQ(std::count(items.begin(), items.end(), "4:0"), 2);
    // A long mark between the slots lets the decoder find its footing again before 0x30.
    auto gap = Generate("0x00,0x10!,0x20,0x30", {{"dmx-gap", "12"}});
    data.clear();
    for (const std::string& item : Items(gap->plug.Decoder()))
        if (item.rfind("2:", 0) == 0) data.push_back(item);
    EXPECT_EQ(data, (std::vector<std::string>{"2:0", "2:32", "2:48"}));
}

TEST(DMX512Decode, SlotsFollowEveryMarkGapAtEveryBitTime)
{
    // Slots whose stop bits run on into marks of 0 to 5 bits, at bit times that do and do not
    // divide the runs evenly, on either line: each slot's start bit is found where the stop
    // bits' run ends, all-0 and all-1 data bytes included. Each slot's start bit, data and stop
    // bits span 1, 8 and 2 bits, one slot and gap after the slot before.
    const std::vector<int> values{0, 255, 0, 128, 1, 85};
    for (const int gap : {0, 1, 2, 5})
        for (const int bit : {4, 7})
            for (const bool inverted : {false, true}) {
                std::vector<std::pair<std::string, std::string>> options{{"dmx-gap", std::to_string(gap)},
                                                                         {"dmx-bit", std::to_string(bit)}};
                if (inverted) options.push_back({"dmx-invert", ""});
                auto run = Generate("0x00,0xFF,0x00,0x80,0x01,0x55", options, static_cast<float>(bit) * 250000);
                std::vector<ResultItem> fields;  // start bit, data, stop bits of every slot
                for (const ResultItem& item : run->plug.Decoder().items)
                    if (item.type >= kDmxBeginItem && item.type <= kDmxEndItem) fields.push_back(item);
                const std::string where = "gap " + std::to_string(gap) + ", " + std::to_string(bit) + " samples a bit" +
                                          (inverted ? ", inverted" : "");
                ASSERT_EQ(fields.size(), 3 * values.size()) << where;
                for (size_t k = 0; k < values.size(); ++k) {
                    const ResultItem* slot = &fields[3 * k];
                    EXPECT_EQ(slot[1].value, values[k]) << where << ", slot " << k;
                    EXPECT_EQ(slot[0].start - fields[0].start, static_cast<LONGLONG>(k) * (11 + gap) * bit)
                        << where << ", slot " << k;
                    const LONGLONG spans[] = {slot[0].end - slot[0].start, slot[1].end - slot[1].start,
                                              slot[2].end - slot[2].start};
                    EXPECT_EQ(std::vector<LONGLONG>(std::begin(spans), std::end(spans)),
                              (std::vector<LONGLONG>{bit, 8 * bit, 2 * bit}))
                        << where << ", slot " << k;
                }
            }
}

TEST(DMX512Decode, ASlotWithABadStopBitAnywhereInALongPacketGoesAlone)
{
    // Slots are read in one loop over the changes the reader holds, and run by run where a slot
    // reaches past them or goes wrong: a bad stop bit at every place in a packet long enough to
    // cross the reader's reads many times must drop that slot alone (the mark of 12 bits after
    // it is the long run the decoder finds its footing on), at bit times that do and do not
    // divide the runs evenly, on either line.
    constexpr int kSlots = 40;
    for (const int bit : {4, 7})
        for (const bool inverted : {false, true})
            for (int bad = 0; bad < kSlots; bad += 3) {
                std::string packet;
                std::vector<std::string> expected;
                for (int k = 0; k < kSlots; ++k) {
                    const int value = (k * 37 + 11) & 0xFF;
                    packet += (k > 0 ? "," : "") + std::to_string(value) + (k == bad ? "!" : "");
                    if (k != bad) expected.push_back("2:" + std::to_string(value));
                }
                std::vector<std::pair<std::string, std::string>> options{{"dmx-gap", "12"},
                                                                         {"dmx-bit", std::to_string(bit)}};
                if (inverted) options.push_back({"dmx-invert", ""});
                auto run = Generate(packet, options, static_cast<float>(bit) * 250000);
                std::vector<std::string> data;
                for (const std::string& item : Items(run->plug.Decoder()))
                    if (item.rfind("2:", 0) == 0) data.push_back(item);
                EXPECT_EQ(data, expected)
                    << "bad slot " << bad << ", " << bit << " samples a bit" << (inverted ? ", inverted" : "");
            }
}

TEST(DMX512Decode, SlotsOfTheMostChangesReadWholeAcrossTheReadersReads)
{
    // A slot of 0x55 has every bit its own run: ten changes from its start bit's fall to the one
    // that ends its stop bits, the most a slot takes. A long packet of them crosses the reader's
    // reads of changes at many places in a slot (start codes of other lengths shift them): each
    // slot must read whole, from no change beyond those held.
    constexpr int kSlots = 300;
    for (const char* startCode : {"0x00", "0x55", "0x01", "0x0F"})
        for (const int bit : {4, 7}) {
            std::string packet = startCode;
            for (int k = 0; k < kSlots; ++k)
                packet += ",0x55";
            auto run = Generate(packet, {{"dmx-bit", std::to_string(bit)}}, static_cast<float>(bit) * 250000);
            const auto items = Items(run->plug.Decoder());
            EXPECT_EQ(std::count(items.begin(), items.end(), "2:85"), kSlots + (startCode == std::string("0x55")))
                << "start code " << startCode << ", " << bit << " samples a bit";
        }
}

TEST(DMX512Decode, ASlotWhoseStopBitsAreNotOneHighRunGoesAlone)
{
    // A slot ends in one high run over both stop bits: a low first or second stop bit, a low run
    // from the start bit into the stop bits, or a run shorter than half a bit among the data
    // drops that slot alone (the mark of 12 bits behind it is where the decoder finds its footing
    // again), at bit times that do and do not divide the runs evenly, on either line. The slot
    // follows a run of good ones, at several places across the reader's reads of changes, so
    // that it is read at once from the changes held as well as run by run. Its bits start bit
    // first; '-' is a data bit high but for the sample in its middle.
    const struct {
        const char* bits;
        int value;  // -1: the slot is dropped
    } cases[] = {
        {"00110101011", 0x56}, {"00000000011", 0x00}, {"01111111111", 0xFF}, {"00110101101", -1},
        {"00110101110", -1},   {"00000000001", -1},   {"0011-010011", -1},
    };
    const std::string good = "00101101011";  // 0x5A
    for (const auto& c : cases)
        for (const LONGLONG bit : {4, 7})
            for (const bool inverted : {false, true})
                for (int before = 20; before < 28; ++before) {
                    std::string bits = std::string(20, '1');
                    for (int k = 0; k < before; ++k)
                        bits += good;
                    bits += c.bits + std::string(12, '1') + good + std::string(20, '1');
                    std::vector<bool> samples;
                    for (const char b : bits)
                        for (LONGLONG k = 0; k < bit; ++k)
                            samples.push_back((b == '1' || (b == '-' && k != bit / 2)) != inverted);
                    CSignalBuilder signal(1);
                    signal.Set(0, 0, samples.front());
                    const LONGLONG end = AddLineBits(signal, 0, samples, 1, 0);
                    auto run = Analyze(signal.Build(end), static_cast<float>(bit) * 250000,
                                       {{"polarity", inverted ? "data-" : "data+"}});
                    std::vector<std::string> expected(static_cast<size_t>(before), "2:90");
                    if (c.value >= 0) expected.push_back("2:" + std::to_string(c.value));
                    expected.push_back("2:90");
                    std::vector<std::string> data;
                    for (const std::string& item : Items(run->plug.Decoder()))
                        if (item.rfind("2:", 0) == 0) data.push_back(item);
                    EXPECT_EQ(data, expected) << c.bits << " after " << before << " slots, " << bit << " samples a bit"
                                              << (inverted ? ", inverted" : "");
                }
}

TEST(DMX512Decode, SlotsUpToTheCaptureEndWhereverItCutsThem)
{
    // Slots one after another, read many at once from the changes held, with the capture ending
    // at every sample of three slots after many: each slot whose stop bits still measure two bits
    // up to the end is shown, no later one, and the slots before are all there. Slots back to
    // back and with a mark between them, at bit times that do and do not divide the runs evenly.
    constexpr int kBefore = 50;  // slots before the three the end cuts
    constexpr int kSlots = kBefore + 3;
    constexpr int kIdleBits = 20;
    const auto valueOf = [](int k) { return (k * 37 + 11) & 0xFF; };
    for (const int gap : {0, 1})
        for (const LONGLONG bit : {4, 7}) {
            std::vector<bool> levels(kIdleBits, true);
            for (int k = 0; k < kSlots; ++k) {
                levels.push_back(false);
                for (int b = 0; b < 8; ++b)
                    levels.push_back(((valueOf(k) >> b) & 1) != 0);
                levels.insert(levels.end(), 2 + static_cast<size_t>(gap), true);
            }
            const LONGLONG slotSamples = (11 + gap) * bit;
            const LONGLONG firstCut = (kIdleBits + kBefore * (11 + gap)) * bit;
            for (LONGLONG cut = firstCut; cut < firstCut + 3 * slotSamples; ++cut) {
                CSignalBuilder signal(1);
                signal.Set(0, 0, true);
                AddLineBits(signal, 0, levels, bit, 0);
                auto run = Analyze(signal.Build(cut), static_cast<float>(bit) * 250000, {});
                // Slot k's stop bits end 11 bits after its start; half a bit less still rounds to
                // both.
                std::vector<std::string> expected;
                for (int k = 0; k < kSlots; ++k)
                    if ((kIdleBits + k * (11 + gap) + 11) * bit - bit / 2 <= cut)
                        expected.push_back("2:" + std::to_string(valueOf(k)));
                std::vector<std::string> data;
                for (const std::string& item : Items(run->plug.Decoder()))
                    if (item.rfind("2:", 0) == 0) data.push_back(item);
                ASSERT_EQ(data, expected) << "cut at " << cut << ", gap " << gap << ", " << bit << " samples a bit";
            }
        }
}

// A capture by hand: the line high, then low for `low` samples, then high.
std::unique_ptr<CEdgeCapture> LowRun(LONGLONG low)
{
    CSignalBuilder signal(1);
    signal.Set(0, 0, true);
    signal.Set(0, 1000, false);
    signal.Set(0, 1000 + low, true);
    return signal.Build(1000 + low + 2000);
}

TEST(DMX512Decode, BreakAndBitThresholds)
{
    // 10 MHz: 40 samples a bit. A BREAK needs 23 bits (900 samples); a MAB half a bit (20).
    const struct {
        LONGLONG low;
        float rate;
        bool isBreak;
    } cases[] = {{900, 10e6f, true}, {899, 10e6f, false}, {90, 1e6f, true}, {88, 1e6f, false}};
    for (const auto& c : cases) {
        auto run = Analyze(LowRun(c.low), c.rate, {});
        const auto items = Items(run->plug.Decoder());
        EXPECT_EQ(std::count(items.begin(), items.end(), "4:0"), c.isBreak ? 1 : 0) << c.low << " at " << c.rate;
    }
    // A MAB of 19 samples at 10 MHz counts as no bit: no BREAK is shown; one of 20 is.
    for (const auto& [mab, shown] : {std::pair<LONGLONG, int>{19, 0}, {20, 1}}) {
        CSignalBuilder signal(1);
        signal.Set(0, 0, true);
        signal.Set(0, 1000, false);
        signal.Set(0, 2000, true);
        signal.Set(0, 2000 + mab, false);
        signal.Set(0, 2000 + mab + 40, true);
        auto run = Analyze(signal.Build(5000), 10e6f, {});
        const auto items = Items(run->plug.Decoder());
        EXPECT_EQ(std::count(items.begin(), items.end(), "4:0"), shown) << mab;
    }
}

TEST(DMX512Decode, RunsMeasureAsTheDivisionOnEitherSideOfEveryBoundary)
{
    // Short runs come from a table: it must give what the division gives, up to its end and past
    // it, for small and large bit times (the largest cut short by the table's size), one measure
    // reset from each to the next (a shorter table after a longer one keeps none of its runs).
    // The bits alone (what a slot's loop reads) likewise, kNoBit for a run without a bit or past
    // the table's runs of up to 30 bits.
    CDmxRunMeasure measure;
    for (const LONGLONG bitTime : {4, 1, 2, 3, 5, 7, 40, 127, 400, 1000, 4}) {
        measure.Reset(bitTime);
        const LONGLONG last = std::min<LONGLONG>(bitTime * 34, 4200) + 2;
        for (LONGLONG samples = 0; samples <= last; ++samples) {
            const LONGLONG bits = (samples + bitTime / 2) / bitTime;
            const DmxRunBits run = measure.Measure(samples);
            ASSERT_EQ(run.bits, bits) << samples << " samples at " << bitTime << " a bit";
            if (bits > 0) {
                ASSERT_EQ(run.bitLength, samples / bits) << samples << " samples at " << bitTime << " a bit";
            }
            const bool inTable = bits > 0 && bits <= 30 && samples <= 4096;
            ASSERT_EQ(measure.Bits(samples), inTable ? static_cast<uint32_t>(bits) : CDmxRunMeasure::kNoBit)
                << samples << " samples at " << bitTime << " a bit";
            if (inTable) {
                ASSERT_EQ(measure.BitLength(samples), run.bitLength) << samples << " samples";
            }
        }
    }
    EXPECT_EQ(measure.Measure(LONGLONG{1} << 40).bits, (LONGLONG{1} << 40) / 4);
    EXPECT_EQ(measure.Bits(LONGLONG{1} << 40), CDmxRunMeasure::kNoBit);
}

TEST(DMX512Decode, SameCaptureDecodesTheSameEveryTime)
{
    // A slot before any BREAK, and a capture that ends in a BREAK and its MAB: the decode ends
    // outside a packet, and the next one must still show the first slot as a data frame.
    CSignalBuilder signal(1);
    signal.Set(0, 0, true);
    const LONGLONG slotEnd =
        AddLineBits(signal, 0, {false, true, false, true, false, true, false, true, false, true, true}, 4, 1000);
    signal.Set(0, slotEnd + 400, false);
    signal.Set(0, slotEnd + 500, true);
    auto run = Analyze(signal.Build(slotEnd + 520), 1e6f, {});
    const auto first = Items(run->plug.Decoder());
    ASSERT_GE(first.size(), 1u);
    EXPECT_EQ(first[0], "8:0");
    run->capture->Analyze(run->plug, run->rows);
    EXPECT_EQ(Items(run->plug.Decoder()), first);
}

TEST(DMX512Plug, RowWithoutActivityAndRateBelowTheBitRate)
{
    CSignalBuilder quiet(1);
    quiet.Set(0, 0, true);
    auto run = Analyze(quiet.Build(10000), 1e6f, {{"position", "0"}});
    ASSERT_TRUE(run->analyzed);
    ASSERT_EQ(run->rows.Count, 1);
    EXPECT_STREQ(run->rows.Rows[0].Name, "DMX512");
    EXPECT_TRUE(Items(run->plug.Decoder()).empty());

    // Below 250 kHz a bit is no whole sample: the analysis is refused instead of dividing by 0.
    CSignalBuilder line(1);
    line.Set(0, 0, true);
    line.Set(0, 10, false);
    line.Set(0, 40, true);
    auto slow = Analyze(line.Build(100), 200e3f, {});
    EXPECT_FALSE(slow->analyzed);
}

TEST(DMX512Settings, EveryFieldRoundTripsAndOtherVersionsAreRefused)
{
    ExpectSettingsRoundTrip<CDmx512Settings>();
    ExpectFormNamesItsFields<CDmx512Settings>();
    CDmx512Settings defaults;
    const std::vector<BYTE> bytes = kit_checks::StoreRecord(CDmx512Settings::Fields(), &defaults);
    // version, bus, polarity, position, "DMX512", format, 8 colours
    EXPECT_EQ(bytes.size(), 4u + 4 + 4 + 4 + 7 + 4 + 8 * 4);
    std::vector<BYTE> version2 = bytes;
    version2[0] = 2;
    CDmx512Settings read;
    read.bus = 5;
    EXPECT_FALSE(kit_checks::LoadRecord(version2, read));
    EXPECT_EQ(read.bus, 5);
}

TEST(DMX512Dialogs, AfterDataBusStoresTheNextPositionAndReopensAsAfter)
{
    CSignalBuilder signal(3);
    PlugCapture capture(signal.Build(10), 3);
    for (int language : {kPlugLanguageEnglish, kPlugLanguageChinese}) {
        CDmx512Plug plug;
        plug.SetLanguage(language);
        ModalDriver modal;
        CString caption;
        modal.Then([&](CWnd& dialog) {
            dialog.GetWindowText(caption);
            Combo(dialog, kBus)->SetCurSel(2);
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kBus, CBN_SELCHANGE), 0);
            Combo(dialog, kPosition)->SetCurSel(1);
            Click(dialog, kDataMinus);
            Click(dialog, IDOK);
            return IDOK;
        });
        ASSERT_TRUE(plug.ShowSetup(&capture.info));
        EXPECT_STREQ(caption, language == kPlugLanguageChinese ? "DMX512设置" : "DMX512Setup");
        EXPECT_EQ(plug.GetSettings().bus, 2);
        EXPECT_EQ(plug.GetSettings().position, 3);
        EXPECT_EQ(plug.GetSettings().polarity, kDmxDataMinus);
        int shown = -1;
        modal.Then([&](CWnd& dialog) {
            shown = Combo(dialog, kPosition)->GetCurSel();
            Click(dialog, kDataPlus);
            Click(dialog, IDCANCEL);
            return IDCANCEL;
        });
        EXPECT_FALSE(plug.ShowSetup(&capture.info));
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(plug.GetSettings().polarity, kDmxDataMinus);
    }
}

TEST(DMX512Dialogs, TemplatesFitTheScreenWithoutOverlaps)
{
    CDmx512Plug plug;
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
}

TEST(DMX512Dialogs, Pictures)
{
    CSignalBuilder signal(1);
    PlugCapture capture(signal.Build(10), 1);
    CDmx512Plug plug;
    SaveSetupPictures(plug, &capture.info, "DMX512");
}

TEST(DMX512Dialogs, IdentityTexts)
{
    CDmx512Plug plug;
    char text[kPlugTextSize];
    plug.SetLanguage(kPlugLanguageEnglish);
    plug.GetDescription(text);
    EXPECT_STREQ(text, "This Plug_in can decode acquired data base on standard DMX512 bus Specifications");
    plug.GetVersion(text);
    EXPECT_STREQ(text, "1.1");
    plug.GetId(text);
    EXPECT_STREQ(text, "DMX512");
}

}  // namespace
