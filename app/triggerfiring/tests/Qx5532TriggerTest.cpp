// The simple trigger page's pulse-width, delay and count types, compiled by the program, packed
// by the driver and run by the simulated analyzer's trigger timer and counter: each fires where
// the sampled pulses put its event, at every rate and phase, and never on pulses that miss it.
#include <gtest/gtest.h>

#include <memory>

#include "PlugTriggers.h"
#include "TimedTriggers.h"
#include "drivers/gen1/QX5200/tests/DriverHarness.h"

namespace {

using vynsim::CountForm;
using vynsim::DelayForm;
using vynsim::EndDelayForm;
using vynsim::Fires;
using vynsim::ShortWidthForm;
using vynsim::TimedCase;
using vynsim::TimedEvent;
using vynsim::WidthForm;

constexpr int kChannel = 3;
constexpr DWORD kPulse = 1u << kChannel;

// The timer counts 10 ns: 1050 ns lasts 105 samples at 100 MHz, 210 at 200 MHz, and at 10 MHz the
// 11 samples (1100 ns) that first reach it. Pulses a sample short of the width never fire it; the
// width fires at the longer pulse after a shorter one, "<" at the end of the shorter pulse after
// a longer one, the count at the n-th arrival, not before, however long the pulses last. The
// delay after the end times from the end of a pulse of any length, odd or even in samples; a
// level that never ends (the gap 0) holds no end.
using enum TimedEvent::Kind;
using enum Fires;
const TimedCase kTimedCases[] = {
    {"1050 ns at 100 MHz, 104/105", 1e8f, WidthForm("1", "1050", "ns"), {Lasts, 105}, {104, 105}, 20, Always},
    {"1050 ns at 100 MHz, a tick short", 1e8f, WidthForm("1", "1050", "ns"), {Lasts, 105}, {104}, 20, Never},
    {"1050 ns at 200 MHz, 209/210", 2e8f, WidthForm("1", "1050", "ns"), {Lasts, 210}, {209, 210}, 30, Always},
    {"1050 ns at 200 MHz, half a tick short", 2e8f, WidthForm("1", "1050", "ns"), {Lasts, 210}, {209}, 30, Never},
    {"1050 ns at 10 MHz, 10/11", 1e7f, WidthForm("1", "1050", "ns"), {Lasts, 11}, {10, 11}, 5, Always},
    {"1050 ns at 10 MHz, 1000 ns", 1e7f, WidthForm("1", "1050", "ns"), {Lasts, 11}, {10}, 5, Never},
    {"1050 ns at 10 MHz, 1050 ns", 1e7f, WidthForm("1", "1050", "ns"), {Lasts, 11}, {10.5}, 5, ByPhase},
    {"2 us low at 10 MHz", 1e7f, WidthForm("0", "2", "us"), {Lasts, 20}, {3}, 20, Always},
    {"< 1050 ns at 100 MHz, 106/104", 1e8f, ShortWidthForm("1", "1050", "ns"), {Shorter, 105}, {106, 104}, 20, Always},
    {"< 1050 ns at 100 MHz, 105", 1e8f, ShortWidthForm("1", "1050", "ns"), {Shorter, 105}, {105}, 20, Never},
    {"< 1050 ns at 200 MHz, 211/209", 2e8f, ShortWidthForm("1", "1050", "ns"), {Shorter, 210}, {211, 209}, 30, Always},
    {"< 1050 ns at 200 MHz, 210", 2e8f, ShortWidthForm("1", "1050", "ns"), {Shorter, 210}, {210}, 30, Never},
    {"< 1050 ns at 10 MHz, 12/10", 1e7f, ShortWidthForm("1", "1050", "ns"), {Shorter, 11}, {12, 10}, 5, Always},
    {"< 1050 ns at 10 MHz, 1 sample", 1e7f, ShortWidthForm("1", "1050", "ns"), {Shorter, 11}, {30, 1}, 5, Always},
    {"< 1050 ns at 10 MHz, 11", 1e7f, ShortWidthForm("1", "1050", "ns"), {Shorter, 11}, {11}, 5, Never},
    {"< 1050 ns at 10 MHz, 1050 ns", 1e7f, ShortWidthForm("1", "1050", "ns"), {Shorter, 11}, {10.5}, 5, ByPhase},
    {"2 us after at 10 MHz", 1e7f, DelayForm("1", "2", "us"), {Delay, 20}, {4}, 40, Always},
    {"500 ns after at 200 MHz", 2e8f, DelayForm("1", "500", "ns"), {Delay, 100}, {4}, 400, Always},
    {"2 us after the end at 10 MHz, 2/3", 1e7f, EndDelayForm("1", "2", "us"), {EndDelay, 20}, {2, 3}, 40, Always},
    {"500 ns after the end at 200 MHz, 4/5",
     2e8f,
     EndDelayForm("1", "500", "ns"),
     {EndDelay, 100},
     {4, 5},
     400,
     Always},
    {"500 ns after the end at 100 MHz, 8/7", 1e8f, EndDelayForm("1", "500", "ns"), {EndDelay, 50}, {8, 7}, 100, Always},
    {"after the end of a low at 100 MHz", 1e8f, EndDelayForm("0", "500", "ns"), {EndDelay, 50}, {100}, 6, Always},
    {"after the end, no end at 100 MHz", 1e8f, EndDelayForm("1", "500", "ns"), {EndDelay, 50}, {10}, 0, Never},
    {"3rd at 100 MHz", 1e8f, CountForm("1", "3"), {Arrives, 3}, {2}, 5, Always},
    {"3rd at 100 MHz, 50 samples each", 1e8f, CountForm("1", "3"), {Arrives, 3}, {50}, 30, Always},
    {"3rd at 100 MHz, 1 sample each", 1e8f, CountForm("1", "3"), {Arrives, 3}, {1}, 3, Always},
    {"5th at 200 MHz", 2e8f, CountForm("1", "5"), {Arrives, 5}, {3, 20}, 7, Always},
    {"5th at 200 MHz, 1 sample, 2 without", 2e8f, CountForm("1", "5"), {Arrives, 5}, {1}, 2, Always},
    {"2nd at 10 MHz, 2 or 3 samples each", 1e7f, CountForm("1", "2"), {Arrives, 2}, {2.5}, 2, Always},
    {"2nd at 10 MHz, never there", 1e7f, CountForm("0", "2"), {Arrives, 2}, {10}, 0, Never},
};

qx5200::CaptureSettings SettingsAt(float rate)
{
    qx5200::CaptureSettings s;
    s.Rate = rate;
    s.Depth = 4096;
    s.TriggerPercent = 25;
    s.Priority = 1;  // the trigger is armed from the first sample
    EXPECT_TRUE(qx5200::Validate(s, *qx5200::FindModel("QX5532")));
    return s;
}

// A QX5532 at the rate, driven by the signal.
std::unique_ptr<vynsim::CDriverHarness> QX5532At(float rate, vynsim::SignalGenerator signal)
{
    auto h = std::make_unique<vynsim::CDriverHarness>("QX5532",
                                                      vynsim::CQX5200Model::Attach("QX5532", 0, std::move(signal)));
    h->OpenDocument();
    EXPECT_TRUE(h->LoadBlob(SettingsBlob(SettingsAt(rate), qx5200::FindModel("QX5532")->blobTagCurrent)));
    return h;
}

// The trigger on the case's pulses at each phase, on a QX5532 at the case's rate.
void CheckFiringOnQX5532(const TimedCase& c, const std::vector<TriggerStep>& trigger)
{
    for (uint64_t phase : vynsim::PhasesAt(c.rate)) {
        SCOPED_TRACE(std::string(c.what) + ", phase " + std::to_string(phase) + " ticks");
        const auto h = QX5532At(c.rate, vynsim::PulseSignal(c, kChannel, phase));
        vynsim::CheckFiring(*h, trigger, c, kPulse);
    }
}

TEST(DriverTrigger, TimedAndCountedTypesFireAtTheirEventAtEveryRateAndPhase)
{
    for (const TimedCase& c : kTimedCases)
        CheckFiringOnQX5532(c, vynsim::CompileSimpleForm(c.form, kPulse));
}

// Advanced programs that count rises of the pulse, or time from the first one (the page takes
// the timer in ns).
TriggerStateStep Step(const TriggerConditionRow& condition, const TriggerActionRow& then,
                      const TriggerActionRow& otherwise)
{
    TriggerStateStep step;
    step.conditions = {condition};
    step.thenRow = then;
    step.elseRow = otherwise;
    return step;
}

// kind: kConditionAny, or kConditionCounter or kConditionTimer (ns) at least the value
TriggerConditionRow Condition(int kind, DWORD value = 0)
{
    TriggerConditionRow row;
    row.kind = kind;
    row.value1.Words[0] = value;
    return row;
}

TriggerConditionRow PulseRises()
{
    TriggerConditionRow row = Condition(kConditionSignal);
    row.name = "Pulse";
    row.operatorIndex = kSignalGoes;
    row.levelIndex = 1;
    return row;
}

std::vector<TriggerStep> CountRises(DWORD rises)
{
    return vynsim::CompileStateSteps(
        {Step(PulseRises(), {.counterAction = kCounterIncrement, .targetStep = 1}, {.targetStep = 0}),
         Step(Condition(kConditionCounter, rises), {.targetKind = kTargetCapture, .targetStep = 2}, {.targetStep = 0}),
         Step(Condition(kConditionAny), {.targetStep = 2}, {.targetStep = 2})},
        kPulse);
}

std::vector<TriggerStep> TimeFromRise(DWORD nanoseconds)
{
    const TriggerActionRow capture{.targetKind = kTargetCapture, .targetStep = 2};
    return vynsim::CompileStateSteps(
        {Step(PulseRises(), {.timerAction = kTimerStart, .targetStep = 1},
              {.timerAction = kTimerClear, .targetStep = 0}),
         Step(Condition(kConditionTimer, nanoseconds), {.timerAction = kTimerStop, .targetStep = 2}, {.targetStep = 1}),
         Step(Condition(kConditionAny), capture, capture)},
        kPulse);
}

TEST(DriverTrigger, AdvancedProgramsCountAndTimeAtEveryRateAndPhase)
{
    const SimpleTriggerForm high{"", "Pulse", "", "", "1", "", ""};  // no form: the value the programs look for
    struct Case {
        TimedCase timed;
        std::vector<TriggerStep> trigger;
    } cases[] = {
        {{"4th rise at 100 MHz", 1e8f, high, {Arrives, 4, true}, {1, 4}, 1, Always}, CountRises(4)},
        {{"4th rise at 10 MHz", 1e7f, high, {Arrives, 4, true}, {1.5}, 1.5, Always}, CountRises(4)},
        {{"1 us after a rise at 200 MHz", 2e8f, high, {Delay, 200, true}, {30}, 300, Always}, TimeFromRise(1000)},
        {{"1005 ns after a rise at 10 MHz", 1e7f, high, {Delay, 11, true}, {3}, 20, Always}, TimeFromRise(1005)},
    };
    for (const Case& c : cases)
        CheckFiringOnQX5532(c.timed, c.trigger);
}

// The plug-in triggers that time the line (the serial character of HART and OpenTherm, 1-Wire's
// reset and bits) fire at their event at every rate and phase, and never on a line without it.
TEST(DriverTrigger, PlugInTriggersFireAtTheirEventAtEveryRateAndPhase)
{
    vynsim::CheckPlugTriggersOn(QX5532At, {1e7f, 1e8f, 2e8f}, kChannel, {});
}

}  // namespace
