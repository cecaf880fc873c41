#pragma once
// Plug-in triggers fired on the simulated analyzers: the records a plug-in's builder gives (as the
// host hands them to a driver), a line that carries the trigger's event, or does not, and the
// sample where the trigger must fire on the line as the analyzer sampled it. The serial character
// trigger of HART and OpenTherm (one builder serves both) and the 1-Wire reset and bit triggers.
//
//   vynsim::CheckPlugTriggersOn(QX5532At, {1e7f, 1e8f, 2e8f}, kChannel, {});
//
// where QX5532At(rate, signal) attaches the simulated analyzer with the signal and loads the
// driver's settings for the rate.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TriggerStep.h"
#include "drivers/sim/SignalGenerator.h"
#include "drivers/sim/harness/DriverHarness.h"

namespace vynsim {

// The sample clock an analyzer's trigger timer runs beside. The expectations count time as it
// passes on the line: an analyzer whose timer counts samples (the QX4100 family) must fire where
// one counting 10 ns ticks does, so the host's conversion of its limits is on trial, not copied.
struct TriggerClock {
    float rate = 0;
};

// Samples from a timer start until `ticks` of 10 ns have passed, and until more have.
uint64_t SamplesToReach(uint64_t ticks, const TriggerClock& clock);
uint64_t SamplesToPass(uint64_t ticks, const TriggerClock& clock);

// The levels of a sampled line: high(n) says whether it is high at sample n.
using SampledLine = std::function<bool(uint64_t)>;

struct PlugTriggerCase {
    std::string what;
    std::vector<TriggerStep> records;  // as the plug-in builds them: times in ticks of 10 ns
    std::vector<uint8_t> line;         // one period of the line, a level a base-clock tick; it repeats
    // The sample at which the trigger must fire on the first `samplesTaken` samples of the line;
    // none when they hold no event. The serial trigger fires once the character's last run has
    // lasted its time (less 0.45 of a bit), 1-Wire's reset one sample after the presence falls (or,
    // without a presence, after the longest wait for it), a bit one sample after its low ends.
    std::function<std::optional<uint64_t>(const SampledLine& high, uint64_t samplesTaken)> expected;
    // The line holds the event; checked against `expected`, so that a line meant to hold none
    // cannot pass by holding one that the trigger misses too.
    bool holdsEvent = true;
};

// The plug-in triggers at the clock's rate on a line on `channel`, each on a line with its event
// and on one without.
std::vector<PlugTriggerCase> PlugTriggerCases(const TriggerClock& clock, int channel);

// The line on the channel, `phase` base-clock ticks late.
SignalGenerator LineSignal(const std::vector<uint8_t>& line, int channel, uint64_t phase);

// An analyzer at a rate, driven by a signal, its settings loaded.
using AnalyzerAt = std::function<std::unique_ptr<CDriverHarness>(float rate, SignalGenerator signal)>;
// How the host hands records to the analyzer (for one whose timer counts samples, the host's
// conversion of the records' times), and how many records it holds (it must refuse a trigger of
// more).
struct AnalyzerTrigger {
    size_t maxRecords = size_t(kTriggerTableSize);
    std::function<std::vector<TriggerStep>(std::vector<TriggerStep>, float rate)> handOver;
};

// Every case at each rate and at every phase of its line against the sample clock; a case of more
// records than the analyzer holds is refused, and nothing is captured.
void CheckPlugTriggersOn(const AnalyzerAt& analyzerAt, const std::vector<float>& rates, int channel,
                         const AnalyzerTrigger& trigger);

// Captures with the records and checks that the trigger fired where the case expects it on the
// samples taken, or did not fire when they hold no event.
void CheckPlugFiring(CDriverHarness& h, const std::vector<TriggerStep>& records, const PlugTriggerCase& c,
                     DWORD channel);

// The driver refuses the records and starts no capture on them.
void CheckRefused(CDriverHarness& h, const std::vector<TriggerStep>& records, DWORD channel);

}  // namespace vynsim
