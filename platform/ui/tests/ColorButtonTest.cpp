// The colour button and its palette: cell colours, drawing, picking by grid, click and
// eyedropper, placement at the screen edges, cursors and the colour dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/testkit/UiTestKit.h"
#include "platform/ui/ColorButton.h"

using vyn::testkit::Render;
using vyn::testkit::SendMouse;

namespace {

constexpr UINT kButtonId = 1200;
constexpr COLORREF kRed = RGB(255, 0, 0);

// Parent of the button under test. It counts the BN_CLICKED notifications carrying the button's
// id, which is how the tests tell whether a colour change was announced once or not at all.
class Host : public CWnd {
public:
    Host()
    {
        MapControlNotify(BN_CLICKED, kButtonId, [this] { ++changes; });
    }
    int changes = 0;
};

// A popup host, the colour button in it and a static as the button's buddy. The tests drive button
// and palette with synthetic mouse messages and let the posted ones through with
// ProcessPendingEvents.
struct Fixture : ::testing::Test {
    Host host;
    CColorButton button;
    CStatic buddy;

    // The button covers client (10, 10) to (50, 30), so it is 40 by 20 pixels. With the default
    // host position that is (110, 110) to (150, 130) on the screen.
    void Open(CPoint hostAt = CPoint(100, 100))
    {
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(hostAt, CSize(200, 100)), nullptr, 0));
        ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 50, 30), &host, kButtonId));
        ASSERT_TRUE(buddy.Create("", WS_CHILD | WS_VISIBLE, CRect(60, 10, 150, 30), &host, 1201));
        button.SetBuddy(&buddy);
    }
    void TearDown() override
    {
        // -1 ends an override. The overrides are not part of the fixture, so one left in place
        // would reach the tests that run later.
        vyn::ui::SetSystemMetricOverride(SM_CXSCREEN, -1);
        vyn::ui::SetSystemMetricOverride(SM_CYSCREEN, -1);
        vyn::ui::SetSystemMetricOverride(SM_CXCURSOR, -1);
        vyn::ui::SetSystemMetricOverride(SM_CYCURSOR, -1);
    }
    // Where a screen point lies in the palette's client coordinates.
    CPoint InPalette(CPoint screen) const
    {
        button.GetPalette()->ScreenToClient(&screen);
        return screen;
    }
    CPoint CellCentre(int index) const
    {
        // Cells are 10 pixels apart, and the offset of 4 stays clear of the grid line on a cell's
        // last pixel. Cell 41 is column 3, row 2, which gives (34, 24).
        CPoint p((index % CColorPalette::kColumns) * CColorPalette::kCell + 4,
                 (index / CColorPalette::kColumns) * CColorPalette::kCell + 4);
        return p;
    }
    void PressButton()
    {
        // The palette opens on the press, so no release is sent here: the drag is still under way
        // afterwards and each test decides how it ends.
        SendMouse(button, WM_LBUTTONDOWN, CPoint(5, 5), MK_LBUTTON);
        vyn::ui::ProcessPendingEvents();  // the palette's starting colour arrives posted
    }
};

TEST(ColorPalette, CellColoursFollowTheGridRule)
{
    struct Case {
        int column, row;
        COLORREF colour;
    };
    // Column 0 holds greys from white down to black. Elsewhere the row within its block of 6 gives
    // blue, the column within its block gives green and the block gives red, each in steps of 51.
    // For (18, 5) that is block 2, column 5, row 5: red 102, green 255, blue 255.
    const Case cases[] = {
        {0, 0, RGB(255, 255, 255)},  {0, 10, RGB(23, 23, 23)}, {0, 11, RGB(0, 0, 0)},
        {1, 0, RGB(0, 0, 0)},        {1, 1, RGB(0, 0, 51)},    {2, 0, RGB(0, 51, 0)},
        {18, 5, RGB(102, 255, 255)}, {1, 6, RGB(153, 0, 0)},   {18, 11, RGB(255, 255, 255)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CColorPalette::CellColour(c.column + 19 * c.row), c.colour) << c.column << "," << c.row;
    }
    // 18 columns by 12 rows are 216 cells, so 216 distinct colours leave no room for a duplicate.
    // Column 0 stays out because its black and white also occur among the colour cells.
    std::set<COLORREF> colours;
    for (int row = 0; row < 12; ++row) {
        for (int column = 1; column < 19; ++column)
            colours.insert(CColorPalette::CellColour(column + 19 * row));
    }
    EXPECT_EQ(colours.size(), 216u);  // every multiple-of-51 colour once
}

