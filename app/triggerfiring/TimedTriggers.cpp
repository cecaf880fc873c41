/*
 * Builds pulse trains and trigger records, works out from sampled levels where a timed or counted
 * trigger must fire, and compares that with what the simulated analyzer did. CheckFiring joins the
 * parts: it captures first, then hands ExpectedFiring the model's own samples, limited to the
 * number taken. The expectation therefore follows the widths as sampled at the current phase, not
 * the nominal widths of the case.
 */
#include "TimedTriggers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "BusDef.h"
#include "drivers/sim/blocks/SimCaptureModel.h"

namespace vynsim {

Track PulseTrain(int channel, const std::vector<uint64_t>& widths, uint64_t gap, uint64_t phase)
{
    Track train{{}, 1, channel};
    for (uint64_t width : widths) {
        train.pattern.insert(train.pattern.end(), width, 1);
        train.pattern.insert(train.pattern.end(), gap, 0);
    }
    // The pattern must not be empty, as its length is the divisor. Rotating through reverse
    // iterators shifts it right: width 2, gap 3 and phase 1 turn 11000 into 01100, and phase 4
    // gives 10001, with the pulse split across the repeat.
    const size_t delay = size_t(phase % train.pattern.size());
    std::rotate(train.pattern.rbegin(), train.pattern.rbegin() + ptrdiff_t(delay), train.pattern.rend());
    return train;
}

SimpleTriggerForm WidthForm(const char* value, const char* time, const char* unit)
{
    return {"DataWidth", "Pulse", unit, ">", value, time, ""};
}

SimpleTriggerForm ShortWidthForm(const char* value, const char* time, const char* unit)
{
    return {"DataWidth", "Pulse", unit, "<", value, time, ""};
}

SimpleTriggerForm DelayForm(const char* value, const char* time, const char* unit)
{
    return {"Fdelay", "Pulse", unit, "", value, time, ""};
}

SimpleTriggerForm EndDelayForm(const char* value, const char* time, const char* unit)
{
    return {"Bdelay", "Pulse", unit, "", value, time, ""};
}

SimpleTriggerForm CountForm(const char* value, const char* arrivals)
{
    // The number of arrivals takes the place that holds the time in the other forms; unit and
    // comparison stay empty.
    return {"DataCount", "Pulse", "", "", value, arrivals, ""};
}

namespace {

// The name must be the one the forms use for their bus, or they would not refer to these channels.
BusArray PulseBus(DWORD channels)
{
    BusDef bus;
    bus.Name = "Pulse";
    bus.Mask.Words[0] = channels;
    return {bus};
}

}  // namespace

std::vector<TriggerStep> CompileSimpleForm(const SimpleTriggerForm& form, DWORD busChannels, CString* refusal)
{
    const BusArray buses = PulseBus(busChannels);
    const CBusArrayBusList list(buses);
    CSimpleTriggerCompiler compiler(list, "");
    std::vector<TriggerStep> table(kTriggerTableSize);
    const int count = compiler.CompileSimpleTrigger(form, TriggerTableSpan(table.data(), kTriggerTableSize));
    // A caller that passes `refusal` judges the outcome itself, so no expectation is made on the
    // count here.
    if (refusal)
        *refusal = compiler.GetLastError();
    else
        EXPECT_GT(count, 0) << compiler.GetLastError().GetString();
    // The table was made at full size for the compiler to fill; it is cut to the records written,
    // and a count of zero or less leaves it empty.
    table.resize(size_t(std::max(count, 0)));
    return table;
}

std::vector<TriggerStep> CompileStateSteps(const std::vector<TriggerStateStep>& steps, DWORD busChannels)
{
    const BusArray buses = PulseBus(busChannels);
    const CBusArrayBusList list(buses);
    CStateMachineCompiler compiler(list);
    std::vector<TriggerStep> table(kTriggerTableSize);
    const int count = compiler.CompileStateMachine(steps, TriggerTableSpan(table.data(), kTriggerTableSize));
    // A failed expectation does not end the function, so the caller still gets a table, an empty
    // one.
    EXPECT_GT(count, 0) << compiler.GetLastError().GetString();
    table.resize(size_t(std::max(count, 0)));
    return table;
}

namespace {

// The samples, from `from` on, at which the value arrives: present there and not just before (or,
// unless it must rise, present at `from` itself).
std::vector<uint64_t> Arrivals(const std::function<bool(uint64_t)>& valueAt, uint64_t from, uint64_t end, bool onRise)
{
    std::vector<uint64_t> at;
    for (uint64_t n = from; n < end; ++n) {
        if (!valueAt(n)) continue;
        // With the value present at samples 0 and 1 and `from` 1, sample 1 is an arrival unless
        // `onRise` is set; then the value must first go away and come back.
        const bool arrives = onRise ? n > 0 && !valueAt(n - 1) : n == from || !valueAt(n - 1);
        if (arrives) at.push_back(n);
    }
    return at;
}

// The samples present from `start` on, up to `end`.
uint64_t Lasted(const std::function<bool(uint64_t)>& valueAt, uint64_t start, uint64_t end)
{
    uint64_t n = start;
    // Counting stops at `end`, so a result that reaches it says only that the value lasted at
    // least that long.
    while (n < end && valueAt(n))
        ++n;
    return n - start;
}

// The samples, from `from` on, at which the value ends: absent there and present just before.
std::vector<uint64_t> Ends(const std::function<bool(uint64_t)>& valueAt, uint64_t from, uint64_t end)
{
    std::vector<uint64_t> at;
    for (uint64_t n = std::max<uint64_t>(from, 1); n < end; ++n) {
        if (!valueAt(n) && valueAt(n - 1)) at.push_back(n);
    }
    return at;
}

}  // namespace

std::optional<uint64_t> ExpectedFiring(const TimedEvent& event, const std::function<bool(uint64_t)>& valueAt,
                                       uint64_t samplesTaken)
{
    std::optional<uint64_t> fire;
    switch (event.kind) {
    case TimedEvent::Lasts:
        for (uint64_t start : Arrivals(valueAt, 1, samplesTaken, event.onRise)) {
            // The count is capped at the required length, so equality means "at least". An arrival
            // at 10 that must last 105 fires at 116; a pulse of 104 is passed over for the next
            // arrival.
            if (Lasted(valueAt, start, start + event.samples) == event.samples) {
                fire = start + event.samples + 1;
                break;
            }
        }
        break;
    case TimedEvent::Shorter:
        // A rise is demanded whatever `onRise` says, because a value already present at the start
        // has an unknown length.
        for (uint64_t start : Arrivals(valueAt, 1, samplesTaken, true)) {
            const uint64_t lasted = Lasted(valueAt, start, samplesTaken);
            // A pulse still running at the last sample could yet grow too long, and no arrival can
            // follow it.
            if (start + lasted == samplesTaken) break;  // not ended yet
            if (lasted < event.samples) {
                fire = start + lasted + 1;
                break;
            }
        }
        break;
    case TimedEvent::Delay: {
        const std::vector<uint64_t> arrivals = Arrivals(valueAt, 0, samplesTaken, event.onRise);
        // Only the first arrival counts, and sample 0 may be one. A delay of 0 is treated as 1: an
        // arrival at 10 fires at 12 for both, and at 16 for a delay of 5.
        if (!arrivals.empty()) fire = arrivals.front() + std::max<uint64_t>(event.samples, 1) + 1;
        break;
    }
    case TimedEvent::EndDelay: {
        const std::vector<uint64_t> ends = Ends(valueAt, 1, samplesTaken);
        if (!ends.empty()) fire = ends.front() + std::max<uint64_t>(event.samples, 1) + 1;
        break;
    }
    case TimedEvent::Arrives: {
        const std::vector<uint64_t> arrivals = Arrivals(valueAt, 1, samplesTaken, event.onRise);
        // The test for at least 1 keeps the index from wrapping below zero; a count of 0 never
        // fires.
        if (event.samples >= 1 && arrivals.size() >= event.samples) fire = arrivals[event.samples - 1] + 1;
        break;
    }
    }
    // The last sample taken is samplesTaken - 1, so a firing at samplesTaken already lies outside
    // the capture.
    if (fire && *fire >= samplesTaken) fire.reset();  // not reached yet
    return fire;
}

std::vector<uint64_t> PhasesAt(float rate)
{
    const uint64_t ticksPerSample = uint64_t(kTicksPerSecond / double(rate));
    if (ticksPerSample <= 3) {
        std::vector<uint64_t> every;
        for (uint64_t tick = 0; tick < ticksPerSample; ++tick)
            every.push_back(tick);
        return every;
    }
    // At 10 MHz a sample is 20 ticks of 5 ns, which gives delays of 0, 6 and 13.
    return {0, ticksPerSample / 3, 2 * ticksPerSample / 3};
}

SignalGenerator PulseSignal(const TimedCase& c, int channel, uint64_t phase)
{
    const double ticksPerSample = kTicksPerSecond / double(c.rate);
    // Rounds to the nearest tick. At 100 MHz a width of 104.5 samples becomes 209 ticks, which is
    // sampled as 104 or 105 samples depending on the phase.
    auto ticks = [&](double samples) { return uint64_t(samples * ticksPerSample + 0.5); };
    std::vector<uint64_t> widths;
    for (double w : c.widths)
        widths.push_back(ticks(w));
    SignalGenerator generator;
    generator.AddTrack(PulseTrain(channel, widths, ticks(c.gap), phase));
    return generator;
}

void CheckFiring(CDriverHarness& h, const std::vector<TriggerStep>& trigger, const TimedCase& c, DWORD channel)
{
    constexpr int kPollsWithoutTrigger = 3;  // some 200000 samples: many pulses at every rate
    h.Capture(trigger, channel, kPollsWithoutTrigger);
    const SimCaptureRecord record = h.model->LastCapture();
    ASSERT_GT(record.samplesTaken, 0u);
    // `channel` is a mask here, not the index PulseSignal takes. Only the lowest bit of the form's
    // value matters: 1 looks for the channel high, 0 for it low.
    const DWORD value = std::strtoul(c.form.text1.GetString(), nullptr, 0) & 1 ? channel : 0;  // a one-channel bus
    auto valueAt = [&](uint64_t n) { return (h.model->ExpectedSample(n) & channel) == value; };
    const std::optional<uint64_t> expected = ExpectedFiring(c.event, valueAt, record.samplesTaken);
    // Checks the signal before the trigger, so that a case whose signal lacks the intended event,
    // or holds an unwanted one, fails even if the analyzer agrees with the expectation.
    if (c.fires == Fires::Always) {
        ASSERT_TRUE(expected) << "the signal holds no event";
    } else if (c.fires == Fires::Never) {
        ASSERT_FALSE(expected) << "the signal holds an event at sample " << *expected;
    }
    ASSERT_EQ(record.triggered, expected.has_value())
        << (record.triggered ? "fired at sample " + std::to_string(record.triggerSample) : "did not fire");
    // Without a firing there is no trigger sample to compare, so the check ends here.
    if (!expected) return;
    EXPECT_EQ(record.triggerSample, *expected);
    std::string first;
    EXPECT_EQ(h.Mismatches(channel, &first), 0) << first;
}

}  // namespace vynsim
