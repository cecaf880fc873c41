#pragma once
// A settings page of either driver, created without a parent and shown, as the tests drive it.
#include <gtest/gtest.h>

#include <string>

#include "SettingsPage.h"
#include "platform/testkit/UiTestKit.h"

namespace gen2test {

constexpr WPARAM Command(UINT id, UINT code) { return WPARAM((code << 16) | id); }

// Opens the page on construction, closes what is left of it on destruction.
class PageWindow {
public:
    PageWindow(gen2::CSettingsPage& page, int codePage) : m_page(page)
    {
        EXPECT_TRUE(page.CreatePage(nullptr, codePage));
        page.ShowWindow(SW_SHOW);
    }
    ~PageWindow()
    {
        if (m_page.GetSafeHwnd()) m_page.DestroyWindow();
    }
    // Types into a box and leaves it, as the user does.
    void Type(UINT id, const char* text)
    {
        vyn::testkit::SetText(m_page, id, text);
        m_page.SendMessage(WM_COMMAND, Command(id, CBN_KILLFOCUS));
    }

private:
    gen2::CSettingsPage& m_page;
};

// The tip the page shows when the pointer moves over one of its controls.
inline CString TipUnderPointer(gen2::CSettingsPage& page, UINT id)
{
    CWnd* control = vyn::testkit::FindControl(page, id);
    if (!control) return "no control " + CString(std::to_string(id).c_str());
    page.Tips().Pop();
    vyn::testkit::SendMouse(*control, WM_MOUSEMOVE, CPoint(3, 3));
    return page.Tips().GetShownText();
}

// The tip shown over a control, on a page opened in a code page.
struct TipCase {
    int codePage;
    UINT control;
    const char* tip;
};

// The help tip a box shows when it takes the focus.
inline CString HelpTipOnFocus(gen2::CSettingsPage& page, UINT id)
{
    page.SendMessage(WM_COMMAND, Command(id, CBN_SETFOCUS));
    return page.HelpTip().IsShown() ? page.HelpTip().GetText() : CString("(none shown)");
}

// Page: a test's page, made from a code page, with the settings page as `dialog`.
template <class Page, size_t N>
void ExpectTips(const TipCase (&cases)[N])
{
    for (const TipCase& c : cases) {
        Page page(c.codePage);
        EXPECT_EQ(TipUnderPointer(page.dialog, c.control), c.tip) << c.codePage << " " << c.control;
    }
}

}  // namespace gen2test