TEST_F(Fixture, SetColorNotifiesTheParentUpdatesTheBuddyAndPaints)
{
    Open();
    EXPECT_EQ(button.GetColor(), GetSysColor(COLOR_BTNFACE));
    // Three different channels show the order of the text, red first although COLORREF keeps red
    // in its lowest byte, and 0x0F shows that a leading zero is kept.
    button.SetColor(RGB(0x12, 0xAB, 0x0F));
    EXPECT_EQ(button.GetColorText(), "#12AB0F");
    CString text;
    buddy.GetWindowText(text);
    EXPECT_EQ(text, "#12AB0F");
    EXPECT_EQ(host.changes, 0);  // posted, not sent
    vyn::ui::ProcessPendingEvents();
    EXPECT_EQ(host.changes, 1);

    button.SetColor(kRed);
    // The image is 40 by 20 pixels, so (39, 19) is the bottom right corner. Red differs from the
    // face, shadow and white used around it, so a part drawn one pixel off shows up.
    const vyn::testkit::Image img = Render(button);
    const COLORREF face = GetSysColor(COLOR_BTNFACE), dark = GetSysColor(COLOR_3DDKSHADOW), white = RGB(255, 255, 255);
    EXPECT_EQ(img.At(0, 0), white);  // raised frame
    EXPECT_EQ(img.At(39, 19), dark);
    EXPECT_EQ(img.At(1, 1), face);  // inner frame
    EXPECT_EQ(img.At(2, 2), dark);  // line above and left of the colour
    EXPECT_EQ(img.At(3, 3), kRed);  // the colour, inset by 3
    EXPECT_EQ(img.At(30, 15), kRed);
    EXPECT_EQ(img.At(2, 17), white);          // line below the colour
    EXPECT_EQ(img.At(31, 13), white);         // the notch's top edge
    EXPECT_EQ(img.At(32, 14), RGB(0, 0, 0));  // the triangle's 5-pixel row
    EXPECT_EQ(img.At(36, 14), RGB(0, 0, 0));
    EXPECT_EQ(img.At(34, 16), RGB(0, 0, 0));  // its tip
    // The triangle loses a pixel on each side per row: 32 to 36, then 33 to 35, then 34 alone. A
    // pixel beside the tip must be background again.
    EXPECT_EQ(img.At(33, 16), face);
}

TEST_F(Fixture, PickingFromTheGridByDragging)
{
    Open();
    button.SetColor(kRed);
    vyn::ui::ProcessPendingEvents();
    // Taken after the queue has run, so the notification of the SetColor above is not counted as
    // one from the palette.
    const int before = host.changes;
    PressButton();
    ASSERT_TRUE(button.IsPaletteOpen());
    CColorPalette* palette = button.GetPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(CWnd::GetCapture(), palette);
    EXPECT_EQ(palette->GetStartColor(), kRed);
    CRect b, p;
    button.GetWindowRect(&b);
    palette->GetWindowRect(&p);
    // A window rectangle's bottom lies one past its last row, so the palette covers the button's
    // lowest pixel row: the button ends at 130 and the palette starts at 129.
    EXPECT_EQ(p.TopLeft(), CPoint(b.left, b.bottom - 1));
    EXPECT_EQ(p.Size(), CSize(191, 150));

    // Column 3, row 2, whose colour is RGB(0, 102, 102): different from the starting red, so
    // picking it has to count as a change.
    const int cell = 3 + 19 * 2;
    SendMouse(*palette, WM_MOUSEMOVE, CellCentre(cell), MK_LBUTTON);
    EXPECT_EQ(palette->GetHoveredCell(), cell);
    EXPECT_EQ(palette->GetCurrentColor(), CColorPalette::CellColour(cell));
    // Column 3 spans x 30 to 39 and its last pixel is the line, so x = 39 belongs to no cell. The
    // next move returns to the cell before the release.
    SendMouse(*palette, WM_MOUSEMOVE, CPoint(9 + 30, 5), MK_LBUTTON);  // on a grid line
    EXPECT_EQ(palette->GetHoveredCell(), -1);
    SendMouse(*palette, WM_MOUSEMOVE, CellCentre(cell), MK_LBUTTON);
    SendMouse(*palette, WM_LBUTTONUP, CellCentre(cell));
    // The palette reports its colour to the button by a posted message, so the button's state may
    // be checked only after the queue has run.
    vyn::ui::ProcessPendingEvents();
    EXPECT_FALSE(button.IsPaletteOpen());
    EXPECT_EQ(button.GetColor(), CColorPalette::CellColour(cell));
    EXPECT_EQ(host.changes, before + 1);
    WNDCLASS wc;
    EXPECT_FALSE(GetClassInfo(nullptr, "ColorPalette", &wc));  // unregistered again
}

