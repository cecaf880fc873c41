// Image lists, the drag image following the mouse, the windows under a point, and the metrics
// and colours a drag and a menu use.
#include <gtest/gtest.h>

#include "platform/testkit/ClickReach.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Menu.h"

namespace {

// Tests drawing from image lists, the place of a drag image, hit testing and menu clicks, reading
// results back as pixels, points or window pointers. The image tests share one strip painted by
// MakeStrip, which CImageList::Add cuts into separate images. The drag calls form a sequence that
// must keep its order: BeginDrag, DragEnter, moves, DragLeave, EndDrag. The hit tests lay windows
// at known screen places, so each point has one expected owner.
constexpr int kSize = 16;
constexpr COLORREF kTransparent = RGB(255, 0, 255), kFirst = RGB(200, 0, 0), kSecond = RGB(0, 0, 200);

// Two images side by side; the first has a transparent square in its middle.
void MakeStrip(CDC& dc, CBitmap& strip)
{
    // A failed ASSERT returns from this helper only; the calling test still runs on.
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(strip.CreateCompatibleBitmap(&dc, 2 * kSize, kSize));
    // The strip has to be selected before the fills, which draw on the DC's current bitmap.
    dc.SelectObject(&strip);
    dc.FillSolidRect(0, 0, kSize, kSize, kFirst);
    dc.FillSolidRect(kSize, 0, kSize, kSize, kSecond);
    // Covers pixels 4 to 11 both ways, so (8, 8) is transparent and (1, 1) is not. It must come
    // after the first fill, which would paint over it.
    dc.FillSolidRect(4, 4, 8, 8, kTransparent);
}

TEST(ImageList, AStripBecomesImagesDrawnWithTheirTransparentColour)
{
    CDC stripDc;
    CBitmap strip;
    MakeStrip(stripDc, strip);
    CImageList images;
    ASSERT_TRUE(images.Create(kSize, kSize, ILC_COLOR24 | ILC_MASK, 2, 1));
    // Add returns the index of the first new image; the strip is 32 pixels wide, so 32 / 16 gives
    // two.
    EXPECT_EQ(images.Add(&strip, kTransparent), 0);
    EXPECT_EQ(images.GetImageCount(), 2);

    CDC dc;
    CBitmap target;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(target.CreateCompatibleBitmap(&dc, 2 * kSize, kSize));
    dc.SelectObject(&target);
    // White occurs nowhere in the strip, so a white pixel afterwards proves nothing was drawn
    // there.
    dc.FillSolidRect(0, 0, 2 * kSize, kSize, RGB(255, 255, 255));
    ASSERT_TRUE(images.Draw(&dc, 0, CPoint(0, 0), ILD_TRANSPARENT));
    ASSERT_TRUE(images.Draw(&dc, 1, CPoint(kSize, 0), ILD_TRANSPARENT));
    EXPECT_EQ(target.GetPixel(1, 1), kFirst);
    EXPECT_EQ(target.GetPixel(8, 8), RGB(255, 255, 255));  // the background shows through
    EXPECT_EQ(target.GetPixel(kSize + 8, 8), kSecond);
    // Valid indexes are 0 and 1; drawing one past the last must fail.
    EXPECT_FALSE(images.Draw(&dc, 2, CPoint(0, 0), ILD_NORMAL));
}

TEST(ImageList, TheDragImageFollowsTheMouseWithItsHotSpot)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "tree", WS_POPUP | WS_VISIBLE, CRect(100, 80, 400, 300), nullptr, 0));
    CDC stripDc;
    CBitmap strip;
    MakeStrip(stripDc, strip);
    CImageList images;
    // Room for one image and a growth of one, while the strip brings two, so Add has to enlarge
    // the list.
    ASSERT_TRUE(images.Create(kSize, kSize, ILC_COLOR24 | ILC_MASK, 1, 1));
    images.Add(&strip, kTransparent);
    CRect frame;
    owner.GetWindowRect(&frame);

    // The hot spot at the bottom-right corner: the image hangs above and left of the mouse.
    ASSERT_TRUE(images.BeginDrag(0, CPoint(kSize - 1, kSize - 1)));
    ASSERT_TRUE(CImageList::DragEnter(&owner, CPoint(50, 40)));
    struct Step {
        CPoint mouse;
        bool show;
    } steps[] = {{{50, 40}, true}, {{60, 70}, true}, {{61, 71}, false}, {{5, 5}, true}};
    for (const Step& step : steps) {
        CImageList::DragMove(step.mouse);
        CImageList::DragShowNolock(step.show ? TRUE : FALSE);
        CPoint place;
        BOOL shown = FALSE;
        ASSERT_TRUE(CImageList::GetDragImagePlace(&place, &shown));
        // Drag points count from the window's corner, but the place is in screen coordinates. With
        // the window at (100, 80), mouse (50, 40) gives 100 + 50 - 15 = 135 and 80 + 40 - 15 =
        // 105. The hidden step is held to the same sum, so moves count while the image is not
        // shown.
        EXPECT_EQ(place, CPoint(frame.left + step.mouse.x - (kSize - 1), frame.top + step.mouse.y - (kSize - 1)));
        EXPECT_EQ(shown != FALSE, step.show);
    }
    CImageList::DragLeave(&owner);
    // Starts as TRUE so that the check below passes only if the call really writes FALSE.
    BOOL shown = TRUE;
    CImageList::GetDragImagePlace(nullptr, &shown);
    EXPECT_FALSE(shown);
    CImageList::EndDrag();
    // Leaving the window merely hides the image; after EndDrag there is no drag left, and both
    // calls report failure.
    EXPECT_FALSE(CImageList::GetDragImagePlace(nullptr, nullptr));
    EXPECT_FALSE(CImageList::DragMove(CPoint(1, 1)));
}

