#include "PlugTriggers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "MonowireDocuments.h"
#include "MonowireTrigger.h"
#include "TimedTriggers.h"
#include "UartTrigger.h"
#include "XmlProtocolModel.h"
#include "framework/DecodeContext.h"
#include "framework/TimeText.h"

namespace vynsim {

namespace {

constexpr double kTimerTicksPerSecond = 1e8;  // the trigger timer's 10 ns
constexpr double kBaseTicksPerUs = kTicksPerSecond / 1e6;

double TimerTicksPerSample(const TriggerClock& clock) { return kTimerTicksPerSecond / double(clock.rate); }

std::vector<TriggerStep> AsRecords(const std::vector<BYTE>& table, int count)
{
    std::vector<TriggerStep> records(size_t(std::max(count, 0)));
    std::memcpy(records.data(), table.data(), records.size() * sizeof(TriggerStep));
    return records;
}

// A run of equal levels on the sampled line.
struct Run {
    bool high;
    uint64_t start, length;
    uint64_t End() const { return start + length; }
};

// The runs of the sampled line up to `end`; the first starts at sample 0 and may have begun
// before it.
std::vector<Run> Runs(const SampledLine& high, uint64_t end)
{
    std::vector<Run> runs;
    for (uint64_t n = 0; n < end; ++n) {
        if (runs.empty() || runs.back().high != high(n))
            runs.push_back({high(n), n, 1});
        else
            ++runs.back().length;
    }
    return runs;
}

// ---- The serial character (HART, OpenTherm) ------------------------------------------------------

constexpr int kSamplesPerBit = 40;
// Longer than a character: a trigger armed within a character, which takes a fall inside it for
// a start bit, finds its frame again before the next one.
constexpr int kIdleBits = 16;

// The character's levels, start bit first: data bits least significant first, the parity bit,
// the stop bit.
std::vector<uint8_t> CharacterBits(unsigned value, int dataBits, int parity)
{
    std::vector<uint8_t> bits{0};
    for (int i = 0; i < dataBits; ++i)
        bits.push_back(uint8_t((value >> i) & 1));
    if (parity != kUartParityNone) bits.push_back(uint8_t(UartParityBit(int(value), parity - 1)));
    bits.push_back(1);
    return bits;
}

std::vector<uint8_t> SerialLine(const std::vector<uint8_t>& bits, int baud)
{
    const uint64_t bitTicks = uint64_t(kTicksPerSecond / baud);
    std::vector<uint8_t> line(size_t(kIdleBits * bitTicks), 1);
    for (uint8_t bit : bits)
        line.insert(line.end(), size_t(bitTicks), bit);
    return line;
}

// The first character after arming: the first start bit after a whole idle gap, or the one before
// it when the capture began in that character's idle gap.
std::optional<uint64_t> FirstStartBit(const SampledLine& high, uint64_t end, uint64_t period)
{
    const uint64_t idle = uint64_t(kIdleBits) * kSamplesPerBit;
    for (uint64_t a = idle; a < end; ++a) {
        if (high(a) || !high(a - 1)) continue;
        bool idleBefore = true;
        for (uint64_t n = a - idle; n < a && idleBefore; ++n)
            idleBefore = high(n);
        if (!idleBefore) continue;
        bool capturedInIdle = a > period;
        for (uint64_t n = 0; n < a - period && capturedInIdle; ++n)
            capturedInIdle = high(n);
        return capturedInIdle ? a - period : a;
    }
    return std::nullopt;
}

// The trigger fires once the character's last run of 1s (the stop bit and the 1s before it) has
// lasted its time less 0.45 of a bit: its timer restarts the sample after each level change,
// after the check of the run before, so it fires one sample after the time, counted from the
// sample after the run began.
PlugTriggerCase SerialCase(const TriggerClock& clock, int channel, unsigned value, int parity, unsigned lineValue)
{
    const int baud = int(clock.rate) / kSamplesPerBit;
    UartTriggerSetup setup;
    setup.mask = 1u << channel;
    setup.baudRate = baud;
    setup.parity = parity;
    setup.kind = kUartTriggerData;
    setup.value = value;
    std::vector<BYTE> table(size_t(kPlugMaxTriggerSteps) * sizeof(TriggerStep));
    CString why;
    const int count = BuildUartTriggerRecords(setup, kPlugLanguageEnglish, table.data(), &why);
    EXPECT_GT(count, 0) << why.GetString();

    const std::vector<uint8_t> bits = CharacterBits(value, setup.dataBits, parity);
    size_t lastRun = bits.size() - 1;
    while (lastRun > 0 && bits[lastRun - 1] == 1)
        --lastRun;
    const double bitTicks = double(int(kTimerTicksPerSecond) / baud);
    const auto enough = uint64_t((double(bits.size() - lastRun) - 0.45) * bitTicks);
    const uint64_t lastRunAt = uint64_t((double(lastRun) - 0.5) * kSamplesPerBit);
    PlugTriggerCase c;
    c.what = "serial character " + std::to_string(value) + (parity ? " with parity" : "") + " on a line of " +
             std::to_string(lineValue);
    c.records = AsRecords(table, count);
    c.line = SerialLine(CharacterBits(lineValue, setup.dataBits, parity), baud);
    const uint64_t period = uint64_t(kIdleBits + bits.size()) * kSamplesPerBit;
    c.holdsEvent = lineValue == value;
    c.expected = [=](const SampledLine& high, uint64_t end) -> std::optional<uint64_t> {
        if (lineValue != value) return std::nullopt;
        const std::optional<uint64_t> a = FirstStartBit(high, end, period);
        if (!a) return std::nullopt;
        uint64_t e = *a + lastRunAt;
        while (e < end && !high(e))
            ++e;
        return e + 2 + SamplesToReach(enough, clock);
    };
    return c;
}

// ---- 1-Wire -------------------------------------------------------------------------------------

// Phases of a line in microseconds, the first low.
struct Phase {
    bool high;
    double us;
};

std::vector<uint8_t> OneWireLine(const std::vector<Phase>& phases)
{
    std::vector<uint8_t> line;
    for (const Phase& p : phases)
        line.insert(line.end(), size_t(p.us * kBaseTicksPerUs), p.high ? 1 : 0);
    return line;
}

// A reset answered (or not) by a presence, then a 1 and a 0 time slot, or two of one kind. The
// standard set's windows: reset low 480-960 us, the wait for presence 15-60 us, a 0 bit's low
// 15-120 us, a 1 bit's low 1-15 us; the presence low (150 us) fits neither bit.
std::vector<uint8_t> OneWireTraffic(bool presence, const std::vector<int>& bits)
{
    std::vector<Phase> phases{{true, 100}, {false, 500}};
    if (presence)
        phases.insert(phases.end(), {{true, 30}, {false, 150}, {true, 300}});
    else
        phases.push_back({true, 600});
    for (int bit : bits) {
        if (bit)
            phases.insert(phases.end(), {{false, 6}, {true, 64}});
        else
            phases.insert(phases.end(), {{false, 60}, {true, 10}});
    }
    phases.push_back({true, 100});
    return OneWireLine(phases);
}

std::vector<TriggerStep> OneWireRecords(const TriggerClock& clock, int channel, int kind, int response,
                                        XmlTimingTables* tables)
{
    CString why;
    EXPECT_TRUE(ParseXmlTimingSet(MonowireStandardTiming(), clock.rate, tables, &why)) << why.GetString();
    CMonowireSettings settings;
    settings.triggerKind = kind;
    settings.response = response;
    PlugBusArray buses(1);
    buses[0].Mask.set(size_t(channel));
    DecodeContext context;
    context.buses = &buses;
    CBusReader data;
    EXPECT_TRUE(data.LoadBus(context));
    std::vector<BYTE> table(size_t(kPlugMaxTriggerSteps) * sizeof(TriggerStep));
    const int count = BuildMonowireTriggerRecords({settings, data, *tables, double(clock.rate)}, table.data(), &why);
    EXPECT_GT(count, 0) << why.GetString();
    return AsRecords(table, count);
}

uint64_t Samples(const TriggerClock& clock, double us) { return uint64_t(us * 1e-6 * double(clock.rate)); }

// The first low run after a high one that lasts from `minUs` to `maxUs`.
std::optional<Run> FirstLow(const std::vector<Run>& runs, const TriggerClock& clock, double minUs, double maxUs)
{
    for (size_t i = 1; i + 1 < runs.size(); ++i) {
        const Run& r = runs[i];
        if (!r.high && r.length >= Samples(clock, minUs) && r.length <= Samples(clock, maxUs)) return r;
    }
    return std::nullopt;
}

std::vector<PlugTriggerCase> OneWireCases(const TriggerClock& clock, int channel)
{
    XmlTimingTables tables;
    const std::vector<TriggerStep> reset = OneWireRecords(clock, channel, kMonowireTriggerReset, 0, &tables);
    const std::vector<TriggerStep> noResponse = OneWireRecords(clock, channel, kMonowireTriggerReset, 1, &tables);
    const std::vector<TriggerStep> zero = OneWireRecords(clock, channel, kMonowireTriggerWrite0, 0, &tables);
    const std::vector<TriggerStep> one = OneWireRecords(clock, channel, kMonowireTriggerRead1, 0, &tables);
    // The wait for presence in ticks as the plug-in writes it.
    const float reciprocal = float(1.0 / double(clock.rate));
    const auto waitMax =
        uint64_t(double(tables.common.at("reset").High.Max) * kTimerTicksPerSecond * double(reciprocal));

    const std::vector<uint8_t> answered = OneWireTraffic(true, {1, 0});
    const std::vector<uint8_t> unanswered = OneWireTraffic(false, {1, 0});
    // The presence's fall, one sample on.
    auto atPresence = [clock](const SampledLine& high, uint64_t end) -> std::optional<uint64_t> {
        const std::vector<Run> runs = Runs(high, end);
        for (size_t i = 1; i + 2 < runs.size(); ++i) {
            if (!runs[i].high && runs[i].length >= Samples(clock, 480)) return runs[i + 2].start + 1;
        }
        return std::nullopt;
    };
    // The wait after the reset has passed its longest, counted from two samples after its rise.
    auto noPresence = [clock, waitMax](const SampledLine& high, uint64_t end) -> std::optional<uint64_t> {
        const std::vector<Run> runs = Runs(high, end);
        for (size_t i = 1; i + 1 < runs.size(); ++i) {
            if (!runs[i].high && runs[i].length >= Samples(clock, 480))
                return runs[i].End() + 3 + SamplesToPass(waitMax, clock);
        }
        return std::nullopt;
    };
    // The end of the first low of a bit's length, one sample on.
    auto bitLow = [clock](double minUs, double maxUs) {
        return [=](const SampledLine& high, uint64_t end) -> std::optional<uint64_t> {
            const std::optional<Run> low = FirstLow(Runs(high, end), clock, minUs, maxUs);
            if (!low) return std::nullopt;
            return low->End() + 1;
        };
    };
    auto never = [](const SampledLine&, uint64_t) -> std::optional<uint64_t> { return std::nullopt; };
    return {
        {"1-Wire reset with presence", reset, answered, atPresence},
        {"1-Wire reset with presence, none answers", reset, unanswered, never, false},
        {"1-Wire reset without presence", noResponse, unanswered, noPresence},
        {"1-Wire reset without presence, one answers", noResponse, answered, never, false},
        {"1-Wire 0 bit", zero, answered, bitLow(15, 120)},
        {"1-Wire 0 bit, only 1 bits", zero, OneWireTraffic(true, {1, 1}), never, false},
        {"1-Wire 1 bit", one, answered, bitLow(1, 15)},
        {"1-Wire 1 bit, only 0 bits", one, OneWireTraffic(true, {0, 0}), never, false},
    };
}

}  // namespace

uint64_t SamplesToReach(uint64_t ticks, const TriggerClock& clock)
{
    return uint64_t(std::ceil(double(ticks) / TimerTicksPerSample(clock)));
}

uint64_t SamplesToPass(uint64_t ticks, const TriggerClock& clock) { return SamplesToReach(ticks + 1, clock); }

std::vector<PlugTriggerCase> PlugTriggerCases(const TriggerClock& clock, int channel)
{
    std::vector<PlugTriggerCase> cases = {
        SerialCase(clock, channel, 0xF0, kUartParityNone, 0xF0),
        SerialCase(clock, channel, 0xF0, kUartParityNone, 0xF1),
        SerialCase(clock, channel, 0xF0, kUartParityOdd, 0xF0),
        SerialCase(clock, channel, 0xF0, kUartParityOdd, 0x70),
        SerialCase(clock, channel, 0x55, kUartParityOdd, 0x55),
        SerialCase(clock, channel, 0x55, kUartParityOdd, 0x54),
    };
    for (PlugTriggerCase& c : OneWireCases(clock, channel))
        cases.push_back(std::move(c));
    return cases;
}

SignalGenerator LineSignal(const std::vector<uint8_t>& line, int channel, uint64_t phase)
{
    Track track{{}, 1, channel};
    track.pattern.assign(line.begin(), line.end());
    const size_t delay = size_t(phase % track.pattern.size());
    std::rotate(track.pattern.rbegin(), track.pattern.rbegin() + ptrdiff_t(delay), track.pattern.rend());
    SignalGenerator generator;
    generator.AddTrack(track);
    return generator;
}

void CheckPlugFiring(CDriverHarness& h, const std::vector<TriggerStep>& records, const PlugTriggerCase& c,
                     DWORD channel)
{
    constexpr int kPollsWithoutTrigger = 8;  // some 500000 samples: a period of every line at every rate
    h.Capture(records, channel, kPollsWithoutTrigger);
    const SimCaptureRecord record = h.model->LastCapture();
    ASSERT_GT(record.samplesTaken, 0u);
    auto high = [&](uint64_t n) { return (h.model->ExpectedSample(n) & channel) != 0; };
    const std::optional<uint64_t> expected = c.expected(high, record.samplesTaken);
    ASSERT_EQ(expected.has_value(), c.holdsEvent) << "the line does not hold what the case says";
    ASSERT_EQ(record.triggered, expected.has_value())
        << (record.triggered ? "fired at sample " + std::to_string(record.triggerSample) : "did not fire");
    if (!expected) return;
    EXPECT_EQ(record.triggerSample, *expected);
}

void CheckRefused(CDriverHarness& h, const std::vector<TriggerStep>& records, DWORD channel)
{
    EXPECT_FALSE(h.device->VLI_SetTrigger(records.data(), int(records.size())));
    EXPECT_FALSE(h.Capture(records, channel, 1));
    EXPECT_EQ(h.model->LastCapture().samplesTaken, 0u) << "captured on a trigger it refused";
}

void CheckPlugTriggersOn(const AnalyzerAt& analyzerAt, const std::vector<float>& rates, int channel,
                         const AnalyzerTrigger& trigger)
{
    const DWORD line = 1u << channel;
    for (float rate : rates) {
        for (const PlugTriggerCase& c : PlugTriggerCases({rate}, channel)) {
            const std::vector<TriggerStep> records = trigger.handOver ? trigger.handOver(c.records, rate) : c.records;
            if (c.records.size() > trigger.maxRecords) {
                SCOPED_TRACE(c.what + " at " + std::to_string(int(rate / 1e6f)) + " MHz, more records than it holds");
                CheckRefused(*analyzerAt(rate, LineSignal(c.line, channel, 0)), records, line);
                continue;
            }
            for (uint64_t phase : PhasesAt(rate)) {
                SCOPED_TRACE(c.what + " at " + std::to_string(int(rate / 1e6f)) + " MHz, phase " +
                             std::to_string(phase) + " ticks");
                const std::unique_ptr<CDriverHarness> h = analyzerAt(rate, LineSignal(c.line, channel, phase));
                CheckPlugFiring(*h, records, c, line);
            }
        }
    }
}

}  // namespace vynsim
