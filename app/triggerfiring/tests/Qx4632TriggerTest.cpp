// The QX4632's timed, counted and plug-in triggers as the program compiles them, packed by its
// driver and run by its simulated analyzer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PlugTriggers.h"
#include "TimedTriggers.h"
#include "drivers/gen1/QX4300/Protocol.h"
#include "drivers/gen1/QX4300/tests/SettingsBlobFor.h"
#include "drivers/sim/QX5200Model.h"

namespace qx4632_triggers {

namespace q = qx4300;

constexpr int kTriggerChannel = 6;
constexpr DWORD kTriggerLine = 1u << kTriggerChannel;

// A QX4632 at the rate, driven by the signal.
std::unique_ptr<vynsim::CDriverHarness> QX4632At(float rate, vynsim::SignalGenerator signal)
{
    auto h = std::make_unique<vynsim::CDriverHarness>("QX4632",
                                                      vynsim::CQX5200Model::Attach("QX4632", 0, std::move(signal)));
    h->OpenDocument();
    EXPECT_TRUE(h->LoadBlob(qx4300::testing::Blob(q::FindModel("QX4632")->blobTagCurrent,
                                                  qx4300::testing::Settings(rate, 0, 0, 4096), false)));
    return h;
}

// The simple page's timed and counted types, packed by this driver (record by record) and run by
// the analyzer's timer of 10 ns ticks and its counter: each fires at its event (one sample after,
// where the step after reads the timer or counter) at every rate and phase, and never on pulses
// that miss it. The count waits for the value to go after each arrival, so long pulses count once.
TEST(Qx4300Driver, TimedAndCountedTypesFireAtTheirEventAtEveryRateAndPhase)
{
    using enum vynsim::TimedEvent::Kind;
    using enum vynsim::Fires;
    using vynsim::CountForm;
    using vynsim::DelayForm;
    using vynsim::EndDelayForm;
    using vynsim::ShortWidthForm;
    using vynsim::WidthForm;
    const vynsim::TimedCase cases[] = {
        {"1050 ns at 100 MHz, 104/105", 1e8f, WidthForm("1", "1050", "ns"), {Lasts, 105}, {104, 105}, 20, Always},
        {"1050 ns at 100 MHz, a tick short", 1e8f, WidthForm("1", "1050", "ns"), {Lasts, 105}, {104}, 20, Never},
        {"1050 ns at 10 MHz, 10/11", 1e7f, WidthForm("1", "1050", "ns"), {Lasts, 11}, {10, 11}, 5, Always},
        {"1050 ns at 10 MHz, 1000 ns", 1e7f, WidthForm("1", "1050", "ns"), {Lasts, 11}, {10}, 5, Never},
        {"< 1050 ns at 100 MHz, 106/104",
         1e8f,
         ShortWidthForm("1", "1050", "ns"),
         {Shorter, 105},
         {106, 104},
         20,
         Always},
        {"< 1050 ns at 100 MHz, 105", 1e8f, ShortWidthForm("1", "1050", "ns"), {Shorter, 105}, {105}, 20, Never},
        {"< 1 us at 25 MHz, 26/24", 25e6f, ShortWidthForm("1", "1", "us"), {Shorter, 25}, {26, 24}, 5, Always},
        {"< 1 us at 25 MHz, 25", 25e6f, ShortWidthForm("1", "1", "us"), {Shorter, 25}, {25}, 5, Never},
        {"< 1050 ns at 10 MHz, 12/10", 1e7f, ShortWidthForm("1", "1050", "ns"), {Shorter, 11}, {12, 10}, 5, Always},
        {"< 1050 ns at 10 MHz, 11", 1e7f, ShortWidthForm("1", "1050", "ns"), {Shorter, 11}, {11}, 5, Never},
        {"2 us after at 25 MHz", 25e6f, DelayForm("1", "2", "us"), {Delay, 50}, {4}, 80, Always},
        {"500 ns after the end at 100 MHz, 8/7",
         1e8f,
         EndDelayForm("1", "500", "ns"),
         {EndDelay, 50},
         {8, 7},
         100,
         Always},
        {"2 us after the end at 25 MHz, 4/5", 25e6f, EndDelayForm("1", "2", "us"), {EndDelay, 50}, {4, 5}, 80, Always},
        {"2 us after the end at 10 MHz, 2/3", 1e7f, EndDelayForm("1", "2", "us"), {EndDelay, 20}, {2, 3}, 40, Always},
        {"after the end, no end at 10 MHz", 1e7f, EndDelayForm("1", "2", "us"), {EndDelay, 20}, {10}, 0, Never},
        {"3rd at 100 MHz", 1e8f, CountForm("1", "3"), {Arrives, 3}, {2, 3}, 5, Always},
        {"3rd at 100 MHz, 50 samples each", 1e8f, CountForm("1", "3"), {Arrives, 3}, {50}, 30, Always},
        {"4th at 25 MHz, 1 sample each", 25e6f, CountForm("1", "4"), {Arrives, 4}, {1}, 3, Always},
        {"2nd at 10 MHz, 2 or 3 samples each", 1e7f, CountForm("1", "2"), {Arrives, 2}, {2.5}, 2, Always},
    };
    for (const vynsim::TimedCase& c : cases) {
        for (uint64_t phase : vynsim::PhasesAt(c.rate)) {
            SCOPED_TRACE(std::string(c.what) + ", phase " + std::to_string(phase) + " ticks");
            const auto h = QX4632At(c.rate, vynsim::PulseSignal(c, kTriggerChannel, phase));
            vynsim::CheckFiring(*h, vynsim::CompileSimpleForm(c.form, kTriggerLine), c, kTriggerLine);
        }
    }
}

// The plug-in triggers that time the line (the serial character of HART and OpenTherm, 1-Wire's
// reset and bits) fire at their event at every rate and phase, and never on a line without it.
TEST(Qx4300Driver, PlugInTriggersFireAtTheirEventAtEveryRateAndPhase)
{
    vynsim::CheckPlugTriggersOn(QX4632At, {1e7f, 25e6f, 1e8f}, kTriggerChannel, {});
}

}  // namespace qx4632_triggers
