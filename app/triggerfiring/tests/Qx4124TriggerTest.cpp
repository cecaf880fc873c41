// The QX4124's timed, counted and plug-in triggers as the program compiles them and converts their
// times to samples, packed by its driver and run by its simulated analyzer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PlugTriggers.h"
#include "TimedTriggers.h"
#include "acquisition/TriggerTimeConversion.h"
#include "drivers/gen1/QX4100/Protocol.h"
#include "drivers/gen1/QX4100/tests/SettingsBlobFor.h"
#include "drivers/sim/QX4100Model.h"

namespace qx4124_triggers {

namespace q = qx4100;

constexpr int kTriggerChannel = 5;
constexpr DWORD kTriggerLine = 1u << kTriggerChannel;

// A QX4124 at the rate, driven by the signal.
std::unique_ptr<vynsim::CDriverHarness> QX4124At(float rate, vynsim::SignalGenerator signal)
{
    auto h = std::make_unique<vynsim::CDriverHarness>("QX4124",
                                                      vynsim::CQX4100Model::Attach("QX4124", 0, std::move(signal)));
    h->OpenDocument();
    q::CaptureSettings s;
    s.Rate = rate;
    s.TriggerPercent = 30;
    EXPECT_TRUE(h->LoadBlob(qx4100::testing::Blob(q::FindModel("QX4124")->blobTag, s)));
    return h;
}

// The records as the host hands them to this analyzer, whose timer counts samples.
std::vector<TriggerStep> InSamples(std::vector<TriggerStep> records, float rate)
{
    EXPECT_TRUE(CountsTimersInSamples("QX4124"));
    ConvertTimerCounts(records, rate);
    return records;
}

// The simple page's timed and counted types through the host's conversion of their times to
// samples (the count that keeps the comparison: at 10 MHz "longer than 1050 ns" takes 11 samples
// and "shorter" ends within 10), the driver's packing and the analyzer's timer, which counts samples. The count waits for the value
// to go after each arrival, so long pulses count once.
TEST(Qx4100Driver, TimedAndCountedTypesFireAtTheirEventAtEveryRateAndPhase)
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
        {"1050 ns at 10 MHz, 1050 ns", 1e7f, WidthForm("1", "1050", "ns"), {Lasts, 11}, {10.5}, 5, ByPhase},
        {"20 us at 1 MHz, 19/20", 1e6f, WidthForm("1", "20", "us"), {Lasts, 20}, {19, 20}, 4, Always},
        {"20 us at 1 MHz, a sample short", 1e6f, WidthForm("1", "20", "us"), {Lasts, 20}, {19}, 4, Never},
        {"< 1050 ns at 100 MHz, 106/104",
         1e8f,
         ShortWidthForm("1", "1050", "ns"),
         {Shorter, 105},
         {106, 104},
         20,
         Always},
        {"< 1050 ns at 100 MHz, 105", 1e8f, ShortWidthForm("1", "1050", "ns"), {Shorter, 105}, {105}, 20, Never},
        {"< 1050 ns at 10 MHz, 11/10", 1e7f, ShortWidthForm("1", "1050", "ns"), {Shorter, 11}, {11, 10}, 5, Always},
        {"< 1050 ns at 10 MHz, 11", 1e7f, ShortWidthForm("1", "1050", "ns"), {Shorter, 11}, {11}, 5, Never},
        {"< 1050 ns at 10 MHz, 1050 ns", 1e7f, ShortWidthForm("1", "1050", "ns"), {Shorter, 11}, {10.5}, 5, ByPhase},
        {"< 20 us at 1 MHz, 21/19", 1e6f, ShortWidthForm("1", "20", "us"), {Shorter, 20}, {21, 19}, 4, Always},
        {"< 20 us at 1 MHz, 20", 1e6f, ShortWidthForm("1", "20", "us"), {Shorter, 20}, {20}, 4, Never},
        {"2 us after at 10 MHz", 1e7f, DelayForm("1", "2", "us"), {Delay, 20}, {4}, 40, Always},
        {"500 ns after the end at 100 MHz, 8/7",
         1e8f,
         EndDelayForm("1", "500", "ns"),
         {EndDelay, 50},
         {8, 7},
         100,
         Always},
        {"2 us after the end at 10 MHz, 2/3", 1e7f, EndDelayForm("1", "2", "us"), {EndDelay, 20}, {2, 3}, 40, Always},
        {"20 us after the end at 1 MHz, 4/5", 1e6f, EndDelayForm("1", "20", "us"), {EndDelay, 20}, {4, 5}, 30, Always},
        {"after the end, no end at 1 MHz", 1e6f, EndDelayForm("1", "20", "us"), {EndDelay, 20}, {10}, 0, Never},
        {"3rd at 100 MHz", 1e8f, CountForm("1", "3"), {Arrives, 3}, {2, 3}, 5, Always},
        {"3rd at 100 MHz, 50 samples each", 1e8f, CountForm("1", "3"), {Arrives, 3}, {50}, 30, Always},
        {"3rd at 10 MHz, 1 sample each", 1e7f, CountForm("1", "3"), {Arrives, 3}, {1}, 3, Always},
        {"4th at 1 MHz", 1e6f, CountForm("1", "4"), {Arrives, 4}, {2.5}, 2, Always},
    };
    for (const vynsim::TimedCase& c : cases) {
        for (uint64_t phase : vynsim::PhasesAt(c.rate)) {
            SCOPED_TRACE(std::string(c.what) + ", phase " + std::to_string(phase) + " ticks");
            const auto h = QX4124At(c.rate, vynsim::PulseSignal(c, kTriggerChannel, phase));
            vynsim::CheckFiring(*h, InSamples(vynsim::CompileSimpleForm(c.form, kTriggerLine), c.rate), c,
                                kTriggerLine);
        }
    }
}

// The plug-in triggers that time the line (the serial character of HART and OpenTherm, 1-Wire's
// reset and bits) fire at their event at every rate and phase, and never on a line without it;
// with the host's conversion of their times to samples. A trigger of more records than the
// analyzer holds (16: the serial 0x55 with parity) is refused, and the user reads why.
TEST(Qx4100Driver, PlugInTriggersFireAtTheirEventAtEveryRateAndPhase)
{
    const vynsim::AnalyzerTrigger qx4124{size_t(q::kMaxTriggerRecords), InSamples};
    vynsim::CheckPlugTriggersOn(QX4124At, {1e6f, 1e7f, 1e8f}, kTriggerChannel, qx4124);

    int refused = 0;
    for (const vynsim::PlugTriggerCase& c : vynsim::PlugTriggerCases({1e7f}, kTriggerChannel)) {
        const std::vector<TriggerStep> records = InSamples(c.records, 1e7f);
        const q::TriggerPlan plan =
            q::PlanTriggerTable(reinterpret_cast<const uint8_t*>(records.data()), int(records.size()));
        if (plan.refusal == q::TriggerRefusal::None) continue;
        SCOPED_TRACE(c.what);
        ++refused;
        EXPECT_GT(c.records.size(), size_t(q::kMaxTriggerRecords));
        EXPECT_EQ(q::RefusalText(plan, "QX4124", false),
                  "The QX4124's trigger memory holds 16 trigger steps; this trigger needs " +
                      std::to_string(c.records.size()) + ". Please choose a simpler trigger.");
    }
    EXPECT_EQ(refused, 2);  // the serial 0x55 with parity, on a line with it and on one without
}

}  // namespace qx4124_triggers
