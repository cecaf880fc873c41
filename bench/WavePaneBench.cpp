// One full repaint of the waveform display: a 1920 x 1080 control with 4 bus rows of 8 channels,
// all expanded (36 rows), over a run-length capture of 1 million and of 1 billion samples with the
// same number of changes per pixel, at the fit zoom and 6 levels (100 x) above it. Painting walks
// changes, not samples, so the billion-sample capture should cost about what the million does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "platform/ui/CDC.h"
#include "platform/ui/UiApp.h"
#include "wavepane/WavePaneCtrl.h"
#include "wavepane/tests/RunSource.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kBuses = 4;
constexpr int kChannelsPerBus = 8;
constexpr int kChannels = kBuses * kChannelsPerBus;
constexpr int kChangesPerChannel = 1000;  // over the whole capture: about one per 2 fit pixels
constexpr int kMidZoomSteps = 6;          // 100 x the fit level's pixels per second

const int g_offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0);

// Channel c toggles kChangesPerChannel x (1 + c % 4) / 2 times over the capture, whatever its length.
RunSource MakeCapture(LONGLONG end)
{
    std::vector<LONGLONG> periods;
    for (int c = 0; c < kChannels; ++c)
        periods.push_back(end / (kChangesPerChannel * (1 + c % 4) / 2 + 1));
    return RunSource::Toggling(periods, end);
}

struct Display {
    CWnd host;
    std::unique_ptr<CWavePaneCtrl> ctrl;
    BusArray buses;
    RunSource source;

    explicit Display(LONGLONG end) : source(MakeCapture(end))
    {
        (void)g_offscreen;
        host.CreateEx(0, nullptr, "bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), nullptr, 0);
        ctrl = std::make_unique<CWavePaneCtrl>(&host);
        ctrl->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), &host, 1);
        vyn::ui::ProcessPendingEvents();
        for (int b = 0; b < kBuses; ++b) {
            BusDef bus;
            bus.Name.Format("BUS%d", b);
            for (int c = 0; c < kChannelsPerBus; ++c)
                bus.Mask.set(static_cast<size_t>(b * kChannelsPerBus + c));
            buses.push_back(bus);
        }
        ctrl->SetBusArray(&buses);
        ctrl->SetSampleSource(&source);
        ctrl->SetSampleRate(1e9f);
        ctrl->RebuildRows();
    }

    void Zoom(bool mid)
    {
        const int fit = ctrl->GetFitZoom();
        ctrl->SetZoom(mid ? fit + kMidZoomSteps : fit);
        if (mid) ctrl->Wave().SetHorzPos(ctrl->SamplesToPixels(source.GetEnd() / 2), FALSE);
    }

    // What the control's, the tree's and the waveform area's paint handlers draw, into bitmaps.
    void Repaint(CDC& band, CDC& tree, CDC& wave)
    {
        ctrl->PaintBand(band, CPoint(-1, -1));
        ctrl->Tree().PaintRows(tree, ctrl->Geometry().TreeWidth(), kHeight);
        ctrl->Wave().PaintContent(wave, ctrl->Geometry().WaveRect().Width() + 20, kHeight);
    }
};

void Repaint(benchmark::State& state)
{
    const LONGLONG end = state.range(0);
    const bool mid = state.range(1) != 0;
    Display display(end);
    display.Zoom(mid);
    CDC band, tree, wave;
    CBitmap bandBits, treeBits, waveBits;
    for (auto* dc : {&band, &tree, &wave})
        dc->CreateCompatibleDC(nullptr);
    bandBits.CreateCompatibleBitmap(&band, kWidth, kHeight);
    treeBits.CreateCompatibleBitmap(&tree, display.ctrl->Geometry().TreeWidth(), kHeight);
    waveBits.CreateCompatibleBitmap(&wave, kWidth, kHeight);
    band.SelectObject(&bandBits);
    tree.SelectObject(&treeBits);
    wave.SelectObject(&waveBits);
    display.source.searches = 0;
    long long repaints = 0;
    for (auto _ : state) {
        display.Repaint(band, tree, wave);
        ++repaints;
    }
    state.counters["searches"] = static_cast<double>(display.source.searches) / static_cast<double>(repaints);
    state.counters["zoom"] = display.ctrl->GetZoom();
}

}  // namespace

BENCHMARK(Repaint)
    ->ArgNames({"samples", "mid"})
    ->Args({1'000'000, 0})
    ->Args({1'000'000'000, 0})
    ->Args({1'000'000, 1})
    ->Args({1'000'000'000, 1})
    ->Unit(benchmark::kMillisecond);