TEST(HitTest, TheWindowAndTheChildUnderAPoint)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, CRect(20, 20, 320, 220), nullptr, 0));
    CWnd tree, hidden, seeThrough;
    ASSERT_TRUE(tree.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 110), &owner, 1));
    ASSERT_TRUE(hidden.Create(nullptr, nullptr, WS_CHILD, CRect(150, 10, 250, 110), &owner, 2));
    ASSERT_TRUE(seeThrough.CreateEx(WS_EX_TRANSPARENT, nullptr, nullptr, WS_CHILD | WS_VISIBLE,
                                    CRect(120, 120, 130, 200), &owner, 3));
    // CWP_ALL counts hidden and transparent children too. A point on no child gives the owner
    // itself, and one outside the owner gives null.
    struct Case {
        CPoint client;
        UINT flags;
        CWnd* expected;
    } cases[] = {
        {{50, 50}, CWP_ALL, &tree},    {{200, 50}, CWP_ALL, &hidden}, {{200, 50}, CWP_SKIPINVISIBLE, &owner},
        {{280, 180}, CWP_ALL, &owner}, {{-5, 50}, CWP_ALL, nullptr},  {{125, 150}, CWP_ALL, &seeThrough},
    };
    for (const Case& c : cases)
        EXPECT_EQ(owner.ChildWindowFromPoint(c.client, c.flags), c.expected) << c.client.x << "," << c.client.y;

    CPoint overTree(50, 50), overOwner(280, 180);
    owner.ClientToScreen(&overTree);
    owner.ClientToScreen(&overOwner);
    EXPECT_EQ(WindowFromPoint(overTree), &tree);
    EXPECT_EQ(WindowFromPoint(overOwner), &owner);
    // A transparent child is a child all the same, but the mouse passes it by for its parent.
    CPoint overSeeThrough(125, 150);
    owner.ClientToScreen(&overSeeThrough);
    EXPECT_EQ(WindowFromPoint(overSeeThrough), &owner);
    // The point is in the child's own coordinates: 120 + 5 and 120 + 30 make the owner's (125,
    // 150) tested above.
    EXPECT_FALSE(vyn::testkit::ClickReaches(seeThrough, CPoint(5, 30)));
    EXPECT_TRUE(vyn::testkit::ClickReaches(tree, CPoint(5, 30)));
}

// A click on an open menu's item is the menu's alone: no window beneath it gets the release, not
// even one kept on top, whichever order the toolkit lists its windows in.
TEST(HitTest, NoWindowBeneathAMenuGetsItsClick)
{
    struct Counting : CWnd {
        int releases = 0;
        void OnLButtonUp(UINT, CPoint) override { ++releases; }
    } plain, onTop;
    // Both windows share this rectangle, and the menu opens 40 pixels inside it, so a release that
    // fell through would be counted.
    const CRect place(20, 20, 320, 220);
    ASSERT_TRUE(plain.CreateEx(0, nullptr, "plain", WS_POPUP | WS_VISIBLE, place, nullptr, 0));
    ASSERT_TRUE(onTop.CreateEx(WS_EX_TOPMOST, nullptr, "on top", WS_POPUP | WS_VISIBLE, place, nullptr, 0));
    constexpr UINT kItem = 7;
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    ASSERT_TRUE(menu.AppendMenu(MF_STRING, kItem, "item"));
    const auto previous = vyn::ui::SetPopupMenuHook(nullptr);
    // The clicker has to exist before TrackPopupMenu, which returns only when the menu has closed.
    vyn::testkit::PopupItemClicker clicker(kItem);
    const UINT chosen = menu.TrackPopupMenu(TPM_RETURNCMD, place.left + 40, place.top + 40, &plain);
    vyn::ui::SetPopupMenuHook(previous);
    EXPECT_TRUE(clicker.Clicked());
    EXPECT_EQ(chosen, kItem);
    EXPECT_FALSE(clicker.MenuStayedOpen());
    EXPECT_EQ(plain.releases, 0);
    EXPECT_EQ(onTop.releases, 0);
}

TEST(HitTest, ADragStartsBeyondTheDesktopsDistanceAndMenusHaveTheirColour)
{
    // The default distance depends on the desktop, so only its sign and its equality on both axes
    // are checked.
    EXPECT_GT(GetSystemMetrics(SM_CXDRAG), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXDRAG), GetSystemMetrics(SM_CYDRAG));
    vyn::ui::SetSystemMetricOverride(SM_CXDRAG, 4);
    EXPECT_EQ(GetSystemMetrics(SM_CXDRAG), 4);
    vyn::ui::SetSystemMetricOverride(SM_CXDRAG, -1);
    EXPECT_EQ(GetSysColor(COLOR_MENU), RGB(240, 240, 240));
}

}  // namespace