TEST_F(Fixture, ClickWithoutMovingKeepsTheColourAndNotifiesNothing)
{
    Open();
    button.SetColor(kRed);
    vyn::ui::ProcessPendingEvents();
    const int before = host.changes;
    PressButton();
    ASSERT_TRUE(button.IsPaletteOpen());
    // The release comes where the press was, above the palette. Button point (5, 5) is (115, 115)
    // on the screen; the palette's client area starts at (111, 130), inside its border, so the
    // palette sees (4, -15).
    CPoint press(5, 5);
    button.ClientToScreen(&press);
    SendMouse(*button.GetPalette(), WM_LBUTTONUP, InPalette(press));
    vyn::ui::ProcessPendingEvents();
    EXPECT_FALSE(button.IsPaletteOpen());
    EXPECT_EQ(button.GetColor(), kRed);
    EXPECT_EQ(host.changes, before);

    // Below the grid the colour returns to the starting one.
    PressButton();
    CColorPalette* palette = button.GetPalette();
    SendMouse(*palette, WM_MOUSEMOVE, CellCentre(5), MK_LBUTTON);
    // The grid is 12 rows of 10 pixels, so y = 130 lies in the band below it, and x = 60 lies
    // between the preview and the more-colours button.
    SendMouse(*palette, WM_MOUSEMOVE, CPoint(60, 130), MK_LBUTTON);
    EXPECT_EQ(palette->GetCurrentColor(), kRed);
    SendMouse(*palette, WM_LBUTTONUP, CPoint(60, 130));
    vyn::ui::ProcessPendingEvents();
    EXPECT_EQ(button.GetColor(), kRed);
    EXPECT_EQ(host.changes, before);
}

TEST_F(Fixture, AClickInsideTheFreedPalettePicksWhatTheLastMoveShowed)
{
    struct Case {
        CPoint lastMove;
        bool picksTheCell;
    };
    // Column 6, row 3, which has the colour RGB(0, 255, 153).
    const int cell = 6 + 19 * 3;
    const Case cases[] = {{CellCentre(cell), true}, {CPoint(60, 130), false}};
    for (const Case& c : cases) {
        // The windows stay open between the cases and must not be created a second time, so only
        // the first pass opens them.
        if (!host.m_hWnd) Open();
        button.SetColor(kRed);
        // In the second pass SetColor changes the picked colour back to red and posts a
        // notification, which has to arrive before the count is taken.
        vyn::ui::ProcessPendingEvents();
        const int before = host.changes;
        PressButton();
        CColorPalette* palette = button.GetPalette();
        SendMouse(*palette, WM_MOUSEMOVE, CPoint(170, 130), MK_LBUTTON);  // lets the mouse go
        // Without capture the palette gets plain moves with no button held. The press and release
        // that follow stay on the same point, so the colour must come from this move.
        SendMouse(*palette, WM_MOUSEMOVE, c.lastMove);
        SendMouse(*palette, WM_LBUTTONDOWN, c.lastMove, MK_LBUTTON);
        SendMouse(*palette, WM_LBUTTONUP, c.lastMove);
        vyn::ui::ProcessPendingEvents();
        EXPECT_FALSE(button.IsPaletteOpen());
        EXPECT_EQ(button.GetColor(), c.picksTheCell ? CColorPalette::CellColour(cell) : kRed);
        EXPECT_EQ(host.changes, before + (c.picksTheCell ? 1 : 0));
    }
}

