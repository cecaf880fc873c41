// The display control hosted in a test window: the interface's slots, the capture document's
// section (round trip, hostile sections, a worker thread storing), painting, and the row commands.
#include <gtest/gtest.h>

#include <thread>

#include "ISampleSource.h"
#include "MaskHelpers.h"
#include "RunSource.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"
#include "platform/testkit/ClickReach.h"
#include "platform/testkit/UiTestKit.h"
#include "wavepane/MarkModel.h"
#include "wavepane/WavePaneCtrl.h"

using vyn::testkit::Render;

namespace {

class Host : public CWnd {
public:
    Host()
    {
        MapMessage(WM_FIND_NEXT, [this](WPARAM w, LPARAM) -> LRESULT {
            found = reinterpret_cast<const WaveSelection*>(w);
            return 0;
        });
        MapCommand(kRowPropertiesCommand, [this] { ++properties; });
    }
    const WaveSelection* found = nullptr;
    int properties = 0;
};

std::vector<BYTE> Store(IWavePane& pane)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        pane.SerializeView(&ar);
    }
    std::vector<BYTE> bytes = file.Data();
    bytes.resize(static_cast<size_t>(file.GetLength()));
    return bytes;
}

struct PaneFixture : ::testing::Test {
    static constexpr int kWidth = 900;
    static constexpr int kHeight = 400;
    Host host;
    IWavePane* pane = nullptr;
    CWavePaneCtrl* ctrl = nullptr;
    BusArray buses;
    // DATA: channels 0-3 count up every 100 samples; CLK: channel 4 toggles every 10.
    RunSource source;

    void SetUp() override
    {
        ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), nullptr, 0));
        pane = CreateWavePane(&host);
        ASSERT_NE(pane, nullptr);
        ctrl = dynamic_cast<CWavePaneCtrl*>(pane);
        ASSERT_TRUE(
            pane->GetWnd()->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), &host, 50));
        vyn::ui::ProcessPendingEvents();
        std::vector<RunSource::Run> runs;
        for (LONGLONG t = 0; t < 10'000; t += 10)
            runs.push_back({t, Value(static_cast<DWORD>(((t / 100) & 0xF) | (((t / 10) & 1) << 4)))});
        source = RunSource(std::move(runs), 10'000, 2'000);
    }
    void TearDown() override { delete pane; }

    void AddBus(const char* name, std::initializer_list<int> channels)
    {
        BusDef bus;
        bus.Name = name;
        bus.Mask = Channels(channels);
        buses.push_back(bus);
    }
    void Fill()
    {
        AddBus("DATA", {0, 1, 2, 3});
        AddBus("CLK", {4});
        pane->SetBusArray(&buses);
        pane->SetSampleSource(&source);
        pane->RebuildRows();
    }
    void Load(IWavePane& into, const std::vector<BYTE>& bytes)
    {
        CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&file, CArchive::load);
        into.SerializeView(&ar);
    }
};

}  // namespace

TEST_F(PaneFixture, StartsWithThreeMarksTheEmptySourceAndItsChildren)
{
    const WaveMarkArray& marks = *pane->GetMarks();
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].name, " T ");
    EXPECT_EQ(marks[0].position, 10);
    EXPECT_EQ(marks[1].position, 40);
    EXPECT_EQ(marks[2].colour, 0x00FFFFu);
    EXPECT_EQ(pane->GetFitZoom(), 6);
    EXPECT_TRUE(ctrl->Wave().m_hWnd && ctrl->Tree().m_hWnd);
    EXPECT_EQ(ctrl->Geometry().WaveRect().left, 126);
    EXPECT_EQ(ctrl->Geometry().WaveRect().top, 40);
    EXPECT_EQ(*pane->GetBackColor(), 0u);
    EXPECT_THROW(pane->GotoMark(3), CInvalidArgException);
}

