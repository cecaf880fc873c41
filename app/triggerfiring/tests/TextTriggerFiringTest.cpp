// Every trigger the program offers the second-generation analyzers as text, fired on a signal that
// holds its event: the text goes through the driver (VLI_SetTrigString, VLI_Start), the
// simulator's stand-in compiler and the simulated analyzer, at three sample rates and at every
// phase of the signal against the sample clock (each 5 ns base-clock tick a sample spans). A
// trigger must fire at the first event after the analyzer arms, at the event's sample, and never
// on a signal without the event. VYN_TRIGGER_TABLE=1 prints the table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "CaptureSettings.h"
#include "Gen2DriverHarness.h"
#include "IICTrigger.h"
#include "PlugTriggerCommand.h"
#include "SettingsBlobs.h"
#include "SignalGenerators.h"
#include "SignalSynth.h"
#include "UartTrigger.h"
#include "platform/core/CArchive.h"
#include "platform/core/Paths.h"
#include "plugins/Clockline/ClocklineSettings.h"
#include "plugins/Clockline/ClocklineTrigger.h"
#include "plugins/IIS/IisSettings.h"
#include "plugins/IIS/IisTrigger.h"
#include "plugins/LIN/LinSettings.h"
#include "plugins/LIN/LinTrigger.h"
#include "plugins/PS2/Ps2Settings.h"
#include "plugins/PS2/Ps2Trigger.h"
#include "plugins/Spiform/SpiformSettings.h"
#include "plugins/Spiform/SpiformTrigger.h"
#include "trigger/SimpleTriggerCompiler.h"
#include "trigger/StateMachineCompiler.h"

