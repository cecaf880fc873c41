// The simple trigger page's pulse-width, delay and count types, compiled by the program, packed
// by the driver and run by the simulated analyzer's trigger timer and counter: each fires where
// the sampled pulses put its event, at every rate and phase, and never on pulses that miss it.
#include <gtest/gtest.h>

#include "DriverHarness.h"
#include "drivers/sim/harness/TimedTriggers.h"

namespace {

using vynsim::CountForm;
using vynsim::DelayForm;
using vynsim::Fires;
using vynsim::TimedCase;
using vynsim::TimedEvent;
using vynsim::WidthForm;

constexpr int kChannel = 3;
constexpr DWORD kPulse = 1u << kChannel;

// The timer counts 10 ns: 1050 ns lasts 105 samples at 100 MHz, 210 at 200 MHz, and at 10 MHz the
// 11 samples (1100 ns) that first reach it. Pulses a sample short of the width never fire it; the
// width fires at the longer pulse after a shorter one, the count at the n-th arrival, not before.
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
    {"2 us after at 10 MHz", 1e7f, DelayForm("1", "2", "us"), {Delay, 20}, {4}, 40, Always},
    {"500 ns after at 200 MHz", 2e8f, DelayForm("1", "500", "ns"), {Delay, 100}, {4}, 400, Always},
    {"3rd at 100 MHz", 1e8f, CountForm("1", "3"), {Arrives, 3}, {2}, 5, Always},
    {"3rd at 100 MHz, 50 samples each", 1e8f, CountForm("1", "3"), {Arrives, 3}, {50}, 30, Always},
    {"5th at 200 MHz", 2e8f, CountForm("1", "5"), {Arrives, 5}, {3, 20}, 7, Always},
    {"2nd at 10 MHz, 2 or 3 samples each", 1e7f, CountForm("1", "2"), {Arrives, 2}, {2.5}, 2, Always},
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

TEST(DriverTrigger, TimedAndCountedTypesFireAtTheirEventAtEveryRateAndPhase)
{
    for (const TimedCase& c : kTimedCases) {
        for (uint64_t phase : vynsim::PhasesAt(c.rate)) {
            SCOPED_TRACE(std::string(c.what) + ", phase " + std::to_string(phase) + " ticks");
            vynsim::CDriverHarness h(
                "QX5532", vynsim::CQX5200Model::Attach("QX5532", 0, vynsim::PulseSignal(c, kChannel, phase)));
            h.OpenDocument();
            ASSERT_TRUE(h.LoadBlob(SettingsBlob(SettingsAt(c.rate), qx5200::FindModel("QX5532")->blobTagCurrent)));
            vynsim::CheckFiring(h, vynsim::CompileSimpleForm(c.form, kPulse), c, kPulse);
        }
    }
}

}  // namespace