TEST_F(Fixture, ThePaletteTakesActivationAndLosingItPicksLikeARelease)
{
    Open();
    host.SetForegroundWindow();  // the user works in the host window
    button.SetColor(kRed);
    vyn::ui::ProcessPendingEvents();
    const int before = host.changes;
    PressButton();
    CColorPalette* palette = button.GetPalette();
    // Column 4, row 7: the second block of rows, with the colour RGB(153, 153, 51).
    const int cell = 4 + 19 * 7;
    SendMouse(*palette, WM_MOUSEMOVE, CellCentre(cell), MK_LBUTTON);
    // The user clicks another window: the palette loses activation and closes with its colour.
    host.SetForegroundWindow();
    // The deactivation and the release it posts; a real X server delivers the focus change
    // after a round trip, not at once.
    constexpr int kFocusChangeMs = 2000;
    // The condition ends the wait as soon as the notification is counted, so the 2000 ms are only
    // the upper limit when it does not come.
    vyn::ui::ProcessEventsFor(kFocusChangeMs, [&] { return host.changes > before; });
    EXPECT_FALSE(button.IsPaletteOpen());
    EXPECT_EQ(button.GetColor(), CColorPalette::CellColour(cell));
    EXPECT_EQ(host.changes, before + 1);
}

TEST_F(Fixture, AReleaseThePaletteDidNotPostLeavesTheColourAlone)
{
    // Once the palette has let the mouse go (over its more-colours button), the real release of
    // the press reaches the colour button itself: its first parameter is key state, not a colour.
    Open();
    button.SetColor(kRed);
    vyn::ui::ProcessPendingEvents();
    const int before = host.changes;
    PressButton();
    SendMouse(*button.GetPalette(), WM_MOUSEMOVE, CPoint(170, 130), MK_LBUTTON);
    // The case depends on this: while the palette had the capture, the release would be its own
    // and not the button's.
    ASSERT_EQ(CWnd::GetCapture(), nullptr);
    SendMouse(button, WM_LBUTTONUP, CPoint(5, 5));
    vyn::ui::ProcessPendingEvents();
    EXPECT_TRUE(button.IsPaletteOpen());
    EXPECT_EQ(button.GetColor(), kRed);
    EXPECT_EQ(host.changes, before);
    // The palette is still open at this point. Closing it with the button's own colour ends the
    // test without a change.
    button.ClosePalette(button.GetColor());
}

