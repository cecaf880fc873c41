// The list view's cell rectangles and rows drawn by its parent.
#include <gtest/gtest.h>

#include <vector>

#include "platform/testkit/UiTestKit.h"
#include "platform/ui/CDC.h"
#include "platform/ui/Controls.h"

namespace {

constexpr UINT IDC_LIST = 1001;
// Chosen by row number modulo 2, so neighbouring rows differ and a row painted in the wrong place
// shows.
constexpr COLORREF kRowColours[] = {RGB(250, 0, 0), RGB(0, 0, 250)};

class DrawingParent : public CWnd {
public:
    std::vector<UINT> drawn;  // rows, as asked

protected:
    // The owner-draw request arrives at the parent; rows of other controls or other control types
    // are left alone.
    void OnDrawItem(int id, LPDRAWITEMSTRUCT dis) override
    {
        if (id != static_cast<int>(IDC_LIST) || dis->CtlType != ODT_LISTVIEW) return;
        drawn.push_back(dis->itemID);
        dis->pDC->FillSolidRect(&dis->rcItem, kRowColours[dis->itemID % 2]);
    }
};

struct ListViewFixture : ::testing::Test {
    DrawingParent parent;
    CListCtrl list;
    void SetUp() override
    {
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
        // LVS_OWNERDRAWFIXED makes the list ask its parent to paint each row instead of drawing
        // the cells itself.
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED, CRect(0, 0, 300, 200), &parent,
                                IDC_LIST));
        list.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
        list.InsertColumn(1, "Value", LVCFMT_LEFT, 80);
        for (const char* name : {"CH0", "CH1", "CH2"}) {
            // Inserting at the current count appends the row, and the index returned is the one
            // its second cell is set with.
            const int row = list.InsertItem(list.GetItemCount(), name);
            list.SetItemText(row, 1, "1");
        }
    }
};

// Checks how the rectangles join rather than fixed positions, so header height and row height may
// change without breaking it.
TEST_F(ListViewFixture, SubItemRectanglesLieSideBySideAndTheRowSpansThem)
{
    CRect name, value, row, second;
    ASSERT_TRUE(list.GetSubItemRect(0, 0, LVIR_LABEL, name));
    ASSERT_TRUE(list.GetSubItemRect(0, 1, LVIR_LABEL, value));
    ASSERT_TRUE(list.GetSubItemRect(0, 0, LVIR_BOUNDS, row));
    ASSERT_TRUE(list.GetSubItemRect(1, 1, LVIR_LABEL, second));
    EXPECT_EQ(name.Width(), 100);
    EXPECT_GE(value.Width(), 80);  // the last column takes what is left of the width
    EXPECT_EQ(value.left, name.right);
    EXPECT_EQ(row.left, name.left);
    EXPECT_EQ(row.right, value.right);
    EXPECT_EQ(second.top, value.bottom);  // the next row directly below
    EXPECT_GT(name.top, 0);               // below the header
    // Rows run from 0 to 2 and columns from 0 to 1, so row 3 and column 2 are the first ones
    // outside.
    EXPECT_FALSE(list.GetSubItemRect(3, 0, LVIR_BOUNDS, row));
    EXPECT_FALSE(list.GetSubItemRect(0, 2, LVIR_BOUNDS, row));
}

TEST_F(ListViewFixture, OwnerDrawnRowsArePaintedByTheParent)
{
    const vyn::testkit::Image img = vyn::testkit::Render(parent);
    for (int row = 0; row < 3; ++row) {
        CRect bounds;
        ASSERT_TRUE(list.GetSubItemRect(row, 0, LVIR_BOUNDS, bounds));
        // The whole row, both columns, in the parent's colour for it.
        EXPECT_EQ(img.At(bounds.left + 5, bounds.CenterPoint().y), kRowColours[row % 2]) << row;
        // Five pixels in from the right edge lies in the second column, so the colour there shows
        // that the fill was not limited to the first.
        EXPECT_EQ(img.At(bounds.right - 5, bounds.CenterPoint().y), kRowColours[row % 2]) << row;
    }
    // The window may be painted more than once, but each painting asks for all three rows, so the
    // count is a multiple of three.
    EXPECT_EQ(parent.drawn.size() % 3, 0u);
    EXPECT_FALSE(parent.drawn.empty());
}

}  // namespace
