#pragma once
// Fires trigger records as an analyzer would: the host's records through the driver's own packing,
// the packed records decoded as the simulated analyzer decodes its trigger memory, and the
// simulator's trigger evaluator run sample by sample over a signal sampled at a rate and a phase.
//
//   const Levels signal = ...;                      // the channels' levels at every 5 ns tick
//   const Firing f = Fire(Qx5532(), records, 25e6f, signal, 3);
//   if (f.fired) ... f.sample ...                     // the first sample whose step captured
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TriggerStep.h"
#include "drivers/sim/blocks/TriggerEvaluator.h"

namespace triggerfire {

// The levels of channels 0-31 at every tick of the 200 MHz base clock.
using Levels = std::vector<uint32_t>;
// What an analyzer sampled: sample n at tick n x ticks-per-sample + phase.
using Samples = std::vector<uint32_t>;

struct Analyzer {
    const char* name;
    std::vector<float> rates;  // three the analyzer takes
    int maxRecords;            // the trigger memory's records
    bool timerInSamples;       // the host converts timer counts to samples before the start
    std::vector<uint8_t> (*pack)(const std::vector<TriggerStep>& steps);
    vynsim::SimTriggerStep (*decode)(const uint8_t* record);
    int recordBytes;
    // Why the driver refuses the records, in the words the user reads (none: it takes them all).
    std::string (*whyRefused)(const std::vector<TriggerStep>& steps) = nullptr;
    DWORD offers = 0x3FFF;  // the trigger types its trigger page offers (VLI_GetTrigCaps)
};

const Analyzer& Qx5532();
const Analyzer& Qx4632();
const Analyzer& Qx4124();
const Analyzer& Qx7134();
const Analyzer& Qxk4164();

uint64_t TicksPerSample(float rate);
Samples Sample(const Levels& levels, float rate, uint64_t phase);

struct Firing {
    bool taken = true;    // false: the driver refused the records (no packing)
    std::string refusal;  // then why, as the driver tells the user
    std::optional<uint64_t> sample;
};
// The records as the analyzer holds them at a rate: packed by its driver (or refused) and decoded
// from its trigger memory once, to run over many signals.
struct LoadedTrigger {
    bool taken = true;
    std::string refusal;
    std::vector<vynsim::SimTriggerStep> steps;
    float rate = 0;
    bool timerInSamples = false;
};
LoadedTrigger Load(const Analyzer& analyzer, const std::vector<TriggerStep>& records, float rate);
// Arms the trigger at the first of the samples, taken at the phase, and runs it to the first
// sample whose step captures.
std::optional<uint64_t> FirstFiring(const LoadedTrigger& trigger, const Samples& samples, uint64_t phase);

// Arms the records at sample 0 of the signal at the rate and phase and runs them to the end.
Firing Fire(const Analyzer& analyzer, const std::vector<TriggerStep>& records, float rate, const Levels& levels,
            uint64_t phase);

// The result of a trigger on an analyzer at a rate, over every phase of the sample clock.
struct Verdict {
    bool taken = true;
    std::string refusal;  // why the driver did not take it, when it says
    int phases = 0;
    int atEvent = 0;
    int late = 0;
    int missed = 0;
    int falseFirings = 0;      // before the event, or on the signal without it
    std::string firstProblem;  // the first phase that did not fire at the event, in words
    std::string Text() const;
    bool Good() const { return taken && atEvent == phases && late == 0 && missed == 0 && falseFirings == 0; }
};

// Where a trigger must fire on what the analyzer sampled (none: the samples hold no event).
using ExpectedAt = std::function<std::optional<uint64_t>(const Samples& samples, float rate)>;

struct FiringCase {
    std::string trigger;
    std::vector<TriggerStep> records;
    Levels withEvent;
    Levels withoutEvent;  // a signal of the same kind that holds no event
    ExpectedAt expected;
    // The trigger type the records were built for (a plug-in's records name none).
    WORD Type() const;
};

Verdict Judge(const Analyzer& analyzer, const FiringCase& c, float rate);

}  // namespace triggerfire