TEST_F(Fixture, ThePaletteDrawsItsGridPreviewAndMoreColoursButton)
{
    Open();
    // 128 is not a multiple of 51, so no grid cell has this colour and the preview probe can match
    // only the current colour.
    button.SetColor(RGB(0, 128, 255));
    vyn::ui::ProcessPendingEvents();
    PressButton();
    CColorPalette* palette = button.GetPalette();
    CString title;
    palette->GetWindowText(title);
    EXPECT_EQ(title, "Palatte");
    const vyn::testkit::Image img = Render(*palette);
    const COLORREF band = RGB(192, 192, 192), black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    // The image is the whole window: the one-pixel border lies around the client area.
    constexpr int kBorder = 1;
    EXPECT_EQ(img.At(0, 0), black) << "border";
    EXPECT_EQ(img.At(img.width - 1, img.height - 1), black) << "border";
    // Points are in client coordinates and are shifted by the border when read: (4, 4) is image
    // pixel (5, 5).
    struct Probe {
        int x, y;
        COLORREF colour;
        const char* what;
    };
    const Probe probes[] = {
        {4, 4, white, "grey 255 at the top of column 0"},
        {4, 114, black, "grey 0 at the bottom of column 0"},
        {14, 4, black, "first colour cell"},
        {14, 64, RGB(153, 0, 0), "second block starts at red 153"},
        {9, 4, white, "grid line"},
        {50, 121, band, "band below the grid"},
        {5, 125, black, "preview frame, top left"},
        {39, 142, black, "preview frame, bottom right"},
        {40, 134, band, "right of the preview"},
        {20, 134, RGB(0, 128, 255), "preview in the current colour"},
        {167, 126, white, "more-colours button, raised"},
        {182, 141, GetSysColor(COLOR_3DDKSHADOW), "more-colours button, shadow"},
        {170, 129, RGB(255, 0, 0), "red square"},
        {172, 131, RGB(0, 255, 0), "green square"},
        {175, 134, RGB(255, 255, 0), "yellow square"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(img.At(p.x + kBorder, p.y + kBorder), p.colour) << p.what;
    button.ClosePalette(button.GetColor());
}

TEST(ColorButtonCursor, TheEyedropperIsBuiltOnlyForSystemCursorsOf16To99Pixels)
{
    struct Case {
        int width, height;
        bool built;
    };
    // The cases take both limits at their edge, 16 and 99, and then let the width alone, the
    // height alone and both fall outside. 32 x 48 shows that the cursor need not be square.
    const Case cases[] = {{16, 16, true},  {99, 99, true},   {32, 48, true},
                          {15, 32, false}, {32, 100, false}, {128, 128, false}};
    for (const Case& c : cases) {
        vyn::ui::SetSystemMetricOverride(SM_CXCURSOR, c.width);
        vyn::ui::SetSystemMetricOverride(SM_CYCURSOR, c.height);
        // Made anew for each case and after the overrides, so that its cursor belongs to the sizes
        // just set.
        CColorButton button;
        EXPECT_EQ(button.GetEyedropperCursor() != nullptr, c.built) << c.width << " x " << c.height;
    }
    vyn::ui::SetSystemMetricOverride(SM_CXCURSOR, -1);
    vyn::ui::SetSystemMetricOverride(SM_CYCURSOR, -1);
}

// A window filled with one colour that no palette cell has, so finding it in the button proves
// that it was read from this window's pixels.
class Swatch : public CWnd {
protected:
    BOOL OnEraseBkgnd(CDC* dc) override
    {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, RGB(10, 200, 30));
        return TRUE;
    }
};

TEST_F(Fixture, EyedropperReadsOurOwnWindowsOutsideThePopup)
{
    Open();
    Swatch swatch;
    // Stands clear of the host, which ends at x = 300, and of the palette, which ends at x = 301,
    // so neither covers the point that is read.
    ASSERT_TRUE(swatch.CreateEx(0, nullptr, "swatch", WS_POPUP | WS_VISIBLE, CRect(600, 100, 650, 150), nullptr, 0));
    PressButton();
    CColorPalette* palette = button.GetPalette();
    // The palette has the capture and so gets moves outside itself: screen (620, 120) is (509,
    // -10) in its client coordinates.
    SendMouse(*palette, WM_MOUSEMOVE, InPalette(CPoint(620, 120)), MK_LBUTTON);
    EXPECT_EQ(palette->GetCurrentColor(), RGB(10, 200, 30));
    SendMouse(*palette, WM_LBUTTONUP, InPalette(CPoint(620, 120)));
    vyn::ui::ProcessPendingEvents();
    EXPECT_EQ(button.GetColor(), RGB(10, 200, 30));
}

TEST_F(Fixture, PaletteStaysOnTheScreenAtTheRightAndBottomEdges)
{
    // Set before the palette opens, because its place is chosen from the screen size at that time.
    vyn::ui::SetSystemMetricOverride(SM_CXSCREEN, 400);
    vyn::ui::SetSystemMetricOverride(SM_CYSCREEN, 300);
    // The button then covers (310, 250) to (350, 270). A palette of 191 by 150 below it would end
    // at x = 501 and y = 419, beyond the screen of 400 by 300, so it has to move left to x = 209
    // and up to y = 100.
    Open(CPoint(300, 240));
    PressButton();
    ASSERT_TRUE(button.IsPaletteOpen());
    CRect b, p;
    button.GetWindowRect(&b);
    button.GetPalette()->GetWindowRect(&p);
    EXPECT_EQ(p.right, 400);     // right edge at the screen's edge
    EXPECT_EQ(p.bottom, b.top);  // above the button
    button.ClosePalette(button.GetColor());
}

TEST_F(Fixture, CursorsOfTheOpenPalette)
{
    Open();
    HCURSOR eyedropper = button.GetEyedropperCursor();
    ASSERT_NE(eyedropper, nullptr);
    CursorDetails d;
    ASSERT_TRUE(GetCursorDetails(eyedropper, &d));
    EXPECT_EQ(d.width, GetSystemMetrics(SM_CXCURSOR));
    EXPECT_EQ(d.xHot, 0);
    EXPECT_EQ(d.yHot, 15);
    // Mask rows are padded to whole 16-bit words: a width of 32 gives 47 / 16 = 2 words, 4 bytes.
    // Row r of a mask therefore starts at r * rowBytes, and the checks below work for any cursor
    // width.
    const size_t rowBytes = static_cast<size_t>((d.width + 15) / 16 * 2);
    // A set AND bit with a clear XOR bit leaves the screen pixel as it is. That is why the row
    // below the picture needs 0xFF in one mask and 0x00 in the other.
    EXPECT_EQ(static_cast<BYTE>(d.andMask[0]), 0xFF);
    EXPECT_EQ(static_cast<BYTE>(d.andMask[1]), 0xF1);
    EXPECT_EQ(static_cast<BYTE>(d.xorMask[rowBytes + 1]), 0x0C);
    EXPECT_EQ(static_cast<BYTE>(d.andMask[14 * rowBytes]), 0x0F);
    EXPECT_EQ(static_cast<BYTE>(d.andMask[20 * rowBytes]), 0xFF);  // transparent below the picture
    EXPECT_EQ(static_cast<BYTE>(d.xorMask[20 * rowBytes]), 0x00);

    PressButton();
    CColorPalette* palette = button.GetPalette();
    SendMouse(*palette, WM_MOUSEMOVE, CellCentre(7), MK_LBUTTON);
    vyn::ui::ProcessPendingEvents();  // the posted cursor request
    EXPECT_EQ(GetCursor(), eyedropper);
    // Below the grid there is nothing to pick, so the eyedropper has to give way to the arrow
    // although the palette still has the capture.
    SendMouse(*palette, WM_MOUSEMOVE, CPoint(60, 130), MK_LBUTTON);
    vyn::ui::ProcessPendingEvents();
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
    button.ClosePalette(button.GetColor());

    vyn::ui::SetSystemMetricOverride(SM_CXCURSOR, 128);
    vyn::ui::SetSystemMetricOverride(SM_CYCURSOR, 128);
    // A new button, since the fixture's own already has its eyedropper from the earlier sizes.
    CColorButton big;
    EXPECT_EQ(big.GetEyedropperCursor(), nullptr);  // the arrow instead
}

TEST_F(Fixture, MoreColoursClosesThePaletteAndRunsTheColourDialog)
{
    Open();
    vyn::testkit::FakeDialogs dialogs;
    // The answer has to be in place before the click that leads to the dialog. No grid cell has
    // this colour, so it can come only from the dialog.
    dialogs.AnswerNextColour(RGB(1, 2, 3));
    PressButton();
    CColorPalette* palette = button.GetPalette();
    // Over the more-colours button the palette lets the mouse go, so the button can be clicked.
    SendMouse(*palette, WM_MOUSEMOVE, CPoint(170, 130), MK_LBUTTON);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    // The click goes by control id. The dialog's result reaches the button once the queue has run,
    // by which time the palette must be closed.
    vyn::testkit::Click(*palette, CColorPalette::kMoreColorsId);
    vyn::ui::ProcessPendingEvents();
    EXPECT_FALSE(button.IsPaletteOpen());
    EXPECT_EQ(button.GetColor(), RGB(1, 2, 3));
}

}  // namespace