namespace {

constexpr uint64_t kTickNs = 5;
constexpr double kBaseRate = 2e8;  // one generated sample a tick
constexpr const char* kImmediate = "step0:if(true){goto trigger;}";

using Levels = std::vector<uint32_t>;  // the channels at each tick

// ---- signals ----------------------------------------------------------------------------------

Levels FromCapture(CEdgeCapture& capture)
{
    ISampleSource& source = capture.Source();
    const auto end = static_cast<size_t>(capture.End());
    Levels levels(end);
    ChannelMask all;
    all.Words[0] = 0xFFFFFFFF;
    LONGLONG at = 0;
    uint32_t level = source.GetSample(0).Words[0];
    for (;;) {
        LONGLONG next = at;
        const uint32_t after = source.NextChange(&next, all).Words[0];
        const auto stop = next == at ? end : static_cast<size_t>(next);
        std::fill(levels.begin() + at, levels.begin() + static_cast<ptrdiff_t>(stop), level);
        if (next == at) return levels;
        at = next;
        level = after;
    }
}

// A plug-in's own signal generator, run at the base clock (or `stretch` ticks a sample).
Levels Generated(const char* name, const std::string& value,
                 const std::vector<std::pair<std::string, std::string>>& options = {}, uint64_t stretch = 1)
{
    GeneratorArguments arguments;
    arguments.SetSampleRate(kBaseRate / double(stretch));
    for (const auto& [option, text] : options)
        arguments.Set(option, text);
    GeneratedSignal signal;
    std::string why;
    const ::SignalGenerator* generator = FindSignalGenerator(name);
    if (!generator || !generator->make(value, arguments, &signal, &why)) {
        ADD_FAILURE() << name << " " << value << ": " << why;
        return Levels(16, 0);
    }
    Levels levels;
    for (uint32_t level : FromCapture(*signal.capture))
        levels.insert(levels.end(), stretch, level);
    return levels;
}

// The signal after `ticks` of its first level: time for the analyzer to arm before it begins, or a
// phase against the sample clock.
Levels AfterIdle(const Levels& levels, uint64_t ticks)
{
    Levels idle(ticks, levels.front());
    idle.insert(idle.end(), levels.begin(), levels.end());
    return idle;
}

// Levels by runs: each (ticks, level) in turn.
Levels Runs(const std::vector<std::pair<uint64_t, uint32_t>>& runs)
{
    Levels levels;
    for (const auto& [ticks, level] : runs)
        levels.insert(levels.end(), ticks, level);
    return levels;
}

vynsim::SignalGenerator Traffic(Levels pattern)
{
    vynsim::SignalGenerator generator;
    generator.AddTrack({std::move(pattern), 1, 0});
    return generator;
}

// The samples the analyzer takes of a signal, counted from the run's start, the sample at which it
// arms (after its pre-trigger part) and the sample before which it looks for its event.
struct Sampled {
    const Levels& pattern;
    uint64_t ticksPerSample;
    uint64_t arm;
    uint64_t end;
    uint32_t At(uint64_t i) const { return pattern[(i * ticksPerSample) % pattern.size()]; }
    uint64_t Ns(uint64_t i) const { return i * ticksPerSample * kTickNs; }
    bool Bit(uint64_t i, int channel) const { return (At(i) >> channel) & 1; }
};

using EventFinder = std::function<std::optional<uint64_t>(const Sampled&)>;

// The first sample after `from` at which the channel has become `level` (the nth such).
std::optional<uint64_t> Edge(const Sampled& s, uint64_t from, int channel, bool level, int nth = 1)
{
    for (uint64_t i = from + 1; i < s.end; ++i)
        if (s.Bit(i, channel) == level && s.Bit(i - 1, channel) != level && --nth == 0) return i;
    return std::nullopt;
}

// The first sample from `from` on at which `holds` is true.
std::optional<uint64_t> First(const Sampled& s, uint64_t from, const std::function<bool(uint64_t)>& holds)
{
    for (uint64_t i = from; i < s.end; ++i)
        if (holds(i)) return i;
    return std::nullopt;
}

// The first sample from `from` on that is at least `ns` later than sample `since`.
std::optional<uint64_t> After(const Sampled& s, std::optional<uint64_t> since, uint64_t ns)
{
    if (!since) return std::nullopt;
    return First(s, *since, [&](uint64_t i) { return s.Ns(i) - s.Ns(*since) >= ns; });
}

// Where a level of the channel that begins at or after `from` has lasted more than `ns`.
std::optional<uint64_t> LevelLasted(const Sampled& s, uint64_t from, int channel, bool level, uint64_t ns)
{
    std::optional<uint64_t> since;
    for (uint64_t i = from; i < s.end; ++i) {
        if (s.Bit(i, channel) != level) {
            since.reset();
            continue;
        }
        if (!since) since = i;
        if (s.Ns(i) - s.Ns(*since) > ns) return i;
    }
    return std::nullopt;
}

// Where word `frame` (any word: -1) of a chip-select frame ends with `value`, at or after the arming: bits taken
// at the clock's sampling edges while the select line is low, words counted from its fall (which
// may come before the arming: the analyzer follows the signal from the run's start).
std::optional<uint64_t> SerialWordEnd(const Sampled& s, int select, int clock, int data, bool risingSample, int frame,
                                      uint32_t value)
{
    constexpr int kBits = 8;
    uint32_t word = 0;
    int taken = 0, words = 0;
    for (uint64_t i = 1; i < s.end; ++i) {
        if (s.Bit(i, select)) {
            word = 0;
            taken = words = 0;
            continue;
        }
        if (s.Bit(i, clock) != risingSample || s.Bit(i - 1, clock) == risingSample) continue;
        word = (word << 1) | (s.Bit(i, data) ? 1 : 0);
        if (++taken < kBits) continue;
        if ((frame < 0 || words == frame) && word == value && i >= s.arm) return i;
        word = 0;
        taken = 0;
        ++words;
    }
    return std::nullopt;
}

// ---- the triggers -----------------------------------------------------------------------------

// What a trigger must do: fire at its event; fire on no signal here (see the case); or be refused
// when it is handed over (the driver's message).
enum class Expect { AtEvent, NeverFires, Refused };

struct TextCase {
    std::string name;
    std::string text;
    Levels with;     // the signal holding the event
    Levels without;  // one without it (empty: every signal holds the event)
    EventFinder event;
    Expect expect = Expect::AtEvent;
};

// Channels of the page's buses: A = 0, B = 1, Q = 0..3.
BusArray PageBuses()
{
    BusArray buses(3);
    buses[0].Name = "A";
    buses[0].Mask.Words[0] = 0x1;
    buses[1].Name = "B";
    buses[1].Mask.Words[0] = 0x2;
    buses[2].Name = "Q";
    buses[2].Mask.Words[0] = 0xF;
    return buses;
}

std::string SimpleText(const SimpleTriggerForm& form)
{
    const BusArray buses = PageBuses();
    const CBusArrayBusList list(buses);
    CSimpleTriggerCompiler compiler(list, "");
    std::vector<char> text(kTriggerTextSize, 0);
    EXPECT_TRUE(compiler.BuildSimpleTriggerScript(form, std::span<char, kTriggerTextSize>(text.data(), text.size())))
        << form.type.GetString() << ": " << compiler.GetLastError().GetString();
    return text.data();
}

std::string StateText(const std::vector<TriggerStateStep>& steps)
{
    const BusArray buses = PageBuses();
    const CBusArrayBusList list(buses);
    CStateMachineCompiler compiler(list);
    std::vector<char> text(kTriggerTextSize, 0);
    EXPECT_TRUE(compiler.AssembleStepScript(steps, std::span<char, kTriggerTextSize>(text.data(), text.size())))
        << compiler.GetLastError().GetString();
    return text.data();
}

// Pulses on channel 0 (A): 60 ticks (300 ns) and 300 ticks (1.5 us) high, 400 low before each;
// channel 1 (B) high around the long pulse only.
Levels Pulses() { return Runs({{400, 0}, {60, 1}, {400, 0}, {40, 2}, {300, 3}, {40, 2}, {400, 0}}); }
Levels ShortPulses() { return Runs({{400, 0}, {60, 1}, {400, 0}, {60, 1}}); }
Levels LongPulses() { return Runs({{400, 0}, {300, 1}, {400, 0}, {300, 1}}); }
Levels Quiet() { return Runs({{1000, 0}}); }

std::vector<TextCase> SimplePageCases()
{
    auto form = [](const char* type, const char* select1, const char* select2, const char* select3, const char* text1,
                   const char* text2 = "") {
        SimpleTriggerForm f;
        f.type = type;
        f.select1 = select1;
        f.select2 = select2;
        f.select3 = select3;
        f.text1 = text1;
        f.text2 = text2;
        return f;
    };
    auto rise = [](const Sampled& s) { return Edge(s, s.arm, 0, true); };
    std::vector<TextCase> cases;
    cases.push_back({"Immediately", kImmediate, Pulses(), {}, [](const Sampled& s) { return s.arm; }});
    cases.push_back({"Posedge", SimpleText(form("Posedge", "A", "", "", "")), Pulses(), Quiet(), rise});
    cases.push_back({"Negedge", SimpleText(form("Negedge", "A", "", "", "")), Pulses(), Quiet(),
                     [](const Sampled& s) { return Edge(s, s.arm, 0, false); }});
    cases.push_back({"PosNeg", SimpleText(form("PosNeg", "A", "", "", "")), Pulses(), Quiet(), [](const Sampled& s) {
                         return First(s, s.arm + 1, [&](uint64_t i) { return s.Bit(i, 0) != s.Bit(i - 1, 0); });
                     }});
    cases.push_back({"Data A == 1", SimpleText(form("Data", "A", "=", "", "1")), Pulses(), Quiet(),
                     [](const Sampled& s) { return First(s, s.arm, [&](uint64_t i) { return s.Bit(i, 0); }); }});
    cases.push_back({"PosedgePtn A rises, B = 1", SimpleText(form("PosedgePtn", "B", "", "A", "1")), Pulses(),
                     LongPulses(), [](const Sampled& s) {
                         return First(s, s.arm + 1,
                                      [&](uint64_t i) { return s.Bit(i, 0) && !s.Bit(i - 1, 0) && s.Bit(i, 1); });
                     }});
    cases.push_back({"NegedgePtn A falls, B = 1", SimpleText(form("NegedgePtn", "B", "", "A", "1")), Pulses(),
                     LongPulses(), [](const Sampled& s) {
                         return First(s, s.arm + 1,
                                      [&](uint64_t i) { return !s.Bit(i, 0) && s.Bit(i - 1, 0) && s.Bit(i, 1); });
                     }});
    cases.push_back({"DataWidth A = 1 > 1 us", SimpleText(form("DataWidth", "A", "us", ">", "1", "1")), Pulses(),
                     ShortPulses(), [](const Sampled& s) { return LevelLasted(s, s.arm, 0, true, 1000); }});
    cases.push_back({"DataWidth A = 1 < 1 us", SimpleText(form("DataWidth", "A", "us", "<", "1", "1")), Pulses(),
                     LongPulses(), [](const Sampled& s) {
                         // The first high level (from the arming on) that ends within 1 us.
                         for (uint64_t from = s.arm;;) {
                             const auto start = First(s, from, [&](uint64_t i) { return s.Bit(i, 0); });
                             if (!start) return start;
                             const auto end = First(s, *start, [&](uint64_t i) { return !s.Bit(i, 0); });
                             if (!end || s.Ns(*end) - s.Ns(*start) < 1000) return end;
                             from = *end;
                         }
                     }});
    cases.push_back(
        {"Fdelay A = 1, 500 ns", SimpleText(form("Fdelay", "A", "ns", "", "1", "500")), Pulses(), Quiet(),
         [](const Sampled& s) { return After(s, First(s, s.arm, [&](uint64_t i) { return s.Bit(i, 0); }), 500); }});
    cases.push_back({"Bdelay A = 1, 500 ns", SimpleText(form("Bdelay", "A", "ns", "", "1", "500")), Pulses(), Quiet(),
                     [](const Sampled& s) {
                         const auto seen = First(s, s.arm, [&](uint64_t i) { return s.Bit(i, 0); });
                         if (!seen) return seen;
                         return After(s, First(s, *seen, [&](uint64_t i) { return !s.Bit(i, 0); }), 500);
                     }});
    cases.push_back({"DataCount A = 1, 3 times", SimpleText(form("DataCount", "A", "", "", "1", "3")), Pulses(),
                     Quiet(), [](const Sampled& s) {
                         // The level's third arrival, one there at the arming counting as the first.
                         const int already = s.Bit(s.arm, 0) ? 1 : 0;
                         return already == 3 ? std::optional<uint64_t>(s.arm) : Edge(s, s.arm, 0, true, 3 - already);
                     }});
    cases.push_back({"External",
                     SimpleText(form("External", "", "", "", "")),
                     Pulses(),
                     {},
                     [](const Sampled&) { return std::nullopt; },
                     Expect::NeverFires});
    return cases;
}

// The bus Q (channels 0..3) counting 0, 1, 2, ... 15, 40 ticks a value.
Levels Counting()
{
    Levels levels;
    for (uint32_t v = 0; v < 16; ++v)
        levels.insert(levels.end(), 40, v);
    return levels;
}

// A condition row of the advanced page: a signal that goes to or is at a level, or the counter or
// the timer at least `value`.
TriggerConditionRow Row(int kind, const char* name, int op, int level, DWORD value = 0)
{
    TriggerConditionRow row;
    row.kind = kind;
    row.name = name;
    row.operatorIndex = op;
    row.levelIndex = level;
    row.value1.Words[0] = value;
    return row;
}

TriggerStateStep StateStep(std::vector<TriggerConditionRow> conditions, TriggerActionRow then,
                           TriggerActionRow otherwise)
{
    TriggerStateStep step;
    step.conditions = std::move(conditions);
    step.thenRow = then;
    step.elseRow = otherwise;
    return step;
}

std::vector<TextCase> QueueAndStateCases()
{
    SimpleTriggerForm queue;
    queue.type = "DataQueue";
    queue.select1 = "Q";
    queue.text12 = "3 4 5";
    SimpleTriggerForm wrongOrder = queue;
    wrongOrder.text12 = "3 5 4";
    auto valueArrives = [](uint32_t value) {
        return [value](const Sampled& s) {
            // Where Q takes the value, having taken the two before it in order.
            return First(s, s.arm,
                         [&](uint64_t i) { return (s.At(i) & 0xF) == value && (s.At(i - 1) & 0xF) == value - 1; });
        };
    };
    const TriggerActionRow stay0 = {kTargetStep, kCounterNone, kTimerNone, 0};
    const TriggerActionRow stay1 = {kTargetStep, kCounterNone, kTimerNone, 1};
    const TriggerActionRow fire = {kTargetCapture, kCounterNone, kTimerNone, 0};
    // Step 0: A goes high, counter + 1 -> step 1; step 1: counter >= 3 -> trigger.
    const TriggerStateStep count =
        StateStep({Row(kConditionSignal, "A", kSignalGoes, 1)}, {kTargetStep, kCounterIncrement, kTimerNone, 1}, stay0);
    const TriggerStateStep enough = StateStep({Row(kConditionCounter, "", 0, 0, 3)}, fire, stay0);
    // Step 0: A goes high, timer start -> step 1; step 1: timer >= 700 ns -> trigger.
    const TriggerStateStep timed =
        StateStep({Row(kConditionSignal, "A", kSignalGoes, 1)}, {kTargetStep, kCounterNone, kTimerStart, 1}, stay0);
    const TriggerStateStep waited = StateStep({Row(kConditionTimer, "", 0, 0, 700)}, fire, stay1);
    // Step 0: B = high && A = high -> trigger.
    const TriggerStateStep both =
        StateStep({Row(kConditionSignal, "B", kSignalIs, 1), Row(kConditionSignal, "A", kSignalIs, 1)}, fire, stay0);

    std::vector<TextCase> cases;
    cases.push_back({"DataQueue 3 4 5", SimpleText(queue), Counting(), Runs({{1000, 7}}), valueArrives(5)});
    cases.push_back({"DataQueue 3 5 4 (never in that order)",
                     SimpleText(wrongOrder),
                     Counting(),
                     {},
                     [](const Sampled&) { return std::nullopt; },
                     Expect::NeverFires});
    // Q comes to 3 and 4, then 2, then 4 and 5: another value between 4 and 5 breaks the queue.
    cases.push_back({"DataQueue 3 4 5, another value between",
                     SimpleText(queue),
                     Runs({{400, 0}, {200, 3}, {200, 4}, {200, 2}, {200, 4}, {200, 5}, {600, 0}}),
                     {},
                     [](const Sampled&) { return std::nullopt; },
                     Expect::NeverFires});
    cases.push_back({"state machine: third rise of A", StateText({count, enough}), Pulses(), Quiet(),
                     [](const Sampled& s) { return Edge(s, s.arm, 0, true, 3); }});
    cases.push_back({"state machine: 700 ns after A rises", StateText({timed, waited}), Pulses(), Quiet(),
                     [](const Sampled& s) { return After(s, Edge(s, s.arm, 0, true), 700); }});
    cases.push_back({"state machine: A and B high", StateText({both}), Pulses(), ShortPulses(),
                     [](const Sampled& s) { return First(s, s.arm, [&](uint64_t i) { return (s.At(i) & 3) == 3; }); }});
    return cases;
}

// ---- serial words: the SPI plug-in's command in each mode, the SSI plug-in's ------------------

constexpr int kSpiSelect = 0, kSpiClock = 1, kSpiMosi = 2;

// The SPI plug-in's command for the second word of a frame, 0x3C, in the mode: sampled on the
// falling edge in modes 1 and 2 (MOD 1).
std::string SpiCommand(int mode)
{
    SerialWordTrigger t;
    t.clockMask = 1u << kSpiClock;
    t.dataMask = 1u << kSpiMosi;
    t.selectMask = 1u << kSpiSelect;
    t.length = 8;
    t.fallingEdge = mode == 1 || mode == 2;
    t.data = 0x3C;
    t.frame = 1;
    return BuildSpiTriggerCommand(t).GetString();
}

std::vector<TextCase> SerialWordCases()
{
    std::vector<TextCase> cases;
    // 4 ticks a generated sample: chip select falls 16 ticks before the first clock edge.
    constexpr uint64_t kStretch = 4, kIdle = 4000;
    for (int mode = 0; mode < 4; ++mode) {
        const std::vector<std::pair<std::string, std::string>> options = {{"mode", std::to_string(mode)},
                                                                          {"half", "10"}};
        const bool risingSample = mode == 0 || mode == 3;
        cases.push_back({"SPI mode " + std::to_string(mode) + " word 1 = 0x3C", SpiCommand(mode),
                         AfterIdle(Generated("spi", "0xA5:0,0x3C:0,0x77:0", options, kStretch), kIdle),
                         AfterIdle(Generated("spi", "0x3C:0,0xA5:0,0x77:0", options, kStretch), kIdle),
                         [risingSample](const Sampled& s) {
                             // The sampling edge of the last bit of the frame's second word.
                             return SerialWordEnd(s, kSpiSelect, kSpiClock, kSpiMosi, risingSample, 1, 0x3C);
                         }});
    }
    // No driver decodes the DigRF plug-in's command: it goes to the trigger compiler as if it were a
    // program, which takes no such text, and the host is told that the trigger could not be set.
    SerialWordTrigger digRf;
    digRf.clockMask = 1;
    digRf.dataMask = 4;
    digRf.selectMask = 2;
    digRf.length = 7;
    digRf.data = 0x2A;
    cases.push_back({"DigRF command (no analyzer takes it)",
                     BuildDigRfTriggerCommand(digRf).GetString(),
                     Runs({{1000, 0}}),
                     {},
                     [](const Sampled&) { return std::nullopt; },
                     Expect::Refused});
    const std::vector<std::pair<std::string, std::string>> ssi = {{"ssi-half", "40"}};
    cases.push_back({"SSI 0x3C", BuildSsiTriggerCommand(1u << 0, 1u << 2, 1u << 1, 8, 0, 0x3C).GetString(),
                     Generated("ssi", "0xA5,0x3C", ssi), Generated("ssi", "0xA5,0x3D", ssi), [](const Sampled& s) {
                         // The eighth rising clock edge after a sync pulse (FS high ends a word).
                         return SerialWordEnd(s, 1, 0, 2, true, 0, 0x3C);
                     }});
    return cases;
}

// ---- the clocked-word plug-ins' programs: Clockline (on the SPI signal) and IIS ------------------

// Readers of the buses on channels 0, 1, 2, ... in turn, as an analysis loads them.
struct ChannelReaders {
    explicit ChannelReaders(int count) : buses(size_t(count)), readers(size_t(count))
    {
        DecodeContext context;
        context.buses = &buses;
        for (int k = 0; k < count; ++k) {
            buses[size_t(k)].Mask.set(size_t(k));
            readers[size_t(k)].busIndex = k;
            readers[size_t(k)].LoadBus(context);
        }
    }
    PlugBusArray buses;
    std::vector<CBusReader> readers;
};

std::string ClocklineText(unsigned word)
{
    CClocklineSettings settings;  // CS 0 (active low), CLK 1, DATA1 (MOSI) 2, DATA2 3; rising edge
    settings.triggerLine = kTriggerMosi;
    settings.triggerData = int(word);
    ChannelReaders r(4);
    LONGLONG timeout = 0;
    EXPECT_TRUE(ClocklineTimeoutNs(settings.clkTimeout, -1, &timeout));
    CString text, why;
    EXPECT_TRUE(BuildClocklineTriggerProgram(settings, {&r.readers[1], &r.readers[0], &r.readers[2], &r.readers[3]},
                                             timeout, kPlugLanguageEnglish, &text, &why))
        << why.GetString();
    return text.GetString();
}

std::string IisText(const char* sequence, int wsEdge)
{
    CIisSettings settings;  // SCK 0, WS 1, SD 2; I2S, 16-bit words
    settings.triggerSequence = sequence;
    settings.triggerWsEdge = wsEdge;
    ChannelReaders r(3);
    CString text, why;
    EXPECT_TRUE(BuildIisTriggerProgram(settings, {&r.readers[0], &r.readers[1], &r.readers[2]}, kPlugLanguageEnglish,
                                       &text, &why))
        << why.GetString();
    return text.GetString();
}

std::string SpiformText(int opcode)
{
    CSpiformSettings settings;  // CS 0, CLK 1, SI 2
    settings.triggerOpcode = opcode;
    ChannelReaders r(3);
    CString text;
    EXPECT_TRUE(BuildSpiformProgram(settings, r.readers[0], r.readers[1], r.readers[2], &text)) << opcode;
    return text.GetString();
}

// Where a 16-bit I2S word equal to `value` has been read, bit by bit at the falling SCK edges
// after a WS edge to `wsLevel` (the program's own reading point, where the generator changes SD).
EventFinder IisWord(bool wsLevel, uint32_t value)
{
    return [wsLevel, value](const Sampled& s) {
        for (auto ws = Edge(s, s.arm, 1, wsLevel); ws; ws = Edge(s, *ws, 1, wsLevel)) {
            uint32_t word = 0;
            std::optional<uint64_t> edge = ws;
            for (int k = 0; k < 16 && edge; ++k) {
                edge = Edge(s, *edge, 0, false);
                if (edge) word = (word << 1) | (s.Bit(*edge, 2) ? 1 : 0);
            }
            if (!edge || word == value) return edge;
        }
        return std::optional<uint64_t>();
    };
}

std::vector<TextCase> ClockedWordCases()
{
    std::vector<TextCase> cases;
    const std::vector<std::pair<std::string, std::string>> spi = {{"half", "10"}};
    cases.push_back({"Clockline word 0x3C on MOSI", ClocklineText(0x3C),
                     AfterIdle(Generated("spi", "0xA5:0,0x3C:0,0x77:0", spi, 4), 4000),
                     AfterIdle(Generated("spi", "0xA5:0,0x3D:0,0x77:0", spi, 4), 4000), [](const Sampled& s) {
                         return SerialWordEnd(s, kSpiSelect, kSpiClock, kSpiMosi, true, -1, 0x3C);
                     }});
    // Each opcode the Spiform page offers, as the first byte of a frame; without it, the opcode
    // comes only as a frame's second byte.
    const std::vector<std::pair<std::string, std::string>> flash = {{"spiform-half", "10"}};
    for (int opcode : {kSpiformWren, kSpiformWrdi, kSpiformRdsr, kSpiformWrsr, kSpiformRead, kSpiformProgram,
                       kSpiformSectorErase, kSpiformChipErase, kSpiformRdid}) {
        char with[64], without[64], name[48];
        std::snprintf(with, sizeof with, "%d.0,%d.%d", opcode ^ 0x40, opcode, opcode);
        std::snprintf(without, sizeof without, "%d.%d,%d.0", opcode ^ 0x40, opcode, opcode ^ 0x80);
        std::snprintf(name, sizeof name, "Spiform opcode 0x%02X", opcode);
        cases.push_back({name, SpiformText(opcode), AfterIdle(Generated("spiform", with, flash, 4), 4000),
                         AfterIdle(Generated("spiform", without, flash, 4), 4000), [opcode](const Sampled& s) {
                             return SerialWordEnd(s, kSpiSelect, kSpiClock, kSpiMosi, true, 0, uint32_t(opcode));
                         }});
    }
    const std::vector<std::pair<std::string, std::string>> iis = {{"sck-half", "40"}};
    const Levels audio = Generated("iis", "0x1111:0x2222,0x1234:0x4321,0x5555:0x6666", iis);
    const Levels other = Generated("iis", "0x1111:0x2222,0x1235:0x4320,0x5555:0x6666", iis);
    cases.push_back(
        {"IIS left word 0x1234 (WS falls)", IisText("0x1234", kIisWsFalling), audio, other, IisWord(false, 0x1234)});
    cases.push_back(
        {"IIS right word 0x4321 (WS rises)", IisText("0x4321", kIisWsRising), audio, other, IisWord(true, 0x4321)});
    return cases;
}

// ---- the two-wire (I2C, SMBus, PMBus) trigger ------------------------------------------------

constexpr int kScl = 0, kSda = 1;
constexpr uint64_t kI2cQuarter = 500;  // ticks: a 100 kHz bus

// START, the address byte (7 bits and the direction), the acknowledge, a STOP; idle around it.
// SDA changes a quarter bit after SCL has fallen, as most masters hold it, or (no hold) as SCL
// falls, which the bus allows too.
Levels I2cTransfer(int address7, bool read, bool ack, bool hold = true)
{
    Levels levels;
    auto put = [&](bool scl, bool sda) { levels.insert(levels.end(), kI2cQuarter, (scl ? 1u : 0u) | (sda ? 2u : 0u)); };
    for (int k = 0; k < 8; ++k)
        put(true, true);
    put(true, false);  // START: SDA falls while SCL is high
    const int byte = (address7 << 1) | (read ? 1 : 0);
    std::vector<bool> bits;
    for (int k = 7; k >= 0; --k)
        bits.push_back((byte >> k) & 1);
    bits.push_back(!ack);
    bool sda = false;
    for (bool bit : bits) {
        if (!hold) sda = bit;
        put(false, sda);
        sda = bit;
        put(false, sda);
        put(true, sda);
        put(true, sda);
    }
    put(false, sda);
    put(false, false);
    put(true, false);
    put(true, true);  // STOP: SDA rises while SCL is high
    for (int k = 0; k < 8; ++k)
        put(true, true);
    return levels;
}

std::string IicText(int kind, const char* address = "0x50")
{
    IICTriggerSetup setup;
    setup.kind = kind;
    setup.direction = kIicTriggerWrite;
    setup.response = 0;
    setup.addressText = address;
    CString text, why;
    EXPECT_TRUE(BuildIicTriggerProgram(setup, {1u << kScl, 1u << kSda}, &text, &why)) << why.GetString();
    return text.GetString();
}

std::optional<uint64_t> I2cStart(const Sampled& s)
{
    return First(s, s.arm + 1, [&](uint64_t i) {
        return s.Bit(i, kScl) && !s.Bit(i, kSda) && s.Bit(i - 1, kSda) && s.Bit(i - 1, kScl);
    });
}

std::vector<TextCase> IicCases()
{
    const Levels idle = Runs({{4000, 3}});
    std::vector<TextCase> cases;
    // The START program ends where SDA falls while SCL is high, before an address bit of 1 too
    // (0x50 begins with 1) from a master that drives it as SCL falls.
    for (bool hold : {true, false})
        cases.push_back({hold ? "I2C START" : "I2C START (no hold)", IicText(kIicTriggerStart),
                         I2cTransfer(0x50, false, true, hold), idle, I2cStart});
    cases.push_back({"I2C STOP", IicText(kIicTriggerStop), I2cTransfer(0x50, false, true), idle, [](const Sampled& s) {
                         return First(s, s.arm + 1, [&](uint64_t i) {
                             return s.Bit(i, kScl) && s.Bit(i, kSda) && !s.Bit(i - 1, kSda) && s.Bit(i - 1, kScl);
                         });
                     }});
    // The address program ends at the acknowledge bit's rising SCL edge: the ninth after START.
    for (bool hold : {true, false})
        cases.push_back({hold ? "I2C address 0x50 write ACK" : "I2C address 0x50 write ACK (no hold)",
                         IicText(kIicTriggerAddress), I2cTransfer(0x50, false, true, hold),
                         I2cTransfer(0x51, false, true, hold), [](const Sampled& s) {
                             const auto start = I2cStart(s);
                             return start ? Edge(s, *start, kScl, true, 9) : start;
                         }});
    return cases;
}

// ---- the UART trigger (HART, OpenTherm) and LIN -----------------------------------------------

// The "lasts time>N" of the step that goes to the trigger: where the program fires, N ns into the
// character's (or field's) last run of one level.
uint64_t FiringRunNs(const std::string& program)
{
    const size_t trigger = program.find("goto trigger;");
    const size_t time = program.rfind("time>", trigger);
    return time == std::string::npos ? 0 : std::strtoull(program.c_str() + time + 5, nullptr, 10);
}

std::string UartText(int kind, unsigned value)
{
    UartTriggerSetup setup;
    setup.mask = 1;
    setup.baudRate = 115200;
    setup.dataBits = 8;
    setup.parity = kUartParityOdd;
    setup.kind = kind;
    setup.value = value;
    std::string program;
    CString why;
    EXPECT_TRUE(BuildUartTriggerProgram(setup, kPlugLanguageEnglish, &program, &why)) << why.GetString();
    return program;
}

std::string LinText(int kind, const char* id = "0x12")
{
    CLinSettings settings;
    settings.triggerKind = kind;
    settings.triggerIdText = id;
    CBusReader line;
    PlugBusArray buses(1);
    buses[0].Mask.set(0);
    DecodeContext context;
    context.buses = &buses;
    line.LoadBus(context);
    std::string program;
    CString why;
    EXPECT_TRUE(BuildLinTriggerProgram(settings, line, kPlugLanguageEnglish, &program, &why)) << why.GetString();
    return program;
}

std::vector<TextCase> LineCases()
{
    std::vector<TextCase> cases;
    const std::vector<std::pair<std::string, std::string>> hart = {{"bit-samples", "1736"}, {"gap", "20"}};
    // The HART generator's 8O1 characters at 115200 bit/s: the first is the preamble 0xFF.
    const std::string dataText = UartText(kUartTriggerData, 0x82);
    const uint64_t dataRun = FiringRunNs(dataText);
    cases.push_back({"UART (HART) character 0x82", dataText, Generated("hart", "82:1A:00:", hart),
                     Generated("hart", "86:1A:00:", hart), [dataRun](const Sampled& s) {
                         // 0x82 with odd parity is 0, 0,1,0,0,0,0,0,1, 1, then the stop bit: the
                         // program ends dataRun into the last run, which rises at the ninth bit.
                         for (uint64_t from = s.arm;;) {
                             const auto start = Edge(s, from, 0, false);
                             if (!start) return start;
                             const uint64_t bit = 1736 / (s.ticksPerSample);
                             uint32_t byte = 0;
                             for (int k = 0; k < 8; ++k)
                                 byte |= (s.Bit(*start + bit / 2 + bit * uint64_t(k + 1), 0) ? 1u : 0u) << k;
                             if (byte == 0x82) return LevelLasted(s, *start + bit * 8, 0, true, dataRun);
                             from = *start + bit * 10;
                         }
                     }});
    cases.push_back({"UART (HART) start bit", UartText(kUartTriggerStartBit, 0), Generated("hart", "82:1A:00:", hart),
                     Runs({{100000, 1}}), [](const Sampled& s) { return Edge(s, s.arm, 0, false); }});
    const std::vector<std::pair<std::string, std::string>> lin = {{"bit-samples", "10417"}};
    const std::string breakText = LinText(kLinTriggerBreak), syncText = LinText(kLinTriggerSync);
    const uint64_t breakRun = FiringRunNs(breakText), syncRun = FiringRunNs(syncText);
    cases.push_back({"LIN break", breakText, Generated("lin", "12:0102", lin), Runs({{100000, 1}}),
                     [breakRun](const Sampled& s) { return LevelLasted(s, s.arm, 0, false, breakRun); }});
    // The sync and identifier programs know the break 12 bit times into its 13 and wait for its end
    // before they time the sync field.
    cases.push_back({"LIN sync field", syncText, Generated("lin", "12:0102", lin), Runs({{100000, 1}}),
                     [breakRun, syncRun](const Sampled& s) {
                         // The sync byte's stop bit is the sixth rise after the break.
                         const auto inBreak = LevelLasted(s, s.arm, 0, false, breakRun);
                         const auto stop = inBreak ? Edge(s, *inBreak, 0, true, 6) : inBreak;
                         return stop ? LevelLasted(s, *stop, 0, true, syncRun) : stop;
                     }});
    const std::string idText = LinText(kLinTriggerId, "0x12");
    const uint64_t idRun = FiringRunNs(idText);
    cases.push_back({"LIN identifier 0x12", idText, Generated("lin", "12:0102", lin), Generated("lin", "13:0102", lin),
                     [breakRun, idRun](const Sampled& s) {
                         // The protected identifier 0x92 (bits 0,1,0,0,1,0,0,1 from the first
                         // sent) ends in a run of ones from its bit 7: the ninth rise after the
                         // break (the delimiter's, the sync field's five, the identifier's three).
                         const auto inBreak = LevelLasted(s, s.arm, 0, false, breakRun);
                         const auto last = inBreak ? Edge(s, *inBreak, 0, true, 9) : inBreak;
                         return last ? LevelLasted(s, *last, 0, true, idRun) : last;
                     }});
    return cases;
}

// ---- PS/2: a byte to the host, or to the device, on CLK 0 and DATA 1 -----------------------------

constexpr uint64_t kPs2Us = 200;  // ticks a microsecond

// The 11 bits of a frame: start 0, the byte least significant bit first, odd parity, stop 1.
std::vector<bool> Ps2Bits(unsigned byte)
{
    std::vector<bool> bits = {false};
    int ones = 0;
    for (int k = 0; k < 8; ++k) {
        bits.push_back((byte >> k) & 1);
        ones += (byte >> k) & 1;
    }
    bits.push_back(ones % 2 == 0);
    bits.push_back(true);
    return bits;
}

// Levels from changes: (microsecond, CLK, DATA) in time order, from idle (both high).
Levels Ps2Levels(const std::vector<std::tuple<uint64_t, bool, bool>>& changes, uint64_t endUs)
{
    Levels levels;
    uint32_t level = 3;
    for (const auto& [us, clk, data] : changes) {
        levels.resize(us * kPs2Us, level);
        level = (clk ? 1u : 0u) | (data ? 2u : 0u);
    }
    levels.resize(endUs * kPs2Us, level);
    return levels;
}

// The device sends: DATA falls (start bit), the clock's first fall 20 us later; each bit set in
// the clock's high half, read at its fall; 40 us halves.
Levels Ps2ToHost(unsigned byte)
{
    std::vector<std::tuple<uint64_t, bool, bool>> changes;
    const uint64_t t0 = 200;
    const std::vector<bool> bits = Ps2Bits(byte);
    for (size_t k = 0; k < bits.size(); ++k) {
        const uint64_t slot = t0 + 80 * k;
        changes.push_back({slot, true, bits[k]});
        changes.push_back({slot + 20, false, bits[k]});
        changes.push_back({slot + 60, true, bits[k]});
    }
    return Ps2Levels(changes, t0 + 80 * bits.size() + 200);
}

// The host sends: CLK held low 150 us, DATA pulled low within it (the start bit), CLK released;
// the device then clocks, each bit set while the clock is low and read at its rise.
Levels Ps2ToDevice(unsigned byte)
{
    std::vector<std::tuple<uint64_t, bool, bool>> changes;
    const uint64_t h0 = 200, release = h0 + 150;
    changes.push_back({h0, false, true});
    changes.push_back({h0 + 130, false, false});
    changes.push_back({release, true, false});
    const std::vector<bool> bits = Ps2Bits(byte);
    for (size_t k = 1; k < bits.size(); ++k) {
        const uint64_t fall = release + 40 + 80 * (k - 1);
        changes.push_back({fall, false, bits[k - 1]});
        changes.push_back({fall + 20, false, bits[k]});
        changes.push_back({fall + 40, true, bits[k]});
    }
    return Ps2Levels(changes, release + 80 * bits.size() + 200);
}

std::string Ps2Text(int mode, const char* byte)
{
    CPs2Settings settings;  // CLK 0, DATA 1
    settings.triggerMode = mode;
    settings.triggerData = byte;
    ChannelReaders r(2);
    CString text, why;
    EXPECT_TRUE(BuildPs2TriggerProgram(settings, r.readers[0], r.readers[1], &text, &why)) << why.GetString();
    return text.GetString();
}

std::vector<TextCase> Ps2Cases()
{
    // To the host: the byte's last bit is read at the ninth clock fall after DATA falls.
    auto toHost = [](const Sampled& s) {
        const auto start = Edge(s, s.arm, 1, false);
        return start ? Edge(s, *start, 0, false, 9) : start;
    };
    // To the device: at the ninth clock rise from the release of the clock on.
    auto toDevice = [](const Sampled& s) {
        const auto request = LevelLasted(s, s.arm, 0, false, 100000);
        const auto release = request ? Edge(s, *request, 0, true) : request;
        return release ? Edge(s, *release - 1, 0, true, 9) : release;
    };
    std::vector<TextCase> cases;
    cases.push_back({"PS2 to host 0x5A", Ps2Text(kPs2TriggerToHost, "0x5A"), Ps2ToHost(0x5A), Ps2ToHost(0x5B), toHost});
    cases.push_back(
        {"PS2 to device 0xED", Ps2Text(kPs2TriggerToDevice, "0xED"), Ps2ToDevice(0xED), Ps2ToDevice(0xEC), toDevice});
    cases.push_back(
        {"PS2 both ways, 0x5A to host", Ps2Text(kPs2TriggerBoth, "0x5A"), Ps2ToHost(0x5A), Ps2ToHost(0x5B), toHost});
    cases.push_back({"PS2 both ways, 0xED to device", Ps2Text(kPs2TriggerBoth, "0xED"), Ps2ToDevice(0xED),
                     Ps2ToDevice(0xEC), toDevice});
    return cases;
}

// ---- running them -----------------------------------------------------------------------------

enum class Outcome { AtEvent, Late, Missed, False, Refused };

struct Tally {
    int phases = 0, atEvent = 0, late = 0, missed = 0, early = 0, refused = 0;
    std::optional<bool> firedWithout;  // on the signal without the event
    std::string firstMiss;
};

struct Analyzer {
    const char* name;
    vynsim::Gen2Board board;
    const char* library;
};
constexpr Analyzer kAnalyzers[] = {{"QXK8322A", vynsim::Gen2Board::QXK8322A, "libQXK8322A.so"},
                                   {"QX8351", vynsim::Gen2Board::QX8351, "libQX8351.so"}};
constexpr double kRates[] = {2e8, 1e8, 2.5e7};

class TextTriggerRun {
public:
    TextTriggerRun(const Analyzer& analyzer, double rate)
        : m_harness((vyn::SetProgramFolderForTesting(VYN_BIN_DIR), analyzer.board), analyzer.library),
          m_ticksPerSample(static_cast<uint64_t>(kBaseRate / rate + 0.5))
    {
        if (analyzer.board == vynsim::Gen2Board::QXK8322A) {
            gen2::K8322ASettings s;
            s.Depth = 4096;
            s.Rate = rate;
            s.TriggerPercent = 10;
            m_harness.OpenDocument(gen2test::SettingsBlob(s));
        } else {
            gen2::QX8351Settings s;
            s.Depth = 4096;
            s.Rate = static_cast<float>(rate);
            s.TriggerPercent = 10;
            m_harness.OpenDocument(gen2test::SettingsBlob(s));
        }
        // Where the analyzer arms: an immediate trigger fires there.
        m_harness.sim->SetSignal(Traffic(Quiet()));
        EXPECT_TRUE(SetText(kImmediate));
        const std::optional<uint64_t> fired = Fire();
        EXPECT_TRUE(fired);
        m_arm = fired.value_or(0);
    }
    ~TextTriggerRun() { vyn::SetProgramFolderForTesting(""); }

