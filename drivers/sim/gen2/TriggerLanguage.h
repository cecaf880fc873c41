#pragma once
// The trigger language as the simulated second-generation analyzers run it: the text the host and
// the plug-ins write (bus and data declarations, then labelled steps "label : if( condition )
// {actions goto target;} else {actions goto target;}") read into a program of steps. The
// analyzers' own compiler belongs to their firmware; the simulator's stand-in compiler checks a
// text with this reader and the simulated analyzers run what it reads (TextTriggerMachine.h).
//
// What the reader takes:
//   bus NAME = MASK;                       a bus on channels 0..31 (MASK decimal or 0x hexadecimal,
//                                          or buses and masks joined by "|": "(SCL|SDA)")
//   data NAME = mask(BUS,PATTERN); | NUMBER; | high; | low;
//   label : if( condition ) {branch} [else {branch}]     without else the step waits (goto self)
//   branch: actions "counter[0].inc;" ".des;" ".clear;", "timer[0].start;" ".stop;" ".clear;", then
//           "goto TARGET;" with TARGET a label, "next", "self", "trigger" or "external"
//   condition: terms joined by && and ||, in brackets as needed; a trailing "changed" after an
//           && chain asks for a change on the chain's channels. Terms:
//     true | false
//     BUS goes high|low|either|DATA          BUS changed
//     BUS OP VALUE  (OP ==, =, !=, >, <, >=, <=; VALUE a number, high, low or a data name)
//     BUS OP VALUE lasts time>T | time<T | T1<time<T2
//     BUS OP VALUE delay T | pdelay T        BUS OP VALUE occurs N times
//     BUS present "P1 P2 ..." sync CLK goes high|low   the channel patterns at successive clock edges
//     timer[0] OP T                          counter[0] OP N
//   A bus is a declared name or "bus[MASK]" (MASK the decimal channel word). Times are numbers with
//   a unit "ns", "us", "ms" or "s" (none: nanoseconds). "//" starts a comment to the line's end.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vynsim::textlang {

// A value a bus is compared with: a bus value (bit k on the k-th channel of the bus, lowest
// first), or a pattern on the channels themselves (data declared with mask()).
struct BusValue {
    uint64_t number = 0;
    bool pattern = false;
    bool allOnes = false;  // "high": every channel of the bus at 1
};

enum class Compare { Equal, NotEqual, Greater, Less, GreaterEqual, LessEqual };
enum class EdgeKind { High, Low, Either };

struct Term;
using TermPtr = std::unique_ptr<Term>;

// One node of a condition.
struct Term {
    enum class Kind {
        Constant,    // `constant`
        And,         // `parts`; `changed`: a change on the channels the parts read is needed too
        Or,          // `parts`
        Level,       // bus `compare` value
        Goes,        // bus goes `edge` (or to `value` where a data name gave it)
        Changed,     // any change on the bus
        Lasts,       // the level for a time within [minNs, maxNs] (bounds optional)
        Delay,       // `ns` after the level is first seen
        AfterLevel,  // `ns` after the level, once seen, ends (pdelay)
        Occurs,      // the level arrives `count` times
        Present,     // `patterns` on the bus at successive edges of the clock `clock`
        Timer,       // timer `compare` ns
        Counter      // counter `compare` count
    };
    Kind kind = Kind::Constant;
    bool constant = false;
    std::vector<TermPtr> parts;
    bool changed = false;
    uint32_t mask = 0;
    Compare compare = Compare::Equal;
    BusValue value;
    EdgeKind edge = EdgeKind::Either;
    std::optional<uint64_t> minNs, maxNs;  // Lasts: the time strictly above / strictly below
    uint64_t ns = 0;
    uint64_t count = 0;
    std::vector<uint32_t> patterns;
    uint32_t clock = 0;
    int id = 0;  // the term's index in its program, for the state a term keeps while its step waits
};

enum class TimerAction { None, Start, Stop, Clear };
enum class CounterAction { None, Increment, Decrement, Clear };

struct Branch {
    static constexpr int kTrigger = -1, kExternal = -2;
    int target = 0;  // a step index, or kTrigger / kExternal
    TimerAction timer = TimerAction::None;
    CounterAction counter = CounterAction::None;
};

struct Step {
    std::string label;
    TermPtr condition;
    Branch then, otherwise;
};

struct Program {
    std::vector<Step> steps;
    int terms = 0;  // the number of terms; each has an id below it
};

// The program, or nothing with the reason (which line, what was expected) in `why`.
std::optional<Program> ParseTriggerText(std::string_view text, std::string* why);

}  // namespace vynsim::textlang
