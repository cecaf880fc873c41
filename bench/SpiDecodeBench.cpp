// The SPI plug-in against sigrok-cli's SPI decoder on the same capture, in one run: 100 million
// samples of SPI traffic (CS, CLK, MOSI, MISO on channels 0-3, mode 0, 8-bit words MSB first, 16
// words a chip-select frame) with over 25 million clock edges, written once as a raw file of one
// byte a sample. The plug-in runs from Plug/SPI.plu beside the benchmark program; sigrok-cli (a
// Debian package) reads the same file, and its case is skipped when it is not installed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "BenchFiles.h"
#include "BenchSizes.h"
#include "Captures.h"
#include "PlugHost.h"
#include "SignalSynth.h"
#include "platform/ui/UiApp.h"

namespace {

const LONGLONG kSpiSamples = vynbench::Sized<LONGLONG>(100'000'000, 1'000'000);
constexpr double kRate = 100e6;

// The capture, built once, and the raw file of it.
struct SpiBenchCapture {
    SpiBenchCapture()
    {
        std::mt19937 random(3);
        std::vector<SerialWord> words;
        SerialTiming timing;
        timing.halfPeriod = 4;
        timing.wordsPerFrame = 16;
        timing.wordGap = 2;
        const LONGLONG perWord = 2 * timing.halfPeriod * timing.bits + timing.wordGap;
        for (LONGLONG n = 0; n < kSpiSamples / perWord - 1000; ++n)
            words.push_back({static_cast<unsigned>(random() & 0xFFu), static_cast<unsigned>(random() & 0xFFu)});
        CSignalBuilder signal(4);
        const LONGLONG end = AddSerialWords(signal, {0, 1, 2, 3}, timing, words, 0);
        capture = signal.Build(std::min(end, kSpiSamples));
        rawPath = vynbench::BenchPath("vyn_bench_spi") + ".bin";
        std::string error;
        if (!WriteRawCapture(*capture, 4, rawPath.string(), &error)) std::fprintf(stderr, "%s\n", error.c_str());
    }
    ~SpiBenchCapture() { std::filesystem::remove(rawPath); }

    std::unique_ptr<CEdgeCapture> capture;
    std::filesystem::path rawPath;
};

SpiBenchCapture& SpiCapture()
{
    static SpiBenchCapture shared;
    return shared;
}

LONGLONG CountEdges(CEdgeCapture& capture)
{
    LONGLONG edges = 0;
    for (LONGLONG position = 0;;) {
        const LONGLONG before = position;
        capture.Source().NextChange(&position, ChannelMask{{0xF}});
        if (position == before) return edges;
        ++edges;
    }
}

void BM_SpiPlugin(benchmark::State& state)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    vyn::ui::EnsureApplication();
    SpiBenchCapture& shared = SpiCapture();
    CPlugHost host;
    if (!host.Load((vynbench::ProgramFolder() / "Plug" / "SPI.plu").string())) {
        state.SkipWithError(host.Error().c_str());
        return;
    }
    state.counters["edges"] = static_cast<double>(CountEdges(*shared.capture));
    host.SetCapture(shared.capture->Source(), shared.capture->End(), OneBusPerChannel(4), kRate);
    host.Setup({{2035, "#1"}, {3001, "click"}});
    for (auto _ : state)
        if (!host.Analyze()) state.SkipWithError(host.Error().c_str());
    state.counters["samples"] = static_cast<double>(kSpiSamples);
    state.counters["words"] = static_cast<double>(host.Items().size()) / 2;
}

void BM_SigrokCli(benchmark::State& state)
{
    SpiBenchCapture& shared = SpiCapture();
    if (std::system("command -v sigrok-cli > /dev/null") != 0) {
        state.SkipWithError("sigrok-cli is not installed");
        return;
    }
    char command[1024];
    std::snprintf(command, sizeof command,
                  "sigrok-cli -i %s -I binary:numchannels=4:samplerate=%.0f "
                  "-P spi:cs=0:clk=1:mosi=2:miso=3:cpol=0:cpha=0:bitorder=msb-first:wordsize=8 -A spi=mosi-data "
                  "> /dev/null 2>&1",
                  shared.rawPath.c_str(), kRate);
    for (auto _ : state)
        if (std::system(command) != 0) state.SkipWithError("sigrok-cli failed");
}

}  // namespace

BENCHMARK(BM_SpiPlugin)->Iterations(vynbench::Iterations(3))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SigrokCli)->Iterations(vynbench::Iterations(1))->Unit(benchmark::kMillisecond)->UseRealTime();