    Tally Run(const TextCase& c)
    {
        Tally tally;
        const bool accepted = SetText(c.text);
        for (uint64_t phase = 0; phase < m_ticksPerSample; ++phase) {
            Levels pattern = AfterIdle(c.with, phase);
            const uint64_t end = SearchEnd(pattern);
            const std::optional<uint64_t> expected = c.event(Sampled{pattern, m_ticksPerSample, m_arm, end});
            SetSignal(std::move(pattern), end);
            ++tally.phases;
            if (!accepted) {
                ++tally.refused;
                continue;
            }
            const std::optional<uint64_t> fired = Fire();
            if (!fired) {
                ++tally.missed;
            } else if (!expected || *fired < *expected) {
                ++tally.early;
            } else if (*fired > *expected) {
                ++tally.late;
            } else {
                ++tally.atEvent;
            }
            if ((!fired || fired != expected) && tally.firstMiss.empty())
                tally.firstMiss =
                    "phase " + std::to_string(phase) + ": fired " + Text(fired) + ", event " + Text(expected);
        }
        if (!c.without.empty() && accepted) {
            SetSignal(c.without, SearchEnd(c.without));
            tally.firedWithout = Fire().has_value();
        }
        return tally;
    }

private:
    // The signal repeats: the analyzer looks for the event over three of its periods after it
    // arms (at least 20 000 samples, for the timed levels of short signals), all it could see.
    uint64_t SearchEnd(const Levels& pattern) const
    {
        return m_arm + std::max<uint64_t>(3 * pattern.size() / m_ticksPerSample, 20000);
    }