namespace {

// Draws one text in the palette's font and returns its pixels.
std::vector<COLORREF> Glyphs(const char* text)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&dc, 40, 20);
    // The bitmap has to be selected before anything is drawn: a memory DC without one draws on a
    // single pixel.
    dc.SelectObject(&bmp);
    dc.FillSolidRect(0, 0, 40, 20, RGB(255, 255, 255));
    CFont font;
    // A negative height asks for characters 12 pixels high, not counting the font's internal
    // leading.
    font.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "宋体");
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(2, 2, text);
    std::vector<COLORREF> pixels;
    // Row by row, 800 pixels in all, so two results can be compared directly and differ as soon as
    // one pixel does.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x)
            pixels.push_back(bmp.GetPixel(x, y));
    }
    return pixels;
}

// Runs of columns with dark ink in the area: one per character where characters do not touch.
int InkedColumnRuns(const vyn::testkit::Image& image, const CRect& area)
{
    constexpr int kDark = 128;  // darker than this in every channel is ink, not anti-aliased fringe
    auto isInk = [](COLORREF c) { return GetRValue(c) < kDark && GetGValue(c) < kDark && GetBValue(c) < kDark; };
    int runs = 0;
    bool previousInked = false;
    for (int x = area.left; x < area.right; ++x) {
        bool inked = false;
        for (int y = area.top; y < area.bottom && !inked; ++y)
            inked = isInk(image.At(x, y));
        // A run is counted where ink starts after a column without any, so columns inked as no,
        // yes, yes, no, yes give 2. The first column counts too if it has ink, because
        // previousInked starts out false.
        if (inked && !previousInked) ++runs;
        previousInked = inked;
    }
    return runs;
}

