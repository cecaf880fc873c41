// Every trigger the program offers on the first-generation analyzers, fired as the analyzer fires
// it: the records the trigger page or the plug-in builds, through the driver's packing and the
// simulated analyzer's evaluation, over a signal that holds the event at three sample rates and at
// every phase of the sample clock, and over a signal without the event. VYN_TRIGGER_TABLE=1 prints
// the table: trigger x analyzer x rate -> fired at the event / late / missed / false, over the phases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>

#include "FiringRig.h"
#include "SignalSynth.h"
#include "Signals.h"
#include "TimedTriggers.h"
#include "framework/BusReader.h"
#include "framework/DecodeContext.h"
#include "plugins/DigRF/DigRfSignals.h"
#include "plugins/DigRF/DigRfTrigger.h"
#include "plugins/SPI/SpiTrigger.h"
#include "plugins/SSI/SsiDialogs.h"
#include "plugins/shared/IICTrigger.h"

namespace triggerfire {
namespace {

constexpr uint64_t kI2cHalf = 40;     // ticks: 2.5 MHz SCL, five samples a half at 25 MHz
constexpr uint64_t kSerialHalf = 24;  // ticks: three samples a half at 25 MHz

std::vector<TriggerStep> Records(const BYTE* table, int count)
{
    std::vector<TriggerStep> steps(size_t(std::max(count, 0)));
    std::memcpy(steps.data(), table, steps.size() * sizeof(TriggerStep));
    return steps;
}

// ---- I2C, SMBus and PMBus: the three plug-ins build their records with one builder --------------

std::vector<TriggerStep> IicRecords(int kind, const char* address, bool eightBit, int direction, int response)
{
    IICTriggerSetup setup;
    setup.kind = kind;
    setup.addressText = address;
    setup.eightBitAddress = eightBit;
    setup.direction = direction;
    setup.response = response;
    std::vector<BYTE> table(kPlugTriggerTableBytes, 0);
    CString why;
    const int count = BuildIicTriggerRecords(setup, {kScl, kSda}, table.data(), &why);
    EXPECT_GT(count, 0) << why.GetString();
    return Records(table.data(), count);
}

Levels I2c(const char* transactions) { return Generated("i2c", transactions, {{"half", std::to_string(kI2cHalf)}}); }

void AddIicCases(std::vector<FiringCase>& cases)
{
    const Levels traffic = I2c("50w:12,34;51r:56");
    const Levels noConditions = I2cWithoutConditions(kI2cHalf, 24);
    auto start = [](const Samples& s, float) { return FirstI2cStart(s); };
    auto stop = [](const Samples& s, float) { return FirstI2cStop(s); };
    for (const char* plug : {"I2C", "SMBus", "PMBus"}) {
        const std::string p = plug;
        cases.push_back({p + " START", IicRecords(kIicTriggerStart, "", false, 0, 0), traffic, noConditions, start});
        cases.push_back({p + " STOP", IicRecords(kIicTriggerStop, "", false, 0, 0), traffic, noConditions, stop});
    }
    // The address kinds fire one sample after SCL rises for the acknowledge: the step that reads
    // SDA follows the step that saw the clock edge.
    auto address = [](unsigned byte, bool nack) {
        return [=](const Samples& s, float) { return FirstI2cAddress(s, byte, nack); };
    };
    const Levels others = I2c("51w:10;50r:10;50wn");
    cases.push_back({"I2C address 0x50 write ACK", IicRecords(kIicTriggerAddress, "0x50", false, kIicTriggerWrite, 0),
                     I2c("51w:10;50r:10;50w:12"), others, address(0xA0, false)});
    cases.push_back({"I2C address 80 read NACK", IicRecords(kIicTriggerAddress, "80", false, kIicTriggerRead, 1),
                     I2c("50w:12;50r:34;50rn"), I2c("50w:12;50r:34;51rn"), address(0xA1, true)});
    cases.push_back({"SMBus address 0xA0 write ACK", IicRecords(kIicTriggerAddress, "0xA0", true, kIicTriggerWrite, 0),
                     I2c("51w:10;50r:10;50w:12"), others, address(0xA0, false)});
    cases.push_back({"PMBus address 0xB0 write ACK", IicRecords(kIicTriggerAddress, "0xB0", true, kIicTriggerWrite, 0),
                     I2c("50w:10;58r:10;58w:12"), I2c("50w:10;58r:10;59w:12"), address(0xB0, false)});
}

// ---- SPI modes 0 to 3 and SSI: a word on the data line ------------------------------------------

constexpr int kCs = 0, kClock = 1, kMosi = 2, kMiso = 3;

Levels SpiWords(int mode, const std::vector<unsigned>& mosi)
{
    SerialLines lines{kCs, kClock, kMosi, kMiso};
    SerialTiming timing;
    timing.mode = mode;
    timing.halfPeriod = kSerialHalf;
    timing.selectSetup = kSerialHalf;
    timing.wordsPerFrame = 1;
    timing.frameGap = 4 * kSerialHalf;
    std::vector<SerialWord> words;
    for (unsigned w : mosi)
        words.push_back({w, ~w & 0xFF});
    CSignalBuilder signal(4);
    const LONGLONG end = AddSerialWords(signal, lines, timing, words, 0);
    return LevelsOf(*signal.Build(end));
}

// A plug-in's bus readers over one-channel buses, in the order the builder takes them.
struct Readers {
    explicit Readers(const std::vector<int>& channels) : readers(channels.size())
    {
        for (int c : channels) {
            ChannelMask m;
            m.set(size_t(c));
            buses.push_back({m, "bus"});
        }
        info.Buses = &buses;
        const DecodeContext context = DecodeContext::From(&info, nullptr);
        for (size_t i = 0; i < readers.size(); ++i) {
            readers[i].busIndex = int(i);
            readers[i].LoadBus(context);
        }
    }
    PlugBusArray buses;
    PlugCaptureInfo info{};
    std::vector<CBusReader> readers;
};

// DigRF control frames (data 0, clock 1, enable 2): enable high through the frame, bits read where
// the clock rises.
Levels DigRfFrames(const std::vector<DigRfFrame>& frames)
{
    DigRfTiming timing;
    timing.halfPeriod = kSerialHalf;
    timing.frameGap = 4 * kSerialHalf;
    CSignalBuilder signal(3);
    const LONGLONG end = AddDigRfCtrlFrames(signal, DigRfLines{}, timing, frames, 0);
    return LevelsOf(*signal.Build(end));
}

void AddDigRfCase(std::vector<FiringCase>& cases)
{
    const Readers r({1, 2, 0});  // clock, enable, data
    CDigRfSettings s;
    s.triggerValue = 0x15;  // write (0), then the address's first six bits 010101
    std::vector<BYTE> table(kPlugTriggerTableBytes, 0);
    const int count = BuildDigRfTriggerRecords(s, r.readers[0], r.readers[1], r.readers[2], table.data());
    EXPECT_GT(count, 0);
    const SerialReading reading{4, 2, 1, false, true};
    cases.push_back(
        {"DigRF control 0x15", Records(table.data(), count),
         DigRfFrames({{false, 0x11, 0x1234}, {true, 0x2A, 0x5678}, {false, 0x2A, 0x9ABC}}),
         DigRfFrames({{false, 0x11, 0x1234}, {true, 0x2A, 0x5678}, {false, 0x2C, 0x9ABC}}),
         [=](const Samples& samples, float) { return FirstSerialWord(samples, reading, kDigRfTriggerBits, 0x15); }});
}

void AddSerialCases(std::vector<FiringCase>& cases)
{
    const Readers spi({kClock, kCs, kMosi, kMiso});
    const std::vector<CBusReader>& r = spi.readers;
    for (int mode = kSpiMode0; mode <= kSpiMode3; ++mode) {
        CSpiSettings s;
        s.mode = mode;
        s.bitOrder = kSpiMsbFirst;
        s.frameLength = 8;
        s.triggerValue = 0xA5;
        s.triggerSignal = kSpiTriggerMosi;
        std::vector<BYTE> table(kPlugTriggerTableBytes, 0);
        const int count = BuildSpiTriggerRecords(s, r[0], r[1], r[2], r[3], table.data());
        EXPECT_GT(count, 0);
        const SerialReading reading{1u << kCs, 1u << kClock, 1u << kMosi, mode == kSpiMode1 || mode == kSpiMode2};
        cases.push_back({"SPI mode " + std::to_string(mode) + " MOSI 0xA5", Records(table.data(), count),
                         SpiWords(mode, {0x3C, 0xA5, 0x0F}), SpiWords(mode, {0x3C, 0x5A, 0x0F}),
                         [=](const Samples& samples, float) { return FirstSerialWord(samples, reading, 8, 0xA5); }});
    }
    // SSI: CLK 0, FS 1, DX 2; bits are read where CLK rises after FS ends its pulse.
    CSsiTriggerBuilder ssi;
    ssi.clock = 1, ssi.sync = 2, ssi.data = 4, ssi.frameLength = 8, ssi.value = 0xA5;
    std::vector<BYTE> table(kPlugTriggerTableBytes, 0);
    const int count = ssi.BuildTriggerRecords(table.data());
    const std::vector<std::pair<std::string, std::string>> timing = {{"ssi-half", std::to_string(kSerialHalf)},
                                                                     {"ssi-pulse", std::to_string(2 * kSerialHalf)}};
    const SerialReading reading{2, 1, 4, false};
    cases.push_back({"SSI DX 0xA5", Records(table.data(), count), Generated("ssi", "0x3C,0xA5,0x0F", timing),
                     Generated("ssi", "0x3C,0x5A,0x0F", timing),
                     [=](const Samples& samples, float) { return FirstSerialWord(samples, reading, 8, 0xA5); }});
}

// ---- The simple trigger page and the state machine over the bus "Pulse" ---------------------------

constexpr uint32_t kPulse = 1;  // channel 0

SimpleTriggerForm Form(const char* type, const char* op, const char* value)
{
    return {type, "Pulse", op, "", value, "", ""};
}

// The first sample where the channel is `level` after a sample where it was not.
ExpectedAt Arrival(bool level)
{
    return [=](const Samples& s, float) -> std::optional<uint64_t> {
        for (size_t n = 1; n < s.size(); ++n)
            if (((s[n] & kPulse) != 0) == level && ((s[n - 1] & kPulse) != 0) != level) return n;
        return std::nullopt;
    };
}

ExpectedAt Timed(vynsim::TimedEvent::Kind kind, double seconds)
{
    return [=](const Samples& s, float rate) {
        // the samples that first reach the time
        const auto samples = uint64_t(std::ceil(seconds * double(rate) - 1e-6));
        return vynsim::ExpectedFiring(
            {kind, samples, false}, [&](uint64_t n) { return (s[n] & kPulse) != 0; }, s.size());
    };
}

void AddPageCases(std::vector<FiringCase>& cases)
{
    const Levels rise = Pattern(kPulse, {{600, false}, {600, true}, {600, false}});
    const Levels fall = Pattern(kPulse, {{600, true}, {600, false}, {600, true}});
    const Levels low = Pattern(kPulse, {{1800, false}});
    const Levels high = Pattern(kPulse, {{1800, true}});
    cases.push_back(
        {"page Posedge", vynsim::CompileSimpleForm(Form("Posedge", "", ""), kPulse), rise, low, Arrival(true)});
    cases.push_back(
        {"page Negedge", vynsim::CompileSimpleForm(Form("Negedge", "", ""), kPulse), fall, high, Arrival(false)});
    cases.push_back(
        {"page Data = 1", vynsim::CompileSimpleForm(Form("Data", "=", "1"), kPulse), rise, low, Arrival(true)});
    // Pulses of 800 ns and then 1500 ns, 600 ns apart: only the second lasts past 1050 ns.
    const Levels pulses = Pattern(kPulse, {{120, false}, {160, true}, {120, false}, {300, true}, {400, false}});
    const Levels shortPulses = Pattern(kPulse, {{120, false}, {160, true}, {120, false}, {160, true}, {400, false}});
    cases.push_back({"page DataWidth > 1050 ns",
                     vynsim::CompileSimpleForm(vynsim::WidthForm("1", "1050", "ns"), kPulse), pulses, shortPulses,
                     Timed(vynsim::TimedEvent::Lasts, 1050e-9)});
    cases.push_back({"page Fdelay 1000 ns", vynsim::CompileSimpleForm(vynsim::DelayForm("1", "1000", "ns"), kPulse),
                     Pattern(kPulse, {{120, false}, {800, true}}), Pattern(kPulse, {{920, false}}),
                     Timed(vynsim::TimedEvent::Delay, 1000e-9)});
    const Levels three =
        Pattern(kPulse, {{60, false}, {60, true}, {60, false}, {60, true}, {60, false}, {60, true}, {120, false}});
    const Levels two = Pattern(kPulse, {{60, false}, {60, true}, {60, false}, {60, true}, {240, false}});
    cases.push_back({"page DataCount 3", vynsim::CompileSimpleForm(vynsim::CountForm("1", "3"), kPulse), three, two,
                     [](const Samples& s, float) {
                         return vynsim::ExpectedFiring(
                             {vynsim::TimedEvent::Arrives, 3, false}, [&](uint64_t n) { return (s[n] & kPulse) != 0; },
                             s.size());
                     }});
}

// The first sample where the channels under `mask` change, from sample 1 on.
ExpectedAt FirstChange(uint32_t mask)
{
    return [=](const Samples& s, float) -> std::optional<uint64_t> {
        for (size_t n = 1; n < s.size(); ++n)
            if ((s[n] ^ s[n - 1]) & mask) return n;
        return std::nullopt;
    };
}

// The first sample where channel 1 goes to `level` while channel 0 is high.
ExpectedAt EdgeWhileHigh(bool level)
{
    return [=](const Samples& s, float) -> std::optional<uint64_t> {
        for (size_t n = 1; n < s.size(); ++n)
            if (((s[n] & 2) != 0) == level && ((s[n - 1] & 2) != 0) != level && (s[n] & 1)) return n;
        return std::nullopt;
    };
}

// The sample after the bus comes to the last of the values, having come to each of them straight
// from the one before (the queue reads the value a change brought one sample after the change).
ExpectedAt Sequence(const std::vector<uint32_t>& values)
{
    return [=](const Samples& s, float) -> std::optional<uint64_t> {
        size_t matched = 0;
        for (size_t n = 0; n + 1 < s.size(); ++n) {
            const uint32_t v = s[n] & 3;
            if (n > 0 && v == (s[n - 1] & 3)) continue;  // the same run
            matched = v == values[matched] ? matched + 1 : (v == values[0] ? 1 : 0);
            if (matched == values.size()) return n + 1;
        }
        return std::nullopt;
    };
}

// Runs of bus values, each (value, ticks) long.
Levels Runs(const std::vector<std::pair<uint32_t, size_t>>& runs)
{
    Levels levels;
    for (const auto& [value, ticks] : runs)
        levels.insert(levels.end(), ticks, value);
    return levels;
}

// The page's queue fires where the bus comes to its last value, having come to each value straight
// from the one before, and never where another value comes between two of them. Values last many
// samples or, at 16 ticks, two samples at 25 MHz: the shortest a queue follows, since its step
// after a change reads the value the change brought a sample later. The signals without the event
// hold the values in another order (1;3;2), the queue broken by another value (1;2, then 0, then 3;
// 1, 2, 0, 2, 3), or cut short.
void AddQueueCases(std::vector<FiringCase>& cases)
{
    constexpr size_t kLong = 240;
    constexpr size_t kShort = 16;
    auto even = [&](const std::vector<uint32_t>& values) {
        std::vector<std::pair<uint32_t, size_t>> runs;
        for (uint32_t v : values)
            runs.push_back({v, kLong});
        return Runs(runs);
    };
    const std::vector<TriggerStep> queue123 =
        vynsim::CompileSimpleForm({"DataQueue", "Pulse", "", "", "", "", "1;2;3"}, 3);
    cases.push_back({"page DataQueue 1;2;3", queue123, even({0, 2, 1, 3, 1, 2, 3, 0}),
                     even({0, 2, 1, 3, 2, 1, 0, 3, 1, 2, 0, 3}), Sequence({1, 2, 3})});
    // Broken by another value between 2 and 3, then by the first value, which starts it again.
    cases.push_back({"page DataQueue 1;2;3 another between", queue123, even({0, 1, 2, 0, 2, 3, 1, 2, 1, 2, 3, 0}),
                     even({0, 1, 2, 0, 2, 3, 0}), Sequence({1, 2, 3})});
    cases.push_back(
        {"page DataQueue 1;2;3 short", queue123,
         Runs({{0, kLong}, {1, kShort}, {2, kLong}, {0, kShort}, {1, kLong}, {2, kShort}, {3, kShort}, {0, kLong}}),
         Runs({{0, kLong}, {1, kShort}, {3, kShort}, {2, kLong}, {1, kLong}, {2, kShort}, {0, kShort}, {3, kLong}}),
         Sequence({1, 2, 3})});
    cases.push_back({"page DataQueue 0;1;3;2",
                     vynsim::CompileSimpleForm({"DataQueue", "Pulse", "", "", "", "", "0;1;3;2"}, 3),
                     Runs({{2, kLong},
                           {0, kShort},
                           {1, kLong},
                           {2, kShort},
                           {0, kLong},
                           {1, kShort},
                           {3, kLong},
                           {2, kShort},
                           {0, kLong}}),
                     Runs({{0, kLong},
                           {1, kShort},
                           {2, kLong},
                           {3, kShort},
                           {1, kLong},
                           {0, kShort},
                           {3, kLong},
                           {0, kShort},
                           {1, kLong},
                           {3, kShort},
                           {0, kLong},
                           {2, kLong}}),
                     Sequence({0, 1, 3, 2})});
}

void AddMorePageCases(std::vector<FiringCase>& cases)
{
    const Levels rise = Pattern(kPulse, {{600, false}, {600, true}, {600, false}});
    const Levels low = Pattern(kPulse, {{1800, false}});
    cases.push_back(
        {"page PosNeg", vynsim::CompileSimpleForm(Form("PosNeg", "", ""), kPulse), rise, low, FirstChange(kPulse)});
    // Channel 1 toggles every 200 ticks; channel 0 rises at tick 700 (in the signal without the
    // event it stays low).
    Levels edges(1800), noEdge(1800);
    for (size_t t = 0; t < edges.size(); ++t) {
        const uint32_t clock = (t / 200) % 2 ? 2 : 0;
        edges[t] = clock | (t >= 700 ? 1 : 0);
        noEdge[t] = clock;
    }
    cases.push_back({"page PosedgePtn",
                     vynsim::CompileSimpleForm({"PosedgePtn", "Pulse[0]", "", "Pulse[1]", "1", "", ""}, 3), edges,
                     noEdge, EdgeWhileHigh(true)});
    cases.push_back({"page NegedgePtn",
                     vynsim::CompileSimpleForm({"NegedgePtn", "Pulse[0]", "", "Pulse[1]", "1", "", ""}, 3), edges,
                     noEdge, EdgeWhileHigh(false)});
    // The edge's channel on the value's bus: the value holds it as the edge leaves it.
    cases.push_back({"page PosedgePtn on the value's bus",
                     vynsim::CompileSimpleForm({"PosedgePtn", "Pulse", "", "Pulse[1]", "3", "", ""}, 3), edges, noEdge,
                     EdgeWhileHigh(true)});
    cases.push_back({"page NegedgePtn on the value's bus",
                     vynsim::CompileSimpleForm({"NegedgePtn", "Pulse", "", "Pulse[1]", "1", "", ""}, 3), edges, noEdge,
                     EdgeWhileHigh(false)});
    AddQueueCases(cases);
    cases.push_back({"page Bdelay 1000 ns",
                     vynsim::CompileSimpleForm({"Bdelay", "Pulse", "ns", "", "1", "1000", ""}, kPulse),
                     Pattern(kPulse, {{120, false}, {300, true}, {600, false}}), low, [](const Samples& s, float rate) {
                         const auto samples = uint64_t(std::ceil(1000e-9 * double(rate) - 1e-6));
                         return vynsim::ExpectedFiring(
                             {vynsim::TimedEvent::Delay, samples, true},
                             [&](uint64_t n) { return (s[n] & kPulse) == 0; }, s.size());
                     }});
}

TriggerConditionRow BusIs(unsigned value)
{
    TriggerConditionRow row;
    row.kind = kConditionBus;
    row.name = "Pulse";
    row.operatorIndex = kBusEqual;
    row.value1.Words[0] = value;
    return row;
}

TriggerActionRow GoTo(int step, int target = kTargetStep) { return {target, kCounterNone, kTimerNone, step}; }

void AddStateMachineCases(std::vector<FiringCase>& cases)
{
    // Two channels: 1, then 2 (the second step waits for it).
    const std::vector<TriggerStateStep> twoSteps = {
        {{BusIs(1)}, false, GoTo(1), GoTo(0)},
        {{BusIs(2)}, false, GoTo(1, kTargetCapture), GoTo(1)},
    };
    Levels with(300, 0), without(300, 0);
    with.insert(with.end(), 300, 1), with.insert(with.end(), 300, 0), with.insert(with.end(), 300, 2);
    without.insert(without.end(), 300, 2), without.insert(without.end(), 300, 0), without.insert(without.end(), 300, 3);
    cases.push_back({"machine 1 then 2", vynsim::CompileStateSteps(twoSteps, 3), with, without,
                     [](const Samples& s, float) -> std::optional<uint64_t> {
                         bool seenOne = false;
                         for (size_t n = 0; n < s.size(); ++n) {
                             if (seenOne && (s[n] & 3) == 2) return n;
                             seenOne = seenOne || (s[n] & 3) == 1;
                         }
                         return std::nullopt;
                     }});
    // One channel: the capture where it is high (the analyzer takes two one-channel steps as an edge).
    const std::vector<TriggerStateStep> oneChannel = {
        {{BusIs(1)}, false, GoTo(1, kTargetCapture), GoTo(0)},
        {{BusIs(0)}, false, GoTo(1), GoTo(1)},
    };
    cases.push_back({"machine one channel high", vynsim::CompileStateSteps(oneChannel, kPulse),
                     Pattern(kPulse, {{600, false}, {600, true}}), Pattern(kPulse, {{1200, false}}), Arrival(true)});
    // The counter: the third rise of channel 0; the timer: 1 us after its first rise.
    TriggerConditionRow rises;
    rises.kind = kConditionSignal;
    rises.name = "Pulse";
    rises.operatorIndex = kSignalGoes;
    rises.levelIndex = 1;
    TriggerConditionRow any, counted, timed;
    any.kind = kConditionAny;
    counted.kind = kConditionCounter;
    counted.value1.Words[0] = 3;
    timed.kind = kConditionTimer;
    timed.value1.Words[0] = 1000;
    const TriggerActionRow capture{kTargetCapture, kCounterNone, kTimerNone, 2};
    const std::vector<TriggerStateStep> countRises = {
        {{rises}, false, {kTargetStep, kCounterIncrement, kTimerNone, 1}, GoTo(0)},
        {{counted}, false, capture, GoTo(0)},
        {{any}, false, GoTo(2), GoTo(2)},
    };
    const std::vector<TriggerStateStep> timeFromRise = {
        {{rises}, false, {kTargetStep, kCounterNone, kTimerStart, 1}, {kTargetStep, kCounterNone, kTimerClear, 0}},
        {{timed}, false, {kTargetStep, kCounterNone, kTimerStop, 2}, GoTo(1)},
        {{any}, false, capture, capture},
    };
    const Levels three =
        Pattern(kPulse, {{60, false}, {60, true}, {60, false}, {60, true}, {60, false}, {60, true}, {120, false}});
    const Levels two = Pattern(kPulse, {{60, false}, {60, true}, {60, false}, {60, true}, {240, false}});
    // Each fires a sample after its event: the step that reads the counter or the timer follows
    // the one that counted or started it.
    cases.push_back({"machine counter: 3rd rise", vynsim::CompileStateSteps(countRises, kPulse), three, two,
                     [](const Samples& s, float) {
                         return vynsim::ExpectedFiring(
                             {vynsim::TimedEvent::Arrives, 3, true}, [&](uint64_t n) { return (s[n] & kPulse) != 0; },
                             s.size());
                     }});
    cases.push_back({"machine timer: 1 us after a rise", vynsim::CompileStateSteps(timeFromRise, kPulse),
                     Pattern(kPulse, {{120, false}, {600, true}}), Pattern(kPulse, {{720, false}}),
                     Timed(vynsim::TimedEvent::Delay, 1000e-9)});
}

// Prints the verdict in the table's row (when printing) and whether the analyzer took the trigger:
// an analyzer may refuse a trigger it cannot give, never silently.
bool Taken(const std::string& trigger, int width, const Analyzer& a, float rate, const Verdict& v, bool print)
{
    if (print)
        std::cout << std::left << std::setw(width) << trigger << std::setw(8) << a.name << std::right << std::setw(5)
                  << rate / 1e6f << " MHz  " << v.Text() << "\n";
    if (!v.taken) {
        EXPECT_FALSE(v.refusal.empty()) << trigger << " on " << a.name << " refused without a reason";
    }
    return v.taken;
}

std::vector<FiringCase> AllCases()
{
    std::vector<FiringCase> cases;
    AddIicCases(cases);
    AddSerialCases(cases);
    AddDigRfCase(cases);
    AddPageCases(cases);
    AddMorePageCases(cases);
    AddStateMachineCases(cases);
    return cases;
}

TEST(TriggerFiring, EveryTriggerFiresAtItsEventAtEveryPhaseAndNeverWithoutIt)
{
    const bool print = std::getenv("VYN_TRIGGER_TABLE") && std::strcmp(std::getenv("VYN_TRIGGER_TABLE"), "1") == 0;
    for (const FiringCase& c : AllCases()) {
        for (const Analyzer* a : {&Qx5532(), &Qx4632(), &Qx4124(), &Qx7134(), &Qxk4164()}) {
            if (!(a->offers & c.Type())) {
                if (print)
                    std::cout << std::left << std::setw(36) << c.trigger << std::setw(8) << a->name << "not offered\n";
                continue;
            }
            for (float rate : a->rates) {
                const Verdict v = Judge(*a, c, rate);
                if (!Taken(c.trigger, 36, *a, rate, v, print)) continue;
                EXPECT_TRUE(v.Good()) << c.trigger << " on " << a->name << " at " << rate / 1e6f << " MHz: " << v.Text()
                                      << " (" << v.firstProblem << ")";
            }
        }
    }
}

// ---- The data queue against a value between, exactly one sample long at the rate -------------------

// Where the bus (the channels under `mask`) comes to the last of the values in a row, each
// straight after the one before and each after the first held two samples or more, as a text
// search over the bus's values finds it: a value between, however short, breaks the queue.
ExpectedAt QueueInARow(uint32_t mask, const std::vector<uint32_t>& values)
{
    return [=](const Samples& s, float) -> std::optional<uint64_t> {
        std::vector<std::pair<uint32_t, size_t>> runs;  // (value, first sample)
        for (size_t n = 0; n < s.size(); ++n)
            if (n == 0 || (s[n] & mask) != (s[n - 1] & mask)) runs.push_back({s[n] & mask, n});
        for (size_t end = values.size(); end <= runs.size(); ++end) {
            bool match = true;
            for (size_t k = 0; k < values.size() && match; ++k) {
                const size_t r = end - values.size() + k;
                const size_t length = (r + 1 < runs.size() ? runs[r + 1].second : s.size()) - runs[r].second;
                match = runs[r].first == values[k] && (k == 0 || length >= 2);
            }
            // two values are an edge, caught at its sample; more fire a sample after the last came
            if (match) return runs[end - 1].second + (values.size() > 2 ? 1 : 0);
        }
        return std::nullopt;
    };
}

constexpr uint32_t kOneSample = 0x80000000u;  // marks a value that the bus holds for one sample

struct QueueCase {
    const char* what;
    const char* text;  // as typed on the page (null: 1 to 128)
    uint32_t mask;
    std::vector<uint32_t> withEvent;  // the bus's values in turn, each held five samples
    std::vector<uint32_t> withoutIt;  // the same with a value between (kOneSample: held one sample)
    std::vector<uint32_t> queue;
    bool overlapping = false;  // the queue starts again inside itself: the analyzers may miss it
};

Levels QueueBus(const std::vector<uint32_t>& values, uint64_t ticksPerSample)
{
    std::vector<std::pair<uint32_t, size_t>> runs;
    for (uint32_t v : values)
        runs.push_back({v & ~kOneSample, size_t((v & kOneSample ? 1 : 5) * ticksPerSample)});
    return Runs(runs);
}

std::vector<uint32_t> Counting(uint32_t from, uint32_t to)
{
    std::vector<uint32_t> v;
    for (uint32_t k = from; k <= to; ++k)
        v.push_back(k);
    return v;
}

std::vector<QueueCase> QueueCases()
{
    std::vector<uint32_t> longest = Counting(0, 128), broken = Counting(0, 127);
    longest.push_back(0);
    broken.insert(broken.end(), {kOneSample, 128, 0});
    const uint32_t between = kOneSample;  // a 0 for one sample
    return {
        {"1;2;3, 0 one sample between 1 and 2", "1;2;3", 3, {0, 1, 2, 3, 0}, {0, 1, between, 2, 3, 0}, {1, 2, 3}},
        {"1;2;3, 0 one sample between 2 and 3", "1;2;3", 3, {0, 1, 2, 3, 0}, {0, 1, 2, between, 3, 0}, {1, 2, 3}},
        {"1;3, 0 one sample between", "1;3", 3, {0, 1, 3, 0}, {0, 1, between, 3, 0}, {1, 3}},
        {"1 to 128, 0 one sample before 128", nullptr, 0xFF, longest, broken, Counting(1, 128)},
        {"1;2;1;3 over 1,2,1,2,1,3",
         "1;2;1;3",
         3,
         {0, 1, 2, 1, 2, 1, 3, 0},
         {0, 1, 2, 1, 2, between, 1, 3, 0},
         {1, 2, 1, 3},
         true},
    };
}

// Each analyzer that takes the queue fires where its values come in a row and never where another
// value came between them, at every rate it offers and every phase of the sample clock; one that
// cannot tell says why.
TEST(TriggerFiring, DataQueueNeverFiresWhereAValueOneSampleLongCameBetween)
{
    const bool print = std::getenv("VYN_TRIGGER_TABLE") && std::strcmp(std::getenv("VYN_TRIGGER_TABLE"), "1") == 0;
    for (const QueueCase& q : QueueCases()) {
        CString text = q.text;
        if (!q.text) {
            text.Empty();
            for (uint32_t k = 1; k <= 128; ++k)
                text.AppendFormat("%u;", k);
        }
        const std::vector<TriggerStep> records =
            vynsim::CompileSimpleForm({"DataQueue", "Pulse", "", "", "", "", text}, q.mask);
        for (const Analyzer* a : {&Qx5532(), &Qx4632(), &Qx4124(), &Qx7134(), &Qxk4164()}) {
            if (!(a->offers & kTriggerDataQueue)) continue;
            for (float rate : a->rates) {
                const uint64_t k = TicksPerSample(rate);
                const FiringCase c{q.what, records, QueueBus(q.withEvent, k), QueueBus(q.withoutIt, k),
                                   QueueInARow(q.mask, q.queue)};
                const Verdict v = Judge(*a, c, rate);
                if (!Taken(q.what, 44, *a, rate, v, print)) continue;
                // A queue that starts again inside itself is not followed past a break (a step sees
                // the value after the break with one other sample only): missed, never false. The
                // program refuses it at OK; the records alone must still never fire elsewhere.
                const bool good = q.overlapping ? v.falseFirings == 0 && v.late == 0 : v.Good();
                EXPECT_TRUE(good) << q.what << " on " << a->name << " at " << rate / 1e6f << " MHz: " << v.Text()
                                  << " (" << v.firstProblem << ")";
            }
        }
    }
}

}  // namespace
}  // namespace triggerfire