    void SetSignal(Levels pattern, uint64_t searchEnd)
    {
        m_harness.sim->SetSignal(Traffic(std::move(pattern)));
        m_harness.sim->SetTriggerSearchSamples(searchEnd);
    }

    static std::string Text(std::optional<uint64_t> sample) { return sample ? std::to_string(*sample) : "never"; }

    // Hands the text over as the host does before a capture (it is compiled there, once for all
    // the captures that follow); false when the driver refuses it.
    bool SetText(const std::string& text) { return m_harness.device->VLI_SetTrigString(text.c_str()) != 0; }

    // Captures with the text set last; the sample (from the run's start) where the trigger fired,
    // none when the capture still waits. The host's read-out must agree with the model's capture.
    std::optional<uint64_t> Fire()
    {
        ILogicDevice& device = *m_harness.device;
        const DeviceBus bus = gen2test::Bus(0xFF);
        EXPECT_TRUE(device.VLI_Start(&bus, 1));
        for (int poll = 0; poll < 8; ++poll) {
            if (m_harness.Poll().CaptureState != kCaptureIdle) continue;
            EXPECT_TRUE(device.VLI_ReadData());
            const vynsim::Gen2CaptureRecord record = m_harness.sim->LastCapture();
            LONGLONG position = -1;
            device.VLI_GetTrigPos(&position);
            EXPECT_EQ(uint64_t(position), record.triggerSample);
            EXPECT_EQ(m_harness.store->GetSample(position) & 0xFF,
                      m_harness.sim->ExpectedSample(record.triggerSample) & 0xFF);
            return record.firedAt;
        }
        // The capture waits for its event; the host's read-out stops it and reads what it holds.
        EXPECT_TRUE(m_harness.sim->Running());
        EXPECT_TRUE(device.VLI_ReadData());
        EXPECT_FALSE(m_harness.sim->Running());
        EXPECT_FALSE(m_harness.sim->LastCapture().firedAt);
        EXPECT_GT(m_harness.store->GetEnd(), 0);
        return std::nullopt;
    }

