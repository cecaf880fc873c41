// The decoders that measure level runs in bit times (CAN, LIN, HART, Modbus, DMX512) on the busy
// captures of plugrun_busy.sh: a generated stretch with its edges close together, repeated to 100
// million samples. Each decodes its capture again and again in one process, so the figure is the
// decode alone: no start-up, no loading and, after the first pass, no fresh memory for the items
// (plugrun_busy.sh has those). Counters: the capture's edges (changes of single channels) and the
// edges a second of processor time.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "BenchFiles.h"
#include "BenchSizes.h"
#include "Captures.h"
#include "PlugHost.h"
#include "SignalGenerators.h"
#include "platform/ui/UiApp.h"

namespace {

const LONGLONG kSamples = vynbench::Sized<LONGLONG>(100'000'000, 1'000'000);

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct BusyCase {
    const char* plugin;  // the .plu file's name
    const char* signal;
    std::string value;
    Pairs options;  // the generator's
    double rate;
    int channels;
    Pairs settings;  // the plug-in's, after the generator's
};

std::string DmxPackets()
{
    // Two packets of a start code and 512 levels from a fixed sequence.
    std::string packet = "0x00";
    unsigned level = 5;
    for (int slot = 0; slot < 512; ++slot) {
        level = (level * 1103515245u + 12345u) & 0x7FFFFFFFu;
        char text[8];
        std::snprintf(text, sizeof text, ",0x%02X", (level >> 16) & 0xFFu);
        packet += text;
    }
    return packet + ";" + packet;
}

const BusyCase& CaseOf(const std::string& name)
{
    static const std::vector<std::pair<std::string, BusyCase>> cases = {
        {"CAN",
         {"CAN",
          "can",
          "123:1122,x1abcdef:a5,7ef:ffffff,555:5555aa00",
          {{"bit-samples", "4"}},
          1e6,
          8,
          {{"busFrequency", "250"}}}},
        {"LIN",
         {"LIN",
          "lin",
          "01:1234,3c:55aa01,2a:00ff00ff00ff00ff,17:112233,00",
          {{"bit-samples", "50"}},
          1e6,
          8,
          {{"baudRate", "20000"}}}},
        {"HART",
         {"HART",
          "hart",
          "02:80:01:,86:a612345678:03:0000112233,01:c0:02:aa",
          {{"bit-samples", "4"}, {"gap", "11"}},
          1e6,
          8,
          {{"baudRate", "250000"}, {"txdUsed", "0"}}}},
        {"ModBus",
         {"ModBus",
          "modbus",
          "1103006B0003,1183020000,01100001000204000A0102",
          {{"gap", "40"}, {"bit-samples", "4"}},
          1e6,
          8,
          {{"baudRate", "250000"}, {"useResponse", "0"}}}},
        {"DMX512", {"DMX512", "dmx512", DmxPackets(), {{"dmx-gap", "1"}}, 1e6, 1, {}}},
    };
    for (const auto& [caseName, busy] : cases)
        if (caseName == name) return busy;
    std::abort();
}

// The stretch's single-channel changes, counted around the stretch as its copies follow each other.
LONGLONG StretchEdges(const std::vector<char>& stretch, size_t unit)
{
    LONGLONG edges = 0;
    const size_t samples = stretch.size() / unit;
    for (size_t s = 0; s < samples; ++s)
        for (size_t b = 0; b < unit; ++b) {
            const auto now = static_cast<unsigned char>(stretch[s * unit + b]);
            const auto next = static_cast<unsigned char>(stretch[((s + 1) % samples) * unit + b]);
            edges += std::popcount(static_cast<unsigned>(now ^ next));
        }
    return edges;
}

void BM_BitTimedDecode(benchmark::State& state, const std::string& name)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    vyn::ui::EnsureApplication();
    const BusyCase& busy = CaseOf(name);
    GeneratorArguments options;
    for (const auto& [option, text] : busy.options)
        options.Set(option, text);
    GeneratedSignal signal;
    std::string why;
    const SignalGenerator* generator = FindSignalGenerator(busy.signal);
    if (generator == nullptr || !generator->make(busy.value, options, &signal, &why)) {
        state.SkipWithError(("no signal: " + why).c_str());
        return;
    }
    // The stretch as raw samples, repeated to the capture's length in a file, which loads as
    // plugrun loads it.
    const std::string stem = vynbench::BenchPath(("vyn_bench_bits_" + name).c_str());
    const std::filesystem::path stretchPath = stem + ".stretch", capturePath = stem + ".bin";
    if (!WriteRawCapture(*signal.capture, busy.channels, stretchPath.string(), &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::ifstream in(stretchPath, std::ios::binary);
    const std::vector<char> stretch{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto unit = static_cast<size_t>((busy.channels + 7) / 8);
    {
        std::ofstream out(capturePath, std::ios::binary);
        for (size_t left = static_cast<size_t>(kSamples) * unit; left > 0;) {
            const size_t bytes = std::min(left, stretch.size());
            out.write(stretch.data(), static_cast<std::streamsize>(bytes));
            left -= bytes;
        }
    }
    auto capture = LoadRawCapture(capturePath.string(), busy.channels, &why);
    std::filesystem::remove(stretchPath);
    std::filesystem::remove(capturePath);
    CPlugHost host;
    if (capture == nullptr ||
        !host.Load((vynbench::ProgramFolder() / "Plug" / (std::string(busy.plugin) + ".plu")).string())) {
        state.SkipWithError(capture == nullptr ? why.c_str() : host.Error().c_str());
        return;
    }
    host.SetCapture(std::move(capture), busy.rate, OneBusPerChannel(busy.channels));
    for (const Pairs* settings : {static_cast<const Pairs*>(&signal.settings), &busy.settings})
        for (const auto& [field, text] : *settings)
            if (host.HasSetting(field) && !host.SetSetting(field, text)) {
                state.SkipWithError(host.Error().c_str());
                return;
            }
    if (!host.Analyze()) {  // the first pass, which takes the items' memory
        state.SkipWithError(host.Error().c_str());
        return;
    }
    for (auto _ : state)
        if (!host.Analyze()) state.SkipWithError(host.Error().c_str());
    const auto edges = static_cast<double>(StretchEdges(stretch, unit) * kSamples / (stretch.size() / unit));
    state.counters["edges"] = edges;
    state.counters["edges/s"] = benchmark::Counter(edges, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK_CAPTURE(BM_BitTimedDecode, CAN, std::string("CAN"))
    ->Iterations(vynbench::Iterations(5))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BitTimedDecode, LIN, std::string("LIN"))
    ->Iterations(vynbench::Iterations(5))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BitTimedDecode, HART, std::string("HART"))
    ->Iterations(vynbench::Iterations(5))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BitTimedDecode, ModBus, std::string("ModBus"))
    ->Iterations(vynbench::Iterations(5))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BitTimedDecode, DMX512, std::string("DMX512"))
    ->Iterations(vynbench::Iterations(5))
    ->Unit(benchmark::kMillisecond);
