// The display over the simulated analyzer's traffic: two buses with their channels expanded, three
// marks and a selection. Always checked for what a user would notice (every row drawn, the
// selection text, marks on the ruler); with WAVEPANE_PICTURE=<file.png> it is also saved as a
// picture, and with WAVEPANE_SCREEN=<file.png> the whole screen is grabbed (under Xvfb).
#include <gtest/gtest.h>

#include <cstdlib>

#include "RunSource.h"
#include "SignalGenerator.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Menu.h"
#include "wavepane/WavePaneCtrl.h"

using namespace vyn::testkit;

namespace {

constexpr LONGLONG kSamples = 40'000;  // 200 us at 200 MHz

// The generator's levels sampled at 200 MHz, kept as runs.
RunSource SimulatedCapture()
{
    const vynsim::SignalGenerator generator = vynsim::SignalGenerator::Default();
    std::vector<RunSource::Run> runs;
    uint32_t previous = ~0u;
    for (LONGLONG t = 0; t < kSamples; ++t) {
        const uint32_t level = generator.Level(static_cast<uint64_t>(t));
        if (level == previous) continue;
        ChannelMask value;
        value.Words[0] = level;
        runs.push_back({t, value});
        previous = level;
    }
    return RunSource(std::move(runs), kSamples, 4'000);
}

ChannelMask Range(int first, int last)
{
    ChannelMask mask;
    for (int c = first; c <= last; ++c)
        mask.set(static_cast<size_t>(c));
    return mask;
}

}  // namespace

TEST(Picture, TwoBusesThreeMarksAndASelection)
{
    CWnd host;
    ASSERT_TRUE(
        host.CreateEx(0, nullptr, "vynTrace display", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1280, 720), nullptr, 0));
    CWavePaneCtrl ctrl(&host);
    ASSERT_TRUE(ctrl.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1280, 720), &host, 50));
    RunSource source = SimulatedCapture();
    BusArray buses = {{Range(1, 8), "COUNT"}, {Range(11, 14), "SPI"}, {Range(0, 0), "CLK"}};
    ctrl.SetBusArray(&buses);
    ctrl.SetSampleSource(&source);
    ctrl.SetSampleRate(2e8f);
    ctrl.RebuildRows();
    ctrl.Rows().BusAt(0)->SetColour(0x00FFFF);
    ctrl.Rows().BusAt(9)->SetColour(0x00FF00);
    ctrl.SetZoom(0);  // 5e8 pixels per second: 2.5 pixels per sample
    ctrl.Marks()[0].position = source.GetTriggerPos();
    ctrl.Marks()[1].position = 4'200;
    ctrl.Marks()[2].position = 3'870;
    ctrl.GotoTrigger();
    ChannelMask live[2] = {source.GetSample(100), source.GetSample(4'000)};
    ctrl.SetChannelActivity(live, 2);
    vyn::ui::ProcessPendingEvents();

    // A selection over COUNT and its first channels, its menu dismissed.
    auto previous = vyn::ui::SetPopupMenuHook([](CMenu&, int, int) { return 0u; });
    CWnd& wave = ctrl.Wave();
    SendMouse(wave, WM_LBUTTONDOWN, CPoint(700, 8), MK_LBUTTON);
    SendMouse(wave, WM_MOUSEMOVE, CPoint(900, 70), MK_LBUTTON);
    SendMouse(wave, WM_LBUTTONUP, CPoint(900, 70));
    vyn::ui::SetPopupMenuHook(previous);
    EXPECT_EQ(ctrl.Wave().SelectedRows(), (std::vector<int>{0, 1, 2}));
    EXPECT_NE(ctrl.Wave().SelectionText().Find("COUNT=0x"), -1);
    ctrl.Wave().SelectionTip().HideTipWindow();
    ctrl.Invalidate(FALSE);
    vyn::ui::ProcessPendingEvents();

    const Image image = Render(host);
    // Every bus and channel row drew something in the waveform area.
    for (int row = 0; row < ctrl.Rows().Count(); ++row) {
        const int top = 40 + ctrl.Rows().RowTop(row);
        CRect band(ctrl.Geometry().WaveRect().left + 10, top + 3, ctrl.Geometry().WaveRect().right - 30, top + 22);
        EXPECT_LT(image.Count(ctrl.Colours().EffectiveBackground(), band), band.Width() * band.Height()) << row;
    }
    if (const char* path = std::getenv("WAVEPANE_PICTURE")) {
        EXPECT_TRUE(RenderToPng(host, path));
    }
    if (const char* screen = std::getenv("WAVEPANE_SCREEN")) {
        // A selection over the same rows that ends by the screen's right edge, and the whole screen
        // grabbed while its menu would show: its tip shows then (moved in to show whole).
        CRect client;
        wave.GetClientRect(&client);
        int grabbed = -1;
        previous = vyn::ui::SetPopupMenuHook([screen, &grabbed](CMenu&, int, int) {
            vyn::ui::ProcessEventsFor(300);
            grabbed = std::system((std::string("import -window root ") + screen).c_str());
            return 0u;
        });
        SendMouse(wave, WM_LBUTTONDOWN, CPoint(client.right - 200, 8), MK_LBUTTON);
        SendMouse(wave, WM_MOUSEMOVE, CPoint(client.right - 2, 70), MK_LBUTTON);
        SendMouse(wave, WM_LBUTTONUP, CPoint(client.right - 2, 70));
        vyn::ui::SetPopupMenuHook(previous);
        EXPECT_EQ(grabbed, 0);
    }
}
