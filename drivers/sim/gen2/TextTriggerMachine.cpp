/*
 * Runs a parsed trigger program over samples and reports the one at which it triggers. Each call
 * of Fires updates the level runs, evaluates the current step's term tree, carries out the chosen
 * branch's actions and enters its target, until a step waits or the program ends. Per-term state
 * is indexed by term id and cleared on entering a step, while level runs, counter and timer live
 * across steps. The sample becomes the previous one only at the end of the call, since edge tests
 * compare the two. QuietUntilNs works from the state the latest call left.
 */
#include "TextTriggerMachine.h"

#include <algorithm>
#include <bit>
#include <functional>

namespace vynsim {

using textlang::Branch;
using textlang::Compare;
using textlang::Term;

namespace {

// The bus value: bit k is the k-th channel of the mask, counted from channel 0.
uint64_t Gather(uint32_t sample, uint32_t mask)
{
    // Packs the masked channels together: with mask 0b1010 and sample 0b1000, channel 1 gives bit
    // 0 (clear) and channel 3 gives bit 1 (set), so the result is 2.
    uint64_t value = 0;
    int bit = 0;
    for (uint32_t rest = mask; rest; rest &= rest - 1, ++bit)
        if (sample & rest & ~(rest - 1)) value |= uint64_t(1) << bit;
    return value;
}

// The shift is done in 64 bits so that a mask of all 32 channels still works: 2^32 - 1.
uint64_t AllOnes(uint32_t mask) { return (uint64_t(1) << std::popcount(mask)) - 1; }

bool Holds(Compare compare, uint64_t x, uint64_t value)
{
    switch (compare) {
    case Compare::Equal: return x == value;
    case Compare::NotEqual: return x != value;
    case Compare::Greater: return x > value;
    case Compare::Less: return x < value;
    case Compare::GreaterEqual: return x >= value;
    case Compare::LessEqual: return x <= value;
    }
    return false;
}

void Walk(const Term& term, const std::function<void(const Term&)>& visit)
{
    visit(term);
    for (const auto& part : term.parts)
        Walk(*part, visit);
}

// Includes the channels of nested parts and of a "present" clock, so that a trailing "changed"
// watches everything its chain reads.
uint32_t ChannelsRead(const Term& term)
{
    uint32_t channels = 0;
    Walk(term, [&](const Term& t) { channels |= t.mask | t.clock; });
    return channels;
}

}  // namespace

CTextTriggerMachine::CTextTriggerMachine(const textlang::Program& program)
    : m_program(program),
      m_stepTerms(program.steps.size()),
      m_termOf(size_t(program.terms), nullptr),
      m_termChannels(size_t(program.terms), 0),
      m_stepReadsTime(program.steps.size(), false),
      m_terms(size_t(program.terms)),
      m_runs(size_t(program.terms)),
      m_decidedAt(program.steps.size(), 0)
{
    // Term ids run from 0 to program.terms - 1 across all steps, which is why they can index the
    // vectors. The pointers stored here lead into the program itself.
    for (size_t s = 0; s < program.steps.size(); ++s) {
        Walk(*program.steps[s].condition, [&](const Term& t) {
            m_stepTerms[s].push_back(t.id);
            m_termOf[size_t(t.id)] = &t;
            m_termChannels[size_t(t.id)] = ChannelsRead(t);
            const bool timed = t.kind == Term::Kind::Lasts || t.kind == Term::Kind::Delay ||
                               t.kind == Term::Kind::AfterLevel || t.kind == Term::Kind::Timer;
            // A counter test does not count as timed: the counter moves only through a branch's
            // actions, never by waiting.
            if (timed) m_stepReadsTime[s] = true;
            if (t.kind == Term::Kind::Lasts) m_lasts.push_back(&t);
        });
    }
}

// The runs of each "lasts" level, followed whatever step the machine is in.
void CTextTriggerMachine::FollowLevels()
{
    // Levels change only where the sample does.
    if (m_haveLast && m_sample == m_last) {
        // endedNow is valid for one sample. Left set, it would let a step entered at a later equal
        // sample take the old end for a new one.
        for (const Term* lasts : m_lasts)
            m_runs[size_t(lasts->id)].endedNow = false;
        return;
    }
    for (const Term* lasts : m_lasts) {
        LevelRun& run = m_runs[size_t(lasts->id)];
        const bool holds = Level(*lasts->parts.front(), m_sample);
        // The old `holding` and `since` are read here and on the next line before they are
        // overwritten; the length of the ended run would otherwise be lost.
        run.endedNow = run.holding && !holds;
        if (run.endedNow) run.lastNs = m_ns - run.since;
        if (holds && !run.holding) run.since = m_ns;
        run.holding = holds;
    }
}

bool CTextTriggerMachine::Fires(uint32_t sample, uint64_t ns)
{
    if (m_done) return false;
    m_sample = sample;
    m_ns = ns;
    FollowLevels();
    const bool equalSample = m_haveLast && sample == m_last;
    bool fired = false;
    bool moved = false;
    bool settled = true;  // no branch taken, or only "self" without actions
    for (;;) {
        // A step is decided once a sample; one reached again waits for the next.
        if (m_decidedAt[size_t(m_step)] == m_sampleIndex + 1) break;
        // The index is stored plus one so that 0 can mean "never decided". Since a step is decided
        // at most once a sample, a ring of "goto"s ends after one round.
        m_decidedAt[size_t(m_step)] = m_sampleIndex + 1;
        const textlang::Step& step = m_program.steps[size_t(m_step)];
        const Outcome outcome = Evaluate(*step.condition);
        if (outcome == Outcome::Pending || outcome == Outcome::Waiting) break;
        const Branch& branch = outcome == Outcome::True ? step.then : step.otherwise;
        // Actions come before Enter, so the target step already reads the new counter and timer.
        Act(branch);
        if (branch.target == Branch::kTrigger || branch.target == Branch::kExternal) {
            fired = branch.target == Branch::kTrigger;
            m_done = true;
            break;
        }
        const bool self = branch.target == m_step;
        const bool quiet =
            branch.counter == textlang::CounterAction::None && branch.timer == textlang::TimerAction::None;
        // Stays true only if the call took no branch, or took a single one back to the same step
        // without actions. Anything else changed state that the next equal sample might react to.
        settled = settled && !moved && self && quiet;
        moved = true;
        // "self" enters the step anew too: its delays and occurrence counts start over, and its
        // edges count from the next sample.
        Enter(branch.target);
        if (self) break;
    }
    m_waitsForChange = !moved && !m_stepReadsTime[size_t(m_step)];
    // With three equal samples in a row the first may differ from its predecessor and gives 0, the
    // second gives 1 and the third 2, from which QuietUntilNs may answer with a deadline.
    m_settledCalls = equalSample && settled && !m_done ? m_settledCalls + 1 : 0;
    m_last = sample;
    m_haveLast = true;
    ++m_sampleIndex;
    return fired;
}

uint64_t CTextTriggerMachine::QuietUntilNs() const
{
    if (m_done) return 0;
    if (m_waitsForChange) return UINT64_MAX;
    if (m_settledCalls < 2) return 0;
    uint64_t until = UINT64_MAX;
    // Looks at nested terms as well; the earliest deadline still ahead wins, and without one only
    // a change of levels can move the machine.
    for (int id : m_stepTerms[size_t(m_step)]) {
        // A time already passed has turned its term for good.
        const uint64_t deadline = Deadline(*m_termOf[size_t(id)]);
        if (deadline > m_ns) until = std::min(until, deadline);
    }
    return until;
}

// When a timed term of the step in hand may decide otherwise at unchanged levels.
uint64_t CTextTriggerMachine::Deadline(const Term& term) const
{
    const TermState& st = m_terms[size_t(term.id)];
    switch (term.kind) {
    case Term::Kind::Lasts: {
        const LevelRun& run = m_runs[size_t(term.id)];
        if (!run.holding) return UINT64_MAX;
        // With an upper limit the term turns false once the run reaches it; a lower limit matters
        // only when the level ends, which is a change.
        if (term.maxNs) return run.since + *term.maxNs;
        // The test is strictly greater, hence the extra nanosecond: a run begun at 50 with a
        // minimum of 100 turns at 151.
        return term.minNs ? run.since + *term.minNs + 1 : UINT64_MAX;
    }
    case Term::Kind::Delay: return st.active ? st.since + term.ns : UINT64_MAX;
    case Term::Kind::AfterLevel: return st.active && st.ended ? st.since + term.ns : UINT64_MAX;
    case Term::Kind::Timer: {
        // A comparison with the running timer turns where it reaches the value or passes it.
        if (!m_timerRunning) return UINT64_MAX;
        const uint64_t now = TimerNs();
        // At a value of 100, a timer reading 40 turns in 60 ns; one reading exactly 100 turns 1 ns
        // later, when "==" and "<=" stop holding; one past 100 has no turn left.
        const uint64_t turn = now < term.ns ? term.ns : term.ns + 1;
        return turn > now ? m_ns + (turn - now) : UINT64_MAX;
    }
    default: return UINT64_MAX;
    }
}

void CTextTriggerMachine::Enter(int step)
{
    m_step = step;
    // EdgesCount asks for a later index than this one, which keeps the edge that led here from
    // being used again.
    m_enteredAt = m_sampleIndex;
    for (int id : m_stepTerms[size_t(step)])
        m_terms[size_t(id)] = TermState{};
}

bool CTextTriggerMachine::Reached(uint32_t mask, textlang::EdgeKind edge) const
{
    if (!Changes(mask)) return false;
    // On a bus of several channels all must arrive: 01 to 11 is a high edge, 00 to 01 is neither
    // high nor low.
    const uint64_t now = Gather(m_sample, mask);
    return edge == textlang::EdgeKind::Either || now == (edge == textlang::EdgeKind::High ? AllOnes(mask) : 0);
}

bool CTextTriggerMachine::Level(const Term& level, uint32_t sample) const
{
    // A pattern is compared in channel position, a plain number after packing: for mask 0x30,
    // pattern 0x20 and number 2 both mean channel 5 set and channel 4 clear.
    if (level.value.pattern) return Holds(level.compare, sample & level.mask, level.value.number);
    const uint64_t value = level.value.allOnes ? AllOnes(level.mask) : level.value.number;
    return Holds(level.compare, Gather(sample, level.mask), value);
}

CTextTriggerMachine::Outcome CTextTriggerMachine::Evaluate(const Term& term)
{
    auto decided = [](bool holds) { return holds ? Outcome::True : Outcome::False; };
    switch (term.kind) {
    case Term::Kind::Constant: return decided(term.constant);
    case Term::Kind::And:
    case Term::Kind::Or: return Combine(term);
    case Term::Kind::Level: return decided(Level(term, m_sample));
    case Term::Kind::Changed: return Changes(term.mask) ? Outcome::True : Outcome::Waiting;
    case Term::Kind::Goes: return Reached(term.mask, term.edge) ? Outcome::True : Outcome::Waiting;
    case Term::Kind::Present: {
        // At each clock edge the bus must hold the next pattern; false at the first that it does not.
        if (!Reached(term.clock, term.edge)) return Outcome::Waiting;
        TermState& st = m_terms[size_t(term.id)];
        if ((m_sample & term.mask) != term.patterns[st.count]) return Outcome::False;
        // With two patterns, the first matching edge leaves the term waiting and the second makes
        // it true.
        return ++st.count == term.patterns.size() ? Outcome::True : Outcome::Waiting;
    }
    case Term::Kind::Timer: return decided(Holds(term.compare, TimerNs(), term.ns));
    case Term::Kind::Counter: return decided(Holds(term.compare, m_counter, term.count));
    default: return Timed(term);
    }
}

// An && chain waits for any edge it tests (and for a change of its channels when it ends in
// "changed"); else it is false as soon as a part is. An || chain holds as soon as a part does.
CTextTriggerMachine::Outcome CTextTriggerMachine::Combine(const Term& term)
{
    bool any[4] = {};  // by Outcome
    for (const auto& part : term.parts)
        any[int(Evaluate(*part))] = true;  // every part, so timed parts follow each sample
    auto seen = [&](Outcome o) { return any[int(o)]; };
    if (term.kind == Term::Kind::Or) {
        // A part that waits for an edge outranks a timed one still pending; false needs every part
        // to be false.
        if (seen(Outcome::True)) return Outcome::True;
        if (seen(Outcome::Waiting)) return Outcome::Waiting;
        return seen(Outcome::Pending) ? Outcome::Pending : Outcome::False;
    }
    // Waiting is tested before False: in "SCK goes low && SD==0" a high SD must not take the
    // else-branch until SCK falls.
    if (seen(Outcome::Waiting) || (term.changed && !Changes(m_termChannels[size_t(term.id)]))) return Outcome::Waiting;
    // False outranks Pending, so a failed level test decides the chain without waiting for a delay
    // beside it.
    if (seen(Outcome::False)) return Outcome::False;
    return seen(Outcome::Pending) ? Outcome::Pending : Outcome::True;
}

// "lasts", "delay", "pdelay" and "occurs": the state each keeps while its step waits.
CTextTriggerMachine::Outcome CTextTriggerMachine::Timed(const Term& term)
{
    TermState& st = m_terms[size_t(term.id)];
    const bool holds = Level(*term.parts.front(), m_sample);
    switch (term.kind) {
    case Term::Kind::Lasts: {
        const LevelRun& run = m_runs[size_t(term.id)];
        if (holds) {
            const uint64_t lasted = m_ns - run.since;
            if (term.maxNs && lasted >= *term.maxNs) return Outcome::False;
            if (term.minNs && !term.maxNs && lasted > *term.minNs) return Outcome::True;
            return Outcome::Pending;
        }
        if (!run.endedNow) return Outcome::False;
        const uint64_t lasted = run.lastNs;
        // Both limits are strict. For 100<time<200 an end after 150 holds, one after 100 or 200
        // does not. With a minimum alone, this also catches a run that passed it between two
        // samples.
        const bool within = (!term.minNs || lasted > *term.minNs) && (!term.maxNs || lasted < *term.maxNs);
        return within ? Outcome::True : Outcome::False;
    }
    case Term::Kind::Delay:
        if (!st.active) {
            if (!holds) return Outcome::False;
            // From here on the level may drop without effect; only an absent level before the
            // start decides false.
            st.active = true;
            st.since = m_ns;
        }
        return m_ns - st.since >= term.ns ? Outcome::True : Outcome::Pending;
    case Term::Kind::AfterLevel:
        if (!st.active) {
            if (!holds) return Outcome::False;
            st.active = true;
        }
        if (!st.ended) {
            if (holds) return Outcome::Pending;
            // The time counts from the sample that first shows the level gone; a later return of
            // the level does not restart it.
            st.ended = true;
            st.since = m_ns;
        }
        return m_ns - st.since >= term.ns ? Outcome::True : Outcome::Pending;
    case Term::Kind::Occurs:
        // Entering the step clears `held`, so a level already present at that sample counts as the
        // first arrival.
        if (holds && !st.held) ++st.count;
        st.held = holds;
        return st.count >= term.count ? Outcome::True : Outcome::Pending;
    default: return Outcome::False;
    }
}

void CTextTriggerMachine::Act(const Branch& branch)
{
    switch (branch.counter) {
    case textlang::CounterAction::Increment: ++m_counter; break;
    case textlang::CounterAction::Decrement: --m_counter; break;
    case textlang::CounterAction::Clear: m_counter = 0; break;
    case textlang::CounterAction::None: break;
    }
    switch (branch.timer) {
    case textlang::TimerAction::Start:
        // A second "start" must not move the origin, or the time already run would be lost.
        if (!m_timerRunning) m_timerSince = m_ns;
        m_timerRunning = true;
        break;
    case textlang::TimerAction::Stop:
        // Read while the timer still counts as running; after the flag is cleared the current
        // stretch would drop out.
        m_timerHeld = TimerNs();
        m_timerRunning = false;
        break;
    case textlang::TimerAction::Clear:
        m_timerHeld = 0;
        // Restarts the current stretch, so a running timer goes on from 0.
        m_timerSince = m_ns;
        break;
    case textlang::TimerAction::None: break;
    }
}

// Started at 100, stopped at 250 and started again at 400, the timer reads 150 + 50 = 200 at 450.
uint64_t CTextTriggerMachine::TimerNs() const { return m_timerHeld + (m_timerRunning ? m_ns - m_timerSince : 0); }

}  // namespace vynsim