    gen2test::DriverHarness m_harness;
    uint64_t m_ticksPerSample;
    uint64_t m_arm = 0;
};

std::string RateText(double rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g MHz", rate / 1e6);
    return text;
}

// The driver runs the stand-in compiler once per text and rate, some 340 times here; under the
// sanitizer build its leak check at exit took most of the suite's time. Its own tests keep it.
void ChildrenSkipTheLeakCheck()
{
    static const bool done = [] {
        const char* options = std::getenv("ASAN_OPTIONS");
        const std::string before = options ? options : "";
        return setenv("ASAN_OPTIONS", (before + (before.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1) == 0;
    }();
    (void)done;
}

void CheckCases(const std::vector<TextCase>& cases)
{
    ChildrenSkipTheLeakCheck();
    const bool print = std::getenv("VYN_TRIGGER_TABLE") && std::string(std::getenv("VYN_TRIGGER_TABLE")) == "1";
    for (const Analyzer& analyzer : kAnalyzers) {
        for (double rate : kRates) {
            TextTriggerRun run(analyzer, rate);
            for (const TextCase& c : cases) {
                SCOPED_TRACE(c.name + " on " + analyzer.name + " at " + RateText(rate));
                const Tally t = run.Run(c);
                if (print) {
                    std::printf(
                        "| %-38s | %-8s | %-8s | %2d/%2d at event, %d late, %d missed, %d false, %d refused | %s |\n",
                        c.name.c_str(), analyzer.name, RateText(rate).c_str(), t.atEvent, t.phases, t.late, t.missed,
                        t.early, t.refused,
                        !t.firedWithout   ? "-"
                        : *t.firedWithout ? "FIRES without"
                                          : "quiet without");
                }
                if (c.expect == Expect::Refused) {
                    EXPECT_EQ(t.refused, t.phases);
                    continue;
                }
                EXPECT_EQ(t.refused, 0);
                if (c.expect == Expect::NeverFires) {
                    EXPECT_EQ(t.missed, t.phases) << t.firstMiss;
                    continue;
                }
                EXPECT_EQ(t.atEvent, t.phases) << t.firstMiss;
                if (t.firedWithout) {
                    EXPECT_FALSE(*t.firedWithout) << "fired on a signal without the event";
                }
            }
        }
    }
}

TEST(Gen2TextTriggers, SimplePageTypesFireAtTheirEvent) { CheckCases(SimplePageCases()); }

TEST(Gen2TextTriggers, DataQueueAndStateMachinesFireAtTheirEvent) { CheckCases(QueueAndStateCases()); }

TEST(Gen2TextTriggers, SerialWordsFireAtTheirLastBit) { CheckCases(SerialWordCases()); }

TEST(Gen2TextTriggers, TwoWireTriggersFireAtTheirEvent) { CheckCases(IicCases()); }

TEST(Gen2TextTriggers, UartAndLinTriggersFireAtTheirEvent) { CheckCases(LineCases()); }

TEST(Gen2TextTriggers, ClockedWordProgramsFireAtTheirLastBit) { CheckCases(ClockedWordCases()); }

TEST(Gen2TextTriggers, Ps2TriggersFireAtTheByteLastBit) { CheckCases(Ps2Cases()); }

}  // namespace
