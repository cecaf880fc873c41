// The data queue over every bus it must fire on and every bus it must not: each queue of two to
// four values over 1..3 (the page's compiler and the checks at OK), at each analyzer that offers
// the queue, over every bus of up to five values each lasting one to three samples and over
// random buses in base-clock ticks at every rate and phase. A queue taken must fire by the second
// sample of its last value wherever its values came in a row each lasting two samples or more, and
// never where they did not come in a row; a queue refused at OK must be one the steps cannot follow
// (they miss such an event) or one that never fires. The test's table is a subset that holds the
// cases each refusal and each step is there for; VYN_QUEUE_TABLE=full runs the whole table (some
// minutes under the sanitizers) and VYN_TRIGGER_TABLE=1 prints the counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>

#include "FiringRig.h"
#include "TimedTriggers.h"
#include "trigger/TriggerRecords.h"

namespace triggerfire::queue_table {
namespace {

constexpr uint32_t kBus = 3;  // the bus "Pulse", channels 0 and 1: values 0 to 3

bool Env(const char* name, const char* value)
{
    const char* set = std::getenv(name);
    return set && std::strcmp(set, value) == 0;
}

std::vector<std::vector<uint32_t>> EveryQueue()
{
    std::vector<std::vector<uint32_t>> queues;
    for (size_t length = 2; length <= 4; ++length) {
        std::vector<uint32_t> q(length, 1);
        while (true) {
            queues.push_back(q);
            size_t i = 0;
            while (i < length && q[i] == 3)
                q[i++] = 1;
            if (i == length) break;
            ++q[i];
        }
    }
    return queues;
}

std::string Text(const std::vector<uint32_t>& queue)
{
    std::string text;
    for (uint32_t v : queue)
        text += (text.empty() ? "" : ";") + std::to_string(v);
    return text;
}

struct Run {
    uint32_t value;
    uint64_t start, length;
};

// A bus as the analyzer sampled it, with its runs of one value, and where it was sampled
// (settings[setting] with the random buses; none: whole samples, the same at every setting).
struct Bus {
    Samples samples;
    std::vector<Run> runs;
    std::optional<size_t> setting;
};

Bus MakeBus(Samples samples, std::optional<size_t> setting)
{
    Bus bus{std::move(samples), {}, setting};
    const Samples& s = bus.samples;
    for (uint64_t n = 0; n < s.size(); ++n) {
        if (n == 0 || (s[n] & kBus) != (s[n - 1] & kBus)) bus.runs.push_back({s[n] & kBus, n, 0});
        ++bus.runs.back().length;
    }
    return bus;
}

// Where a queue may fire on a bus and where it must have fired by.
struct Expected {
    std::vector<uint64_t> allowed;     // where its values came in a row, as the steps can see them
    std::optional<uint64_t> promised;  // the first place they came each lasting two samples or more
};

// Its values in a row: runs of the bus's values, each straight after the one before. Two values
// are an edge, seen at its sample; more are seen a sample after the last came, each after the
// first having lasted two samples. The page promises every value of two samples or more.
Expected Expect(const std::vector<Run>& runs, const std::vector<uint32_t>& queue)
{
    Expected e;
    const size_t count = queue.size();
    for (size_t last = count - 1; last < runs.size(); ++last) {
        const size_t first = last + 1 - count;
        bool inARow = true, held = true;
        for (size_t k = 0; k < count && inARow; ++k) {
            inARow = runs[first + k].value == queue[k];
            if (k > 0) held = held && runs[first + k].length >= 2;
        }
        if (!inARow) continue;
        const uint64_t at = runs[last].start + (count > 2 ? 1 : 0);
        if (count == 2 || held) e.allowed.push_back(at);
        if (held && runs[first].length >= 2 && !e.promised) e.promised = at;
    }
    return e;
}

enum class AtOk { Taken, RepeatsAValue, StartsAgainInside };

struct QueueRow {
    std::vector<uint32_t> values;
    AtOk atOk = AtOk::Taken;
    std::vector<TriggerStep> records;  // the page's, or where refused the steps it would have run
    uint64_t events = 0, firings = 0, misses = 0, falseFirings = 0;
    std::string firstProblem;
};

// The queue as the page compiles it and the checks at OK take it.
QueueRow MakeRow(const std::vector<uint32_t>& values)
{
    QueueRow row;
    row.values = values;
    CString refusal;
    row.records =
        vynsim::CompileSimpleForm({"DataQueue", "Pulse", "", "", "", "", Text(values).c_str()}, kBus, &refusal);
    if (row.records.empty()) {
        EXPECT_FALSE(refusal.IsEmpty()) << Text(values) << " refused without a reason";
        row.atOk = AtOk::RepeatsAValue;
        std::vector<ChannelMask> masks(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            masks[i].Words[0] = values[i];
        ChannelMask bus;
        bus.Words[0] = kBus;
        row.records.resize(kTriggerTableSize);
        row.records.resize(
            size_t(BuildQueueRecords(bus, masks, TriggerTableSpan(row.records.data(), kTriggerTableSize))));
        row.records[0].ProgramType = kTriggerDataQueue;
    } else if (QueueStartsAgainInside(QueueValuesOf(row.records.data(), int(row.records.size())))) {
        row.atOk = AtOk::StartsAgainInside;
    }
    return row;
}

void Check(QueueRow& row, const LoadedTrigger& trigger, const Bus& bus, uint64_t phase, const std::string& where)
{
    const std::optional<uint64_t> fired = FirstFiring(trigger, bus.samples, phase);
    const Expected e = Expect(bus.runs, row.values);
    auto note = [&](const std::string& what) {
        if (!row.firstProblem.empty()) return;
        std::string values;
        for (uint32_t v : bus.samples)
            values += std::to_string(v & kBus);
        row.firstProblem = what + " over " + values + " (" + where + ")";
    };
    row.events += e.promised ? 1 : 0;
    row.firings += fired ? 1 : 0;
    if (fired && std::find(e.allowed.begin(), e.allowed.end(), *fired) == e.allowed.end()) {
        ++row.falseFirings;
        note("fired at " + std::to_string(*fired));
    }
    if (e.promised && (!fired || *fired > *e.promised)) {
        ++row.misses;
        note("missed the event at " + std::to_string(*e.promised));
    }
}

// Every bus of 1 to maxRuns values over 0..3, each a change from the one before and lasting one
// of the lengths in samples. Whole samples: every rate and phase samples the same values.
template <class Each>
void ForEachShortBus(size_t maxRuns, const std::vector<uint64_t>& lengths, Each each)
{
    std::vector<uint32_t> values;
    std::vector<size_t> lengthOf;
    Samples s;
    auto grow = [&](auto& self) -> void {
        if (!values.empty()) each(s);
        if (values.size() == maxRuns) return;
        for (uint32_t v = 0; v <= 3; ++v) {
            if (!values.empty() && values.back() == v) continue;
            for (uint64_t length : lengths) {
                values.push_back(v);
                s.insert(s.end(), length, v);
                self(self);
                s.resize(s.size() - length);
                values.pop_back();
            }
        }
    };
    grow(grow);
}

// A random bus of `runs` values over 0..3, each a change from the one before and lasting 1 to
// 4 x ticksPerSample - 1 ticks: from nothing at the rate (a value between two samples) to three
// samples and more.
Levels RandomBus(std::mt19937& random, size_t runs, uint64_t ticksPerSample)
{
    Levels levels;
    uint32_t value = random() % 4;
    for (size_t r = 0; r < runs; ++r) {
        levels.insert(levels.end(), 1 + random() % (4 * ticksPerSample - 1), value);
        value = (value + 1 + random() % 3) % 4;
    }
    return levels;
}

struct Setting {
    const Analyzer* analyzer;
    float rate;
    uint64_t phase;
};

TEST(QueueTable, EveryQueueFiresByItsPromiseOrIsRefusedForWhatTheStepsCannotFollow)
{
    const bool full = Env("VYN_QUEUE_TABLE", "full");
    const bool print = Env("VYN_TRIGGER_TABLE", "1") || full;
    std::vector<const Analyzer*> analyzers;
    for (const Analyzer* a : {&Qx5532(), &Qx4632(), &Qx4124(), &Qx7134(), &Qxk4164()})
        if (a->offers & kTriggerDataQueue) analyzers.push_back(a);
    std::vector<Setting> settings;
    for (const Analyzer* a : analyzers)
        for (float rate : a->rates)
            for (uint64_t phase = 0; phase < TicksPerSample(rate); ++phase)
                settings.push_back({a, rate, phase});
    // The subset: values of one and two samples (a two-sample value that breaks the queue and
    // starts it again is the shortest the page promises), and a few thousand random buses.
    const std::vector<uint64_t> lengths = full ? std::vector<uint64_t>{1, 2, 3} : std::vector<uint64_t>{1, 2};
    const size_t randomBuses = full ? 300000 : 2500;

    std::vector<Bus> buses;
    ForEachShortBus(5, lengths, [&](const Samples& s) { buses.push_back(MakeBus(s, std::nullopt)); });
    const size_t shortBuses = buses.size();
    std::mt19937 random(20261218);
    for (size_t i = 0; i < randomBuses; ++i) {
        const Setting& at = settings[i % settings.size()];
        buses.push_back(
            MakeBus(Sample(RandomBus(random, 14, TicksPerSample(at.rate)), at.rate, at.phase), i % settings.size()));
    }
    auto where = [&](const Analyzer& a, const Bus& bus) {
        if (!bus.setting) return std::string(a.name) + ", whole samples";
        const Setting& at = settings[*bus.setting];
        return std::string(a.name) + " " + std::to_string(int(at.rate / 1e6f)) + " MHz phase " +
               std::to_string(at.phase);
    };

    std::vector<QueueRow> rows;
    for (const auto& values : EveryQueue())
        rows.push_back(MakeRow(values));
    for (QueueRow& row : rows) {
        SCOPED_TRACE(Text(row.values));
        std::vector<LoadedTrigger> loaded;  // at each setting; whole samples at each analyzer's first
        for (const Setting& at : settings) {
            loaded.push_back(Load(*at.analyzer, row.records, at.rate));
            ASSERT_TRUE(loaded.back().taken) << at.analyzer->name << ": " << loaded.back().refusal;
        }
        for (const Bus& bus : buses) {
            if (bus.setting) {
                const Setting& at = settings[*bus.setting];
                Check(row, loaded[*bus.setting], bus, at.phase,
                      row.firstProblem.empty() ? where(*at.analyzer, bus) : "");
                continue;
            }
            for (size_t i = 0; i < settings.size(); ++i)
                if (i == 0 || settings[i].analyzer != settings[i - 1].analyzer)
                    Check(row, loaded[i], bus, 0, row.firstProblem.empty() ? where(*settings[i].analyzer, bus) : "");
        }
    }

    int taken = 0, repeats = 0, inside = 0;
    uint64_t misses = 0, falseFirings = 0;
    for (const QueueRow& row : rows) {
        const std::string q = Text(row.values);
        switch (row.atOk) {
        case AtOk::Taken:
            ++taken;
            EXPECT_EQ(row.misses + row.falseFirings, 0u) << q << ": " << row.firstProblem;
            EXPECT_GT(row.events, 0u) << q << ": no bus holds its event";
            break;
        case AtOk::StartsAgainInside:
            ++inside;
            EXPECT_GT(row.misses, 0u) << q << " is refused, but the steps miss none of its events";
            EXPECT_EQ(row.falseFirings, 0u) << q << ": " << row.firstProblem;
            break;
        case AtOk::RepeatsAValue:
            ++repeats;
            EXPECT_EQ(row.firings, 0u) << q << " is refused as never firing, but fires: " << row.firstProblem;
            break;
        }
        if (row.atOk == AtOk::Taken) misses += row.misses, falseFirings += row.falseFirings;
        if (print)
            std::cout << q
                      << (row.atOk == AtOk::Taken           ? " taken"
                          : row.atOk == AtOk::RepeatsAValue ? " refused (repeats)"
                                                            : " refused (inside)")
                      << ": events " << row.events << ", firings " << row.firings << ", missed " << row.misses
                      << ", false " << row.falseFirings << "\n";
    }
    if (print)
        std::cout << "queues taken " << taken << ", refused " << repeats + inside << " (" << repeats
                  << " repeat a value, " << inside << " start again inside); buses " << shortBuses
                  << " short at each of " << analyzers.size() << " analyzers + " << randomBuses << " random over "
                  << settings.size() << " analyzer, rate and phase settings; taken queues missed " << misses
                  << ", fired falsely " << falseFirings << "\n";
}

}  // namespace
}  // namespace triggerfire::queue_table

namespace triggerfire::queue_table {
namespace {

// The analyzers that do not offer the queue still meet one set up on another analyzer: they
// refuse it for the data queue the user set, not for a step of it.
TEST(QueueTable, AnalyzersWithoutTheQueueRefuseItForWhatTheUserSet)
{
    for (const char* text : {"1;3", "1;2;3"}) {
        const std::vector<TriggerStep> records =
            vynsim::CompileSimpleForm({"DataQueue", "Pulse", "", "", "", "", text}, kBus);
        for (const Analyzer* a : {&Qx4124(), &Qxk4164()}) {
            EXPECT_FALSE(a->offers & kTriggerDataQueue) << a->name;
            const std::string why = a->whyRefused(records);
            EXPECT_NE(why.find("cannot take a data queue of two values or more"), std::string::npos)
                << a->name << " " << text << ": " << why;
        }
    }
}

}  // namespace
}  // namespace triggerfire::queue_table
