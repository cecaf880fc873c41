// Form views with a custom control replaced by a window, picture controls and cursors from a
// module's resources, and thumb tracking on a window's own scroll bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollBar>

#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Frame.h"
#include "platform/ui/internal/WndImpl.h"

namespace {

// Builds a form from a template registered in code, swaps a placeholder control for a window, and
// works a scroll bar through the Qt widget behind it. Bitmaps, dialogs and cursors are found by
// module handle and ID, so a test registers them before anything looks them up.
constexpr UINT IDD_FORM = 900, IDC_LEVEL = 901, IDC_WAVE = 902, IDC_LOGO = 903, IDB_LOGO = 904, IDC_PEN = 905;

class LevelForm : public CFormView {
public:
    LevelForm() : CFormView(IDD_FORM) {}
    int level = 7;

protected:
    // One line serves both directions: the first update writes 7 into the edit, and
    // UpdateData(TRUE) reads the typed 12 back into level.
    void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, IDC_LEVEL, level); }
};

class WaveWnd : public CWnd {};

TEST(Form, CustomControlBecomesAWindowAndDataExchangeWorks)
{
    const DWORD logo[4] = {0x00FF0000, 0x00FF0000, 0x00FF0000, 0x00FF0000};
    vyn::ui::RegisterBitmap(AfxGetInstanceHandle(), IDB_LOGO, 2, 2, logo);
    vyn::ui::DialogTemplate t;
    // The picture names its bitmap by number in its text: "#904" is IDB_LOGO.
    t.controls = {{IDC_STATIC, vyn::ui::ControlKind::Static, "Level"},
                  {IDC_LEVEL, vyn::ui::ControlKind::Edit, ""},
                  {IDC_WAVE, vyn::ui::ControlKind::Custom, "", 0, CRect(10, 60, 210, 160)},
                  {IDC_LOGO, vyn::ui::ControlKind::Picture, "#904"}};
    vyn::ui::RegisterDialog(AfxGetInstanceHandle(), IDD_FORM, t);
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    LevelForm form;
    ASSERT_TRUE(form.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), &host, AFX_IDW_PANE_FIRST));
    form.OnInitialUpdate();
    EXPECT_EQ(vyn::testkit::GetText(form, IDC_LEVEL), "7");
    vyn::testkit::SetText(form, IDC_LEVEL, "12");
    EXPECT_TRUE(form.UpdateData(TRUE));
    EXPECT_EQ(form.level, 12);

    WaveWnd wave;
    // The new window takes over the placeholder's ID and its rectangle, both checked below.
    ASSERT_TRUE(ReplaceDlgItem(&form, IDC_WAVE, wave));
    EXPECT_EQ(form.GetDlgItem(IDC_WAVE), &wave);
    CRect r;
    wave.GetWindowRect(&r);
    // GetWindowRect answers in screen coordinates, while the template's rectangle is relative to
    // the parent.
    wave.GetParent()->ScreenToClient(&r);
    EXPECT_EQ(r, CRect(10, 60, 210, 160));

    auto* picture = qobject_cast<QLabel*>(vyn::ui::WidgetOf(form.GetDlgItem(IDC_LOGO)));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixmap().size(), QSize(2, 2));
}

TEST(Form, CursorsFromAModulesResources)
{
    // The handle serves only as a lookup key here, so a made-up value will do.
    auto* module = reinterpret_cast<HINSTANCE>(0x7000);
    // One bit a pixel: 16 pixels take 2 bytes a row, for 16 rows.
    const BYTE andMask[2 * 16] = {};
    const BYTE xorMask[2 * 16] = {};
    HCURSOR pen = CreateCursor(module, 1, 2, 16, 16, andMask, xorMask);
    vyn::ui::RegisterCursor(module, IDC_PEN, pen);
    EXPECT_EQ(LoadCursor(module, IDC_PEN), pen);
    EXPECT_EQ(LoadCursor(reinterpret_cast<HINSTANCE>(0x7100), IDC_PEN), nullptr);  // another module has none
    CursorDetails d;
    ASSERT_TRUE(GetCursorDetails(LoadCursor(nullptr, IDC_CROSS), &d));
    EXPECT_TRUE(d.standard);
}

class ScrolledWnd : public CWnd {
public:
    std::vector<std::pair<UINT, int>> events;  // (code, track position)

protected:
    void OnVScroll(UINT code, UINT, CScrollBar*) override
    {
        SCROLLINFO si;
        GetScrollInfo(SB_VERT, &si, SIF_TRACKPOS | SIF_POS);
        events.emplace_back(code, si.nTrackPos);
        // The bar does not step by itself; without this call the position would stay at 0.
        if (code == SB_LINEDOWN) SetScrollPos(SB_VERT, si.nPos + 1);
    }
};

TEST(Form, ScrollBarThumbTrackingAndLinesReachTheWindow)
{
    ScrolledWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "s", WS_POPUP | WS_VISIBLE | WS_VSCROLL, CRect(0, 0, 200, 100), nullptr, 0));
    // The range goes past 65535, so 70000 would not fit the 16-bit position of a scroll message
    // and must come through nTrackPos.
    wnd.SetScrollRange(SB_VERT, 0, 100000);
    QScrollBar* bar = vyn::ui::WidgetOf(&wnd)->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(wnd.GetScrollPos(SB_VERT), 1);  // moved by the window, not by the bar
    // Pressing, moving and releasing the slider imitates a thumb drag; a move while it is down is
    // reported as tracking.
    bar->setSliderDown(true);
    bar->setSliderPosition(70000);
    bar->setSliderDown(false);
    // Only the first two events and the last are fixed; others may come between them.
    ASSERT_GE(wnd.events.size(), 3u);
    EXPECT_EQ(wnd.events[0].first, static_cast<UINT>(SB_LINEDOWN));
    EXPECT_EQ(wnd.events[1], std::make_pair(static_cast<UINT>(SB_THUMBTRACK), 70000));
    EXPECT_EQ(wnd.events.back().first, static_cast<UINT>(SB_ENDSCROLL));
}

}  // namespace