namespace triggerfire {
namespace {

// The QX4124 follows an edge with records that wait for the sample before it: a line that is
// already at the edge's level when the capture starts must leave it before the edge counts, at
// every phase, and one that never leaves it never fires.
TEST(TriggerFiring, Qx4124EdgesOnALineThatStartsAtTheEdgesLevel)
{
    const Levels highLowHigh = Pattern(kPulse, {{600, true}, {600, false}, {600, true}});
    const Levels lowHighLow = Pattern(kPulse, {{600, false}, {600, true}, {600, false}});
    const Levels high = Pattern(kPulse, {{1800, true}});
    const Levels low = Pattern(kPulse, {{1800, false}});
    TriggerConditionRow rises;
    rises.kind = kConditionSignal;
    rises.name = "Pulse";
    rises.operatorIndex = kSignalGoes;
    rises.levelIndex = 1;
    const std::vector<TriggerStateStep> captureOnRise = {
        {{rises}, false, GoTo(1, kTargetCapture), GoTo(0)},
        {{BusIs(0)}, false, GoTo(1), GoTo(1)},
    };
    const FiringCase cases[] = {
        {"page Posedge", vynsim::CompileSimpleForm(Form("Posedge", "", ""), kPulse), highLowHigh, high, Arrival(true)},
        {"page Negedge", vynsim::CompileSimpleForm(Form("Negedge", "", ""), kPulse), lowHighLow, low, Arrival(false)},
        {"page PosNeg", vynsim::CompileSimpleForm(Form("PosNeg", "", ""), kPulse), highLowHigh, high,
         FirstChange(kPulse)},
        {"machine capture on a rise", vynsim::CompileStateSteps(captureOnRise, kPulse), highLowHigh, high,
         Arrival(true)},
    };
    for (const FiringCase& c : cases) {
        for (float rate : Qx4124().rates) {
            const Verdict v = Judge(Qx4124(), c, rate);
            EXPECT_TRUE(v.Good()) << c.trigger << " at " << rate / 1e6f << " MHz: " << v.Text() << " ("
                                  << v.firstProblem << ")";
        }
    }
}

}  // namespace
}  // namespace triggerfire
