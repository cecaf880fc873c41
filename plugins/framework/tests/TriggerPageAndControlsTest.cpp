// The simple value trigger page and the numeric edit, headless through the test kit.
#include <gtest/gtest.h>

#include <cctype>

#include "FakePlug.h"
#include "framework/PlugBase.h"
#include "framework/ValueTriggerDlg.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Resources.h"

using vyn::testkit::Click;
using vyn::testkit::FindControl;
using vyn::testkit::SendKey;

namespace {

struct ValueSettings {
    int triggerMode = 2;
    CString triggerData;
    BOOL Serialize(CArchive&) { return TRUE; }
};

struct NoSetupDlg {
    NoSetupDlg(const PlugCaptureInfo*, ValueSettings*, int, UINT, CWnd*) {}
    INT_PTR DoModal() { return IDCANCEL; }
};

using ValuePlug = FakePlugOn<CPlugBase<ValueSettings, NoSetupDlg, CValueTriggerDlg<ValueSettings>>>;

void RegisterValuePages()
{
    using namespace vyn::ui;
    for (UINT id : {kPlugTriggerDialog, kPlugTriggerDialog + 1}) {
        DialogTemplate page;
        page.style = WS_CHILD;
        page.controls = {
            {kValueTriggerModeFirst, ControlKind::RadioButton, "ToDevice", WS_GROUP},
            {kValueTriggerModeFirst + 1, ControlKind::RadioButton, "ToHost"},
            {kValueTriggerModeFirst + 2, ControlKind::RadioButton, "Both"},
            {kValueTriggerData, ControlKind::Edit, ""},
        };
        RegisterDialog(AfxGetInstanceHandle(), id, page);
    }
}

class PageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterValuePages();
        ASSERT_TRUE(host.CreateEx(0, nullptr, "trigger", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    }
    CWnd host;
};

TEST_F(PageFixture, ValuePageShowsAndSavesModeAndText)
{
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        ValuePlug plug;
        plug.SetLanguage(language);
        plug.GetSettings().triggerData = "0x12";
        plug.GetTrigger(nullptr);  // never shown: the stored choice stays
        EXPECT_EQ(plug.GetSettings().triggerMode, 2);
        CWnd* page = plug.ShowTrigger(nullptr, &host);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(vyn::testkit::GetText(*page, kValueTriggerData), "0x12");
        EXPECT_TRUE(page->IsDlgButtonChecked(static_cast<int>(kValueTriggerModeFirst + 2)));
        auto* edit = dynamic_cast<CMyStrEdit*>(FindControl(*page, kValueTriggerData));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->TipText(), kValueTriggerTip);

        vyn::testkit::SetText(*page, kValueTriggerData, "0xFA");
        Click(*page, kValueTriggerModeFirst + 1);
        EXPECT_EQ(plug.GetTrigger(nullptr), 0);
        EXPECT_EQ(plug.GetSettings().triggerMode, 1);
        EXPECT_EQ(plug.GetSettings().triggerData, "0xFA");
    }
}

TEST_F(PageFixture, NumericEditKeepsOnlyNumbersItsWidthHolds)
{
    CMyNumEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 24), &host, 7002));
    edit.SetFocus();
    struct Case {
        UINT vk;
        const char* typed;
        const char* text;
        int value;
    } cases[] = {
        {'2', "2", "2", 2},        {'5', "5", "25", 25},
        {'5', "5", "255", 255},    {'6', "6", "255", 255},  // 2556 is past 8 bits
        {'A', "a", "255", 255},                             // no letters in a decimal number
        {VK_BACK, "\b", "25", 25},
    };
    for (const Case& c : cases) {
        SendKey(edit, c.vk, true, c.typed);
        CString text;
        edit.GetWindowText(text);
        EXPECT_EQ(text, c.text) << "after " << c.typed;
        EXPECT_EQ(edit.value, c.value) << "after " << c.typed;
    }
    edit.SetWindowText("0");
    for (const char* typed : {"x", "F", "F", "1"})
        SendKey(edit, static_cast<UINT>(std::toupper(typed[0])), true, typed);
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, "0xFF");  // a third hex digit is too wide
    EXPECT_EQ(edit.value, 0xFF);
}

}  // namespace
