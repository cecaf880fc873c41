#pragma once
// What the tests of the timed and counted triggers share, whatever the analyzer: pulse trains on
// one channel, the simple trigger page's records for a form (the program's own compiler), and
// where such a trigger must fire on the levels an analyzer sampled.
//
//   const vynsim::TimedCase c{"1050 ns at 100 MHz", 1e8f, vynsim::WidthForm("1", "1050", "ns"),
//                             {vynsim::TimedEvent::Lasts, 105}, {104, 105}, 20, vynsim::Fires::Always};
//   auto sim = vynsim::CQX5200Model::Attach("QX5532", 0, vynsim::PulseSignal(c, kChannel, phase));
//   ... load settings for c.rate ...
//   vynsim::CheckFiring(h, vynsim::CompileSimpleForm(c.form, 1u << kChannel), c, 1u << kChannel);
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "TriggerStep.h"
#include "drivers/sim/SignalGenerator.h"
#include "drivers/sim/harness/DriverHarness.h"
#include "trigger/SimpleTriggerCompiler.h"
#include "trigger/StateMachineCompiler.h"

namespace vynsim {

// Pulses (level 1) on a channel, of the widths in turn, each followed by `gap` low; widths and gap
// in base-clock ticks. The train repeats; `phase` ticks delay it.
Track PulseTrain(int channel, const std::vector<uint64_t>& widths, uint64_t gap, uint64_t phase);

// The simple trigger page's forms of the timed and counted types over the bus "Pulse": the value
// lasts the time (the comparison ">") or less ("<"), the time after the value arrives or ends,
// the value's n-th arrival.
SimpleTriggerForm WidthForm(const char* value, const char* time, const char* unit);
SimpleTriggerForm ShortWidthForm(const char* value, const char* time, const char* unit);
SimpleTriggerForm DelayForm(const char* value, const char* time, const char* unit);
SimpleTriggerForm EndDelayForm(const char* value, const char* time, const char* unit);
SimpleTriggerForm CountForm(const char* value, const char* arrivals);
// The records the simple trigger page gives for the form, the bus "Pulse" being the channels.
// Without `refusal` the form must compile; with it, a refused form gives no records and its
// reason there.
std::vector<TriggerStep> CompileSimpleForm(const SimpleTriggerForm& form, DWORD busChannels,
                                           CString* refusal = nullptr);
// The records the advanced trigger page gives for the steps, the bus "Pulse" being the channels.
std::vector<TriggerStep> CompileStateSteps(const std::vector<TriggerStateStep>& steps, DWORD busChannels);

// The event of a timed or counted trigger, in samples of the capture.
struct TimedEvent {
    enum Kind {
        Lasts,     // the value has lasted `samples` (the pulse-width type, ">")
        Shorter,   // a pulse of the value, arrived after arming, ends before lasting `samples` ("<")
        Delay,     // `samples` after the value arrives (the delay after arrival)
        EndDelay,  // `samples` after the value ends (the delay after the end)
        Arrives    // the value arrives for the `samples`-th time (the count type)
    };
    Kind kind = Lasts;
    uint64_t samples = 0;
    bool onRise = false;  // the value arrives only where it rises (from a sample without it)
};

// The sample at which the trigger must fire on a capture whose value is present at the samples
// where valueAt says so, up to samplesTaken; none when the capture holds no event. The program
// starts at sample 0, where the pulse-width and count programs set themselves up: a value present
// then is seen from sample 1 (or, where it must rise, not until it rises). Each fires one sample
// after its event, in the step that reads the timer or counter the event has run up (the delays:
// in their closing step). The pulse-width programs need the value absent for three samples
// between pulses; the count program needs it absent at a sample at least two after an arrival
// (so a pulse of one sample needs two without it after).
std::optional<uint64_t> ExpectedFiring(const TimedEvent& event, const std::function<bool(uint64_t)>& valueAt,
                                       uint64_t samplesTaken);

enum class Fires {
    Always,  // the signal holds the event at every phase
    Never,   // at none
    ByPhase  // at some: the sampled widths decide
};

// A trigger of the simple page over a train of pulses of the widths in turn, each followed by the
// gap; widths and gap in samples at the rate (a fraction of a sample makes the sampled width
// depend on the phase).
struct TimedCase {
    const char* what;
    float rate;
    SimpleTriggerForm form;
    TimedEvent event;
    std::vector<double> widths;
    double gap;
    Fires fires;
};

// Delays of the pulses, in base-clock ticks, that put their edges at three phases of the sample
// clock at the rate, or at each where it has fewer (two at 100 MHz, one at 200 MHz).
std::vector<uint64_t> PhasesAt(float rate);
// The case's pulse train on the channel, `phase` base-clock ticks late.
SignalGenerator PulseSignal(const TimedCase& c, int channel, uint64_t phase);

// Captures with the trigger (records as the host hands them to the driver) and checks that it
// fired exactly where the samples of the channel, at the form's value (0 or 1), put the case's
// event, or not at all when the samples taken hold none.
void CheckFiring(CDriverHarness& h, const std::vector<TriggerStep>& trigger, const TimedCase& c, DWORD channel);

}  // namespace vynsim
