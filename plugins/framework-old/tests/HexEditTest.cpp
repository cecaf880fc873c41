// The number edits' change notifications reach their owners.
#include <gtest/gtest.h>

#include "framework-old/HexEdit.h"
#include "platform/ui/CDialog.h"

namespace {

struct Owners : IHexEditOwner, IAddressEditOwner {
    CDialog dialog;
    CString hint;
    std::vector<int> valid;
    void ShowHexEditHint(const CString& text) override { hint = text; }
    void SetAddressValid(int flag) override { valid.push_back(flag); }
    CWnd& OwnerWindow() override { return dialog; }
};

TEST(OldControls, EditsTellTheirOwners)
{
    Owners owners;
    vyn::ui::DialogTemplate page;
    page.style = WS_POPUP;
    ASSERT_TRUE(owners.dialog.CreateIndirect(page));
    CHexEdit number;
    CAddressEdit address;
    const CRect area(0, 0, 60, 20);
    ASSERT_TRUE(number.Create(WS_CHILD, area, &owners.dialog, 100));
    ASSERT_TRUE(address.Create(WS_CHILD, area, &owners.dialog, 101));

    number.OnTextChanged();  // no owner yet: nothing
    number.Owner = &owners;
    number.SetWindowText("0x1F");
    number.OnTextChanged();
    EXPECT_EQ(owners.hint, "0x1F");

    address.Owner = &owners;
    for (const char* text : {"0", "1F", ""}) {
        address.SetWindowText(text);
        address.OnTextChanged();
    }
    EXPECT_EQ(owners.valid, (std::vector<int>{0, 1, 0}));
}

}  // namespace