TEST_F(Fixture, ChineseAndEnglishTextsComeOutAsDistinctGlyphs)
{
    // Missing glyphs all draw the same box: distinct characters must give distinct pictures.
    Open();
    EXPECT_NE(Glyphs("颜"), Glyphs("色"));
    // Both texts hold the same characters in a different order, so they differ only if "F" and "0"
    // have glyphs of their own.
    EXPECT_NE(Glyphs("#FF0000"), Glyphs("#00FF00"));
    CStatic label;
    ASSERT_TRUE(label.Create("颜色 Colour:", WS_CHILD | WS_VISIBLE, CRect(10, 40, 190, 60), &host));
    button.SetColor(kRed);
    vyn::ui::ProcessPendingEvents();
    PressButton();
    ASSERT_TRUE(button.IsPaletteOpen());
    // For a look by eye (for example under Xvfb): VYN_SCREENSHOT_DIR keeps the pictures.
    const char* dir = std::getenv("VYN_SCREENSHOT_DIR");
    // Without the variable the pictures go to the test's temporary folder, so writing them is
    // tested either way.
    const std::string folder = dir ? dir : testing::TempDir();
    EXPECT_TRUE(vyn::testkit::RenderToPng(host, (folder + "/colour-host.png").c_str()));
    EXPECT_TRUE(vyn::testkit::RenderToPng(*button.GetPalette(), (folder + "/colour-palette.png").c_str()));
    const vyn::testkit::Image palette = Render(*button.GetPalette());
    // In image coordinates, border included. The area lies between the preview on the left and the
    // more-colours button on the right, so only the colour text can put ink there.
    const CRect textArea(80, 127, 150, 145);
    EXPECT_GT(palette.Count(RGB(0, 0, 0), textArea), 10);  // "#FF0000" in ink
    // The "#" and six digits make 7 runs. The bars of the "#" join its two strokes, so it counts
    // once. Characters that touched would give fewer runs.
    EXPECT_EQ(InkedColumnRuns(palette, textArea), 7) << "each character of \"#FF0000\" stands apart";
    button.ClosePalette(button.GetColor());
}

}  // namespace

namespace {

constexpr UINT IDD_COLOURS = 2105, IDC_COLOUR = 1300;

// A dialog whose template has an ordinary push button, which DDX_Control hands over to the colour
// button member.
class ColourDialog : public CDialog {
public:
    ColourDialog() : CDialog(IDD_COLOURS) {}
    CColorButton colour;

protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDC_COLOUR, colour); }
    BOOL OnInitDialog() override
    {
        // The base class runs the data exchange that binds the member to its control, so it has to
        // come before the colour is set on it.
        CDialog::OnInitDialog();
        colour.SetColor(RGB(0, 0, 255));
        return TRUE;
    }
};

TEST(ColorButtonInDialog, TemplateButtonBecomesTheColourButton)
{
    vyn::ui::DialogTemplate t;
    t.caption = "颜色";
    t.controls = {{IDC_STATIC, vyn::ui::ControlKind::Static, "Colour"},
                  {IDC_COLOUR, vyn::ui::ControlKind::PushButton, "", 0, CRect(100, 10, 140, 30)},
                  {static_cast<UINT>(IDOK), vyn::ui::ControlKind::DefPushButton, "OK"}};
    // DoModal builds the dialog from this template by its id, so it must be registered first.
    vyn::ui::RegisterDialog(AfxGetInstanceHandle(), IDD_COLOURS, t);
    vyn::testkit::ModalDriver driver;
    ColourDialog dlg;
    // Queued before DoModal, which does not return until the dialog ends. The step runs while the
    // dialog is open, and the IDOK it returns is the result expected below.
    driver.Then([](CWnd& w) {
        CWnd* item = w.GetDlgItem(IDC_COLOUR);
        // The item must be the dialog's own member, bound by the exchange, and not a general
        // wrapper around the control.
        EXPECT_NE(dynamic_cast<CColorButton*>(item), nullptr);
        const vyn::testkit::Image img = Render(*item);
        EXPECT_EQ(img.At(10, 10), RGB(0, 0, 255));  // drawn by the colour button, not a push button
        return IDOK;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The colour is kept in the object, so it can still be read after the dialog's windows are
    // gone.
    EXPECT_EQ(dlg.colour.GetColor(), RGB(0, 0, 255));
}

}  // namespace
