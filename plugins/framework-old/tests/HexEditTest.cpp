// The number edits take their own change notifications and tell their owners; the restricted
// number edit drops the keys its filter refuses as the user types them.
#include <gtest/gtest.h>

#include <cctype>

#include "framework-old/HexEdit.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/CDialog.h"

namespace {

constexpr UINT kNumberId = 100;
constexpr UINT kAddressId = 101;

struct Owners : IHexEditOwner, IAddressEditOwner {
    CDialog dialog;
    CString hint;
    std::vector<int> valid;
    void ShowHexEditHint(const CString& text) override { hint = text; }
    void SetAddressValid(int flag) override { valid.push_back(flag); }
    CWnd& OwnerWindow() override { return dialog; }
};

struct OldEdits : ::testing::Test {
    Owners owners;
    CHexEdit number;
    CAddressEdit address;
    int dialogHeard = 0;

    void SetUp() override
    {
        vyn::ui::DialogTemplate page;
        page.style = WS_POPUP | WS_VISIBLE;
        ASSERT_TRUE(owners.dialog.CreateIndirect(page));
        const CRect area(0, 0, 60, 20);
        ASSERT_TRUE(number.Create(WS_CHILD | WS_VISIBLE, area, &owners.dialog, kNumberId));
        ASSERT_TRUE(address.Create(WS_CHILD | WS_VISIBLE, area, &owners.dialog, kAddressId));
        for (UINT id : {kNumberId, kAddressId})
            owners.dialog.MapControlNotify(EN_CHANGE, id, [this] { ++dialogHeard; });
    }
    CString TextOf(CWnd& edit)
    {
        CString text;
        edit.GetWindowText(text);
        return text;
    }
};

TEST_F(OldEdits, EveryChangeReachesTheOwnerNotTheDialog)
{
    number.SetWindowText("12");  // no owner yet: nothing
    EXPECT_EQ(owners.hint, "");
    number.Owner = &owners;
    number.SetWindowText("0x1F");
    EXPECT_EQ(owners.hint, "0x1F");

    address.Owner = &owners;
    for (const char* text : {"0", "1F", ""})
        address.SetWindowText(text);
    EXPECT_EQ(owners.valid, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(dialogHeard, 0);
}

TEST_F(OldEdits, TypedKeysPassTheFilter)
{
    struct Case {
        int filter;
        const char* typed;
        const char* expected;
    } cases[] = {
        {1, "05", "5"},         // the digit replaces a lone zero
        {1, "0x1F2G", "0x1F"},  // at most two hexadecimal digits
        {1, "2555", "255"},     // at most three decimal digits
        {1, "1A", "1"},         // a letter needs the prefix
        {0, "1A?", "1A?"},      // without the filter every key reaches the edit
    };
    number.Owner = &owners;
    number.SetFocus();
    for (const Case& c : cases) {
        number.Filter = c.filter;
        number.SetWindowText("");
        for (const char* key = c.typed; *key != '\0'; ++key) {
            const char text[2] = {*key, '\0'};
            vyn::testkit::SendKey(number, static_cast<UINT>(std::toupper(*key)), true, text);
        }
        EXPECT_EQ(TextOf(number), c.expected) << c.typed;
        EXPECT_EQ(owners.hint, c.expected) << c.typed;
    }
    vyn::testkit::SendKey(number, VK_BACK, true, "\b");
    EXPECT_EQ(TextOf(number), "1A");
}

}  // namespace