TEST_F(PaneFixture, ZoomIsClampedAndKeepsTheCentreSample)
{
    Fill();
    const int fit = pane->GetFitZoom();
    pane->SetZoom(-50);
    EXPECT_EQ(pane->GetZoom(), fit);
    pane->SetZoom(500);
    EXPECT_EQ(pane->GetZoom(), pane->GetMaxZoom());
    pane->SetZoom(1);  // 10 pixels per sample
    pane->GetMarks()->at(0).position = source.GetTriggerPos();
    pane->GotoTrigger();
    const int half = ctrl->Geometry().WaveRect().Width() / 2;
    EXPECT_EQ(ctrl->Wave().HorzPos(), pane->SamplesToPixels(2'000) - half);
    CRect client;
    ctrl->Wave().GetClientRect(&client);
    const LONGLONG centre = pane->PixelsToSamples(ctrl->Wave().HorzPos() + client.Width() / 2);
    pane->SetZoom(2);
    EXPECT_NEAR(static_cast<double>(pane->PixelsToSamples(ctrl->Wave().HorzPos() + client.Width() / 2)),
                static_cast<double>(centre), 1.0);
    pane->GotoNamedMark("nothing");
    pane->GotoNamedMark("M1");
    EXPECT_EQ(ctrl->Wave().HorzPos(), pane->SamplesToPixels(40) - half);
    // A capture that did not trigger: its trigger mark holds no sample, and the view stays.
    pane->GetMarks()->at(0).position = kNoTriggerPos;
    pane->GotoTrigger();
    EXPECT_EQ(ctrl->Wave().HorzPos(), pane->SamplesToPixels(40) - half);
    pane->GotoEnd();
    EXPECT_EQ(ctrl->Wave().HorzPos(), ctrl->Wave().Horz().Total() - ctrl->Wave().Horz().Page());
}

// Zoom to fit fills the waveform area with the capture, not a step of the ladder below it.
TEST_F(PaneFixture, ZoomToFitFillsTheWaveformArea)
{
    Fill();
    pane->SetZoom(pane->GetFitZoom());
    const LONGLONG width = ctrl->Geometry().WaveRect().Width();
    EXPECT_LE(pane->SamplesToPixels(source.GetEnd()), width);
    EXPECT_GE(pane->SamplesToPixels(source.GetEnd()), width - 2);
    pane->SetZoom(pane->GetZoom() + 1);
    EXPECT_GT(pane->SamplesToPixels(source.GetEnd()), width);  // one level in: more than the window
}

TEST_F(PaneFixture, SectionRoundTripsThroughANewDisplay)
{
    Fill();
    pane->SetSampleRate(0.0f);
    pane->GetMarks()->push_back({1234, 0x00FF00, "M3", 0});
    ctrl->SetWindowProperties(0x101010, 0x202020, kGridVertical, true);
    ctrl->Rows().BusAt(0)->SetFormat(2);
    const std::vector<BYTE> bytes = Store(*pane);

    IWavePane* other = CreateWavePane(&host);
    other->SetBusArray(&buses);
    Load(*other, bytes);
    auto* loaded = dynamic_cast<CWavePaneCtrl*>(other);
    EXPECT_EQ(other->GetMarks()->size(), 4u);
    EXPECT_EQ(other->GetMarks()->at(3).name, "M3");
    EXPECT_TRUE(loaded->Colours().IsInverse());
    EXPECT_EQ(*other->GetBackColor(), 0xEFEFEFu);
    EXPECT_EQ(other->GetGridFlags(), kGridVertical);
    EXPECT_TRUE(loaded->Base().noTimeBase);
    ASSERT_EQ(loaded->Rows().Count(), 6);  // DATA, its four channels, CLK
    EXPECT_EQ(loaded->Rows().BusAt(0)->GetFormat(), 2);
    EXPECT_EQ(Store(*other), bytes);
    delete other;

    // A document whose zoom lies beyond the present maximum opens at the maximum.
    std::vector<BYTE> zoomed = bytes;
    const size_t zoomAt = 4 * 10;  // after five colours, grid flags, rate, channel count and two widths
    zoomed[zoomAt] = 90;
    IWavePane* third = CreateWavePane(&host);
    third->SetBusArray(&buses);
    Load(*third, zoomed);
    EXPECT_EQ(third->GetZoom(), third->GetMaxZoom());
    delete third;
}

// A document being opened reads its display's section before the display is given the capture:
// the zoom comes back as stored, also where no samples would put the fit level below the maximum
// (no time base, rates above 500 MHz), and stays when the capture arrives.
TEST_F(PaneFixture, TheStoredZoomComesBackBeforeTheCaptureIsGiven)
{
    Fill();
    const struct {
        const char* what;
        float rate;
        int levelsIn;  // above the fit level
    } cases[] = {
        {"100 MHz, fitted", 1e8f, 0},           {"100 MHz, three levels in", 1e8f, 3},
        {"100 MHz, at the maximum", 1e8f, 100}, {"no time base, two levels in", 0.0f, 2},
        {"2 GHz, one level in", 2e9f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pane->SetSampleRate(c.rate);
        pane->SetZoom(pane->GetFitZoom() + c.levelsIn);
        const int stored = pane->GetZoom();
        const std::vector<BYTE> bytes = Store(*pane);
        EXPECT_EQ(pane->GetZoom(), stored);
        IWavePane* opened = CreateWavePane(&host);
        ASSERT_TRUE(
            opened->GetWnd()->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), &host, 51));
        opened->SetBusArray(&buses);
        Load(*opened, bytes);
        EXPECT_EQ(opened->GetZoom(), stored);
        opened->SetSampleSource(&source);
        EXPECT_EQ(opened->GetZoom(), stored);
        delete opened;
    }
}

// Widths from a document are taken within bounds: far outside them the pane took minutes and
// gigabytes to lay out and draw its ruler, and the two added overflowed.
TEST_F(PaneFixture, ASectionsTreeAndSplitterWidthsAreKeptWithinBounds)
{
    Fill();
    const struct {
        const char* what;
        int tree, splitter;
        int expectedTree, expectedSplitter;
    } cases[] = {
        {"splitter far to the left", 120, -33'554'426, 120, 0},
        {"splitter further still", 120, -268'435'456, 120, 0},
        {"widths whose sum overflows", 0x7FFFFFFF, 0x7FFFFFFF, PaneGeometry::kMaxTreeWidth,
         PaneGeometry::kMaxSplitterWidth},
        {"negative tree", -5, 6, 0, 6},
        {"ordinary widths", 200, 8, 200, 8},
    };
    const std::vector<BYTE> stored = Store(*pane);
    const size_t treeAt = 4 * 8;  // after five colours, grid flags, rate and channel count
    for (const auto& c : cases) {
        std::vector<BYTE> bytes = stored;
        for (int i = 0; i < 4; ++i) {
            bytes[treeAt + i] = static_cast<BYTE>((static_cast<unsigned>(c.tree) >> (8 * i)) & 0xFF);
            bytes[treeAt + 4 + i] = static_cast<BYTE>((static_cast<unsigned>(c.splitter) >> (8 * i)) & 0xFF);
        }
        Load(*pane, bytes);
        ASSERT_EQ(ctrl->Geometry().TreeWidth(), c.expectedTree) << c.what;
        ASSERT_EQ(ctrl->Geometry().SplitterWidth(), c.expectedSplitter) << c.what;
        EXPECT_GE(ctrl->Geometry().WaveRect().left, 0) << c.what;
        Render(host);  // draws at once
    }
}

TEST_F(PaneFixture, ASectionWithoutMarksOrWithStrayBusRowsStillLoads)
{
    Fill();
    pane->GetMarks()->clear();
    ctrl->Rows().BusAt(5)->SetBusIndex(7);  // CLK's row names a bus the host does not have
    std::vector<BYTE> bytes = Store(*pane);
    const int sentinel = 0x5A5A1234;  // what the capture document writes next
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<BYTE>((sentinel >> (8 * i)) & 0xFF));

    IWavePane* other = CreateWavePane(&host);
    other->SetBusArray(&buses);
    other->SetSampleSource(&source);
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    other->SerializeView(&ar);
    int next = 0;
    ar >> next;
    EXPECT_EQ(next, sentinel);  // the reader stayed in step
    ASSERT_EQ(other->GetMarks()->size(), 1u);
    EXPECT_EQ(other->GetMarks()->at(0).name, " T ");
    EXPECT_EQ(other->GetMarks()->at(0).position, 2'000);
    auto* loaded = dynamic_cast<CWavePaneCtrl*>(other);
    ASSERT_EQ(loaded->Rows().Count(), 5);  // DATA and its channel rows; CLK's stray row dropped
    EXPECT_EQ(loaded->Rows().At(0)->GetName(), "DATA");
    delete other;
}

TEST_F(PaneFixture, AWorkerThreadStoresTheLastConsistentState)
{
    Fill();
    const std::vector<BYTE> onUi = Store(*pane);
    std::vector<BYTE> onWorker;
    std::thread worker([&] { onWorker = Store(*pane); });
    worker.join();
    EXPECT_EQ(onWorker, onUi);
    // A change made on the UI thread reaches the next store from the worker.
    pane->SetGridFlags(kGridHorizontal);
    std::thread again([&] { onWorker = Store(*pane); });
    again.join();
    EXPECT_NE(onWorker, onUi);
}

TEST_F(PaneFixture, PaintsRowsMarksAndTheRuler)
{
    Fill();
    pane->SetZoom(1);  // 10 pixels per sample: DATA is 0 for 100 samples, then 1
    ctrl->Rows().BusAt(0)->SetColour(0x00FFFF);
    vyn::ui::ProcessPendingEvents();
    const vyn::testkit::Image image = Render(host);
    const int left = ctrl->Geometry().WaveRect().left;
    // DATA (row 0, top 40): value 0 shows only its lower line at y = 40 + 21.
    EXPECT_EQ(image.At(left + 50, 40 + 21), 0x00FFFFu);
    EXPECT_NE(image.At(left + 50, 40 + 4), 0x00FFFFu);
    // Mark M1 at sample 40: a dotted line in its colour somewhere down its column.
    const int m1 = left + 400;
    int magenta = 0;
    for (int y = 60; y < 300; ++y)
        if (image.At(m1, y) == 0xFF00FFu) ++magenta;
    EXPECT_GT(magenta, 20);
    // The ruler's white tick strip and black ticks every 10 pixels.
    EXPECT_EQ(image.At(left + 5, 33), 0xFFFFFFu);
    EXPECT_EQ(image.At(left + 10, 37), 0u);
}

// The splitter column below the ruler is a window of its own: it is drawn as the pane's band
// draws its top, a click on it is the pane's, and a drag's line shows on the band and across it
// but not over the tree or the waveform area.
TEST_F(PaneFixture, TheSplitterColumnIsDrawnAndDraggedAsPartOfThePane)
{
    Fill();
    vyn::ui::ProcessPendingEvents();
    const PaneColours& colours = ctrl->Colours();
    constexpr int kBelowRuler = 200;
    vyn::testkit::Image image = Render(host);
    for (int y : {10, kBelowRuler}) {
        EXPECT_EQ(image.At(120, y), colours.Highlight()) << y;
        EXPECT_EQ(image.At(122, y), colours.Face()) << y;
        EXPECT_EQ(image.At(125, y), colours.Shadow()) << y;
    }

    ASSERT_TRUE(vyn::testkit::ClickReaches(*ctrl, CPoint(123, kBelowRuler)));
    EXPECT_EQ(ctrl->Geometry().TreeWidth(), 123) << "a press and release on the column drop the splitter there";

    constexpr COLORREF kLine = 0xFF0000;
    using vyn::testkit::SendMouse;
    SendMouse(*ctrl, WM_LBUTTONDOWN, CPoint(124, kBelowRuler), MK_LBUTTON);
    SendMouse(*ctrl, WM_MOUSEMOVE, CPoint(126, kBelowRuler), MK_LBUTTON);
    vyn::ui::ProcessPendingEvents();
    image = Render(host);
    EXPECT_EQ(image.At(126, 10), kLine);
    EXPECT_EQ(image.At(126, kBelowRuler), kLine) << "the line across the column";
    SendMouse(*ctrl, WM_MOUSEMOVE, CPoint(300, kBelowRuler), MK_LBUTTON);
    vyn::ui::ProcessPendingEvents();
    image = Render(host);
    EXPECT_EQ(image.At(300, 10), kLine);
    EXPECT_NE(image.At(300, kBelowRuler), kLine) << "the waveform area covers the line";
    const CRect band(0, 0, 900, kRulerHeight);
    const CRect column = ctrl->Geometry().SplitterRect();
    EXPECT_EQ(image.Count(kLine, band), 2 * kRulerHeight) << "the line is two pixels wide, and the one at 126 is gone";
    EXPECT_EQ(image.Count(kLine, column), 0);
    SendMouse(*ctrl, WM_LBUTTONUP, CPoint(300, kBelowRuler));
    vyn::ui::ProcessPendingEvents();
    EXPECT_EQ(ctrl->Geometry().TreeWidth(), 300);
    EXPECT_EQ(ctrl->Geometry().SplitterRect(), CRect(300, kRulerHeight, 306, 400));
    image = Render(host);
    EXPECT_EQ(image.Count(kLine, band) + image.Count(kLine, ctrl->Geometry().SplitterRect()), 0);
}

TEST_F(PaneFixture, TreeCommandsAddBusesAndDeleteChannels)
{
    Fill();
    vyn::testkit::ModalDriver modal;
    modal.Then([](CWnd& dialog) {
        vyn::testkit::SetText(dialog, 1013, "NEW");
        dialog.CheckDlgButton(1031 + 6, 1);
        dialog.CheckDlgButton(1031 + 7, 1);
        vyn::testkit::Click(dialog, IDOK);
        return IDOK;
    });
    ctrl->Tree().SelectOnly(5);  // CLK, below DATA's expanded channel rows
    ctrl->Tree().AddBus(false);
    ASSERT_EQ(buses.size(), 3u);
    EXPECT_EQ(buses[2].Mask, Channels({6, 7}));
    EXPECT_EQ(ctrl->Rows().At(5)->GetName(), "NEW");
    EXPECT_EQ(ctrl->Rows().At(8)->GetName(), "CLK");
    ctrl->Tree().SelectOnly(2);  // DATA[1]: channel 1
    ctrl->Tree().DeleteChannelRow();
    EXPECT_EQ(buses[0].Mask, Channels({0, 2, 3}));
    ctrl->Tree().SendProperties();
    EXPECT_EQ(host.properties, 1);
}
