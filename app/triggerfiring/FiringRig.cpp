/*
 * Judges trigger records against models of the analyzers. Load passes the records through one
 * analyzer's packing and decodes them back into steps, FirstFiring runs an evaluator over the
 * samples, Fire joins the two, and Judge repeats Fire for each phase of the sample clock and
 * compares the outcome with the sample where the case expects the event. An Analyzer carries what
 * differs between devices as numbers and function pointers, so the code after those tables is
 * common to them. An empty packing stands for a refusal.
 */
#include "FiringRig.h"

#include <algorithm>
#include <sstream>

#include "acquisition/TriggerTimeConversion.h"
#include "drivers/gen1/Demo/Registers.h"
#include "drivers/gen1/Demo/TriggerPlan.h"
#include "drivers/gen1/QX4100/Protocol.h"
#include "drivers/gen1/QX7134/Protocol.h"
#include "drivers/gen1/common/Gen1Protocol.h"
#include "drivers/sim/QX4100Model.h"
#include "drivers/sim/QX5200Model.h"
#include "drivers/sim/QX7134Model.h"
#include "drivers/sim/qxk4164/Qxk4164Trigger.h"

namespace triggerfire {

namespace {

constexpr double kTicksPerSecond = 2e8;

const uint8_t* Raw(const std::vector<TriggerStep>& steps) { return reinterpret_cast<const uint8_t*>(steps.data()); }
int Count(const std::vector<TriggerStep>& steps) { return int(steps.size()); }

// The QX5200 family packs with its state-machine forms, the QX4300 family without (each
// family's PackTrigger calls the shared packing so).
std::vector<uint8_t> PackQx5200(const std::vector<TriggerStep>& s)
{
    return gen1::PackTriggerTable(Raw(s), Count(s), true);
}
std::vector<uint8_t> PackQx4300(const std::vector<TriggerStep>& s)
{
    return gen1::PackTriggerTable(Raw(s), Count(s), false);
}
std::vector<uint8_t> PackQx4100(const std::vector<TriggerStep>& s)
{
    return qx4100::PackTriggerTable(Raw(s), Count(s));
}
std::string WhyQx4124Refuses(const std::vector<TriggerStep>& s)
{
    return qx4100::RefusalText(qx4100::PlanTriggerTable(Raw(s), Count(s)), "QX4124", false);
}

// The QX7134's one register, or nothing where the driver refuses the table.
std::vector<uint8_t> PackQx7134(const std::vector<TriggerStep>& s)
{
    if (!qx7134::RegisterTakes(s.data(), Count(s))) return {};
    const auto reg = qx7134::PackTrigger(s.data(), Count(s));
    return {reg.begin(), reg.end()};
}
std::string WhyQx7134Refuses(const std::vector<TriggerStep>&) { return qx7134::TriggerRefusalText(false); }

// The QXK4164's step registers as the driver writes them, or nothing where it refuses the table.
// Steps past the 16th cannot be reached, and the rig's trigger memory stops there.
std::vector<uint8_t> PackQxk4164(const std::vector<TriggerStep>& s)
{
    const demo::TriggerPlan plan = demo::PlanTriggerTable(s.data(), Count(s));
    std::vector<uint8_t> memory;
    // Stopping at the last reachable step keeps the result within the memory size Load checks, so
    // a longer plan is cut and not refused.
    for (size_t i = 0; i < plan.steps.size() && i < size_t(demo::kReachableSteps); ++i) {
        const auto record = demo::PackTriggerStep(plan.steps[i]);
        memory.insert(memory.end(), record.begin(), record.end());
    }
    return memory;
}
std::string WhyQxk4164Refuses(const std::vector<TriggerStep>& s)
{
    return demo::TriggerRefusalText(demo::PlanTriggerTable(s.data(), Count(s)).refusal, false);
}

}  // namespace

const Analyzer& Qx5532()
{
    // Made on the first call and kept until the program ends. The values follow the order of
    // Analyzer's fields; the two left out here take their defaults, so a refusal by this analyzer
    // carries no text.
    static const Analyzer a{"QX5532",
                            {2e8f, 1e8f, 25e6f},
                            gen1::kMaxTriggerRecords,
                            false,
                            PackQx5200,
                            vynsim::DecodeGen1TriggerRecord,
                            gen1::kHardwareRecordSize};
    return a;
}

const Analyzer& Qx4632()
{
    static const Analyzer a{"QX4632",
                            {1e8f, 5e7f, 25e6f},
                            gen1::kMaxTriggerRecords,
                            false,
                            PackQx4300,
                            vynsim::DecodeGen1TriggerRecord,
                            gen1::kHardwareRecordSize};
    return a;
}

const Analyzer& Qx4124()
{
    // The true is timerInSamples: Load converts the timer counts for the rate, and FirstFiring
    // then counts time in samples.
    static const Analyzer a{"QX4124",
                            {1e8f, 5e7f, 25e6f},
                            qx4100::kMaxTriggerRecords,
                            true,
                            PackQx4100,
                            vynsim::DecodeQX4100TriggerRecord,
                            qx4100::kHardwareRecordSize,
                            WhyQx4124Refuses,
                            qx4100::kTriggerCaps};
    return a;
}

// Its 500 MHz samples fall between the 5 ns ticks of the signals: the three rates here are its
// 200 MHz image and two of its 100 MHz image.
const Analyzer& Qx7134()
{
    static const Analyzer a{"QX7134", {2e8f, 1e8f, 25e6f}, 1,
                            false,    PackQx7134,          vynsim::DecodeQX7134Trigger,
                            16,       WhyQx7134Refuses,    qx7134::kTriggerCaps};
    return a;
}

// The Demo analyzer: 200 MHz in double rate, 100 MHz, and a divided rate.
const Analyzer& Qxk4164()
{
    static const Analyzer a{"QXK4164",
                            {2e8f, 1e8f, 25e6f},
                            demo::kReachableSteps,
                            false,
                            PackQxk4164,
                            vynsim::DecodeQxk4164TriggerStep,
                            int(demo::kTriggerStepBytes),
                            WhyQxk4164Refuses,
                            demo::kTrigCaps};
    return a;
}

// Base clock ticks between samples: 8 at 25 MHz, 2 at 100 MHz. The 0.5 rounds, where the cast
// alone would cut a quotient just under a whole number. The result must be at least 1, since
// Sample advances by it.
uint64_t TicksPerSample(float rate) { return uint64_t(kTicksPerSecond / double(rate) + 0.5); }

Samples Sample(const Levels& levels, float rate, uint64_t phase)
{
    const uint64_t k = TicksPerSample(rate);
    Samples samples;
    for (uint64_t tick = phase; tick < levels.size(); tick += k)
        samples.push_back(levels[tick]);
    return samples;
}

LoadedTrigger Load(const Analyzer& analyzer, const std::vector<TriggerStep>& records, float rate)
{
    // A copy, since the conversion to samples depends on the rate and Judge passes the same
    // records again for the next phase.
    std::vector<TriggerStep> table = records;
    if (analyzer.timerInSamples) ConvertTimerCounts(table, rate);
    LoadedTrigger trigger;
    trigger.rate = rate;
    trigger.timerInSamples = analyzer.timerInSamples;
    const std::vector<uint8_t> packed = table.empty() ? std::vector<uint8_t>{} : analyzer.pack(table);
    // Refused when nothing was packed or when the bytes exceed the memory. The steps stay empty
    // then, so FirstFiring, which takes a remainder by their number, must not be run on the
    // result.
    if (packed.empty() || packed.size() > size_t(analyzer.maxRecords) * size_t(analyzer.recordBytes)) {
        trigger.taken = false;
        if (analyzer.whyRefused) trigger.refusal = analyzer.whyRefused(table);
        return trigger;
    }
    // The trigger memory: the packed records, zero after them, as the models keep it.
    std::vector<uint8_t> memory(size_t(analyzer.maxRecords) * size_t(analyzer.recordBytes), 0);
    std::copy(packed.begin(), packed.end(), memory.begin());
    // Decodes the zero records after the packed ones as well, so steps has maxRecords entries
    // whatever the table's length.
    for (int i = 0; i < analyzer.maxRecords; ++i)
        trigger.steps.push_back(analyzer.decode(&memory[size_t(i) * size_t(analyzer.recordBytes)]));
    return trigger;
}

std::optional<uint64_t> FirstFiring(const LoadedTrigger& trigger, const Samples& samples, uint64_t phase)
{
    const uint64_t k = TicksPerSample(trigger.rate);
    const auto records = int(trigger.steps.size());
    // The evaluator must count in the unit of the time it is given: samples where the timer counts
    // were converted, otherwise base clock ticks, scaled to the timer's tick.
    vynsim::CTriggerEvaluator evaluator(trigger.timerInSamples ? 1 : vynsim::kTicksPerGen1TimerTick);
    for (uint64_t n = 0; n < samples.size(); ++n) {
        // Without conversion the time is the tick that Sample read: with k 8 and phase 3, sample 2
        // is at tick 19.
        const uint64_t time = trigger.timerInSamples ? n : phase + n * k;
        // The evaluator keeps its step from sample to sample, so the samples go in order and each
        // run needs a new evaluator. The modulo wraps a step number past the memory to its start.
        if (evaluator.Fires(trigger.steps[size_t(evaluator.Step() % records)], samples[n], time)) return n;
    }
    return std::nullopt;
}

Firing Fire(const Analyzer& analyzer, const std::vector<TriggerStep>& records, float rate, const Levels& levels,
            uint64_t phase)
{
    const LoadedTrigger trigger = Load(analyzer, records, rate);
    Firing firing;
    firing.taken = trigger.taken;
    firing.refusal = trigger.refusal;
    if (trigger.taken) firing.sample = FirstFiring(trigger, Sample(levels, rate, phase), phase);
    return firing;
}

std::string Verdict::Text() const
{
    if (!taken) return refusal.empty() ? "not taken" : "not taken: " + refusal;
    std::ostringstream out;
    // Eight good phases read "at event 8/8"; the counters after that appear only when they are not
    // zero.
    out << "at event " << atEvent << "/" << phases;
    if (late) out << ", late " << late;
    if (missed) out << ", missed " << missed;
    if (falseFirings) out << ", false " << falseFirings;
    return out.str();
}

WORD FiringCase::Type() const
{
    if (records.empty() || records[0].ProgramType == 0) return kTriggerPlugIn;
    return records[0].ProgramType;
}

Verdict Judge(const Analyzer& analyzer, const FiringCase& c, float rate)
{
    Verdict v;
    const uint64_t k = TicksPerSample(rate);
    // Keeps the first problem and drops later ones, so the text tells of the lowest phase that
    // went wrong.
    auto note = [&](uint64_t phase, const std::string& what) {
        if (v.firstProblem.empty()) {
            std::ostringstream out;
            out << "phase " << phase << ": " << what;
            v.firstProblem = out.str();
        }
    };
    // The phase is the tick of the first sample within a sample period: eight choices at 25 MHz,
    // one at 200 MHz.
    for (uint64_t phase = 0; phase < k; ++phase) {
        ++v.phases;
        const Firing with = Fire(analyzer, c.records, rate, c.withEvent, phase);
        // Load does not see the phase, so a refusal holds for the other phases too and ends the
        // loop with phases at 1.
        if (!with.taken) {
            v.taken = false;
            v.refusal = with.refusal;
            return v;
        }
        const std::optional<uint64_t> expected = c.expected(Sample(c.withEvent, rate, phase), rate);
        // Counted as missed, so a case whose signal shows no event at this rate cannot come out
        // good.
        if (!expected) {
            note(phase, "the signal holds no event at this rate");
            ++v.missed;
        } else if (!with.sample) {
            note(phase, "missed (event at sample " + std::to_string(*expected) + ")");
            ++v.missed;
        } else if (*with.sample == *expected) {
            // With the event at sample 12, firing at 12 counts here, at 14 as late and at 9 as
            // false.
            ++v.atEvent;
        } else if (*with.sample > *expected) {
            note(phase, "fired at " + std::to_string(*with.sample) + ", event at " + std::to_string(*expected));
            ++v.late;
        } else {
            note(phase,
                 "fired at " + std::to_string(*with.sample) + " before the event at " + std::to_string(*expected));
            ++v.falseFirings;
        }
        const Firing without = Fire(analyzer, c.records, rate, c.withoutEvent, phase);
        if (c.expected(Sample(c.withoutEvent, rate, phase), rate))
            note(phase, "the signal without the event holds one");
        // Counted on top of the result above, so one phase can add to both atEvent and
        // falseFirings.
        if (without.sample) {
            note(phase, "fired at " + std::to_string(*without.sample) + " on the signal without the event");
            ++v.falseFirings;
        }
    }
    return v;
}

}  // namespace triggerfire
