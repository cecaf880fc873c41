// The simple value trigger page and the numeric edit, headless through the test kit.
#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include "FakePlug.h"
#include "framework/BusReader.h"
#include "framework/PlugBase.h"
#include "framework/TriggerForm.h"
#include "framework/ValueTriggerDlg.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Resources.h"

using vyn::testkit::Click;
using vyn::testkit::FindControl;
using vyn::testkit::SendKey;

namespace {

// The mode starts at 2 so that the page test can tell the stored choice from a page that just
// opens on its first button.
struct ValueSettings {
    int triggerMode = 2;
    CString triggerData;
    BOOL Serialize(CArchive&) { return TRUE; }
};

// Fills the setup dialog's place in CPlugBase without opening a window: DoModal answers IDCANCEL
// at once, and the constructor drops its arguments.
struct NoSetupDlg {
    NoSetupDlg(const PlugCaptureInfo*, ValueSettings*, int, UINT, CWnd*) {}
    INT_PTR DoModal() { return IDCANCEL; }
};

using ValuePlug = FakePlugOn<CPlugBase<ValueSettings, NoSetupDlg, CValueTriggerDlg<ValueSettings>>>;

// Registers one layout under two neighbouring ids, so the page test can make the same checks in
// both languages. The mode buttons take consecutive ids, which lets a test reach mode n as
// kValueTriggerModeFirst + n; WS_GROUP on the first starts their group.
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
        // A new plug for each language, so the mode and text saved in the first round do not carry
        // over into the second.
        ValuePlug plug;
        plug.SetLanguage(language);
        plug.GetSettings().triggerData = "0x12";
        plug.GetTrigger(nullptr);  // never shown: the stored choice stays
        EXPECT_EQ(plug.GetSettings().triggerMode, 2);
        CWnd* page = plug.ShowTrigger(nullptr, &host);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(vyn::testkit::GetText(*page, kValueTriggerData), "0x12");
        EXPECT_TRUE(page->IsDlgButtonChecked(static_cast<int>(kValueTriggerModeFirst + 2)));
        // The cast fails both when the control is missing and when it is of another class, so it
        // also proves that the page made the text box a CMyStrEdit.
        auto* edit = dynamic_cast<CMyStrEdit*>(FindControl(*page, kValueTriggerData));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->TipText(), kValueTriggerTip);

        vyn::testkit::SetText(*page, kValueTriggerData, "0xFA");
        Click(*page, kValueTriggerModeFirst + 1);
        // Unlike the call before the page was shown, this one reads the controls back: button
        // first + 1 becomes mode 1 and the new text replaces 0x12.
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
    // The cases run on one edit and build on each other: the expected text is the previous one
    // after one more key, so their order matters. A refused key leaves both text and value as they
    // were.
    for (const Case& c : cases) {
        SendKey(edit, c.vk, true, c.typed);
        CString text;
        edit.GetWindowText(text);
        EXPECT_EQ(text, c.text) << "after " << c.typed;
        EXPECT_EQ(edit.value, c.value) << "after " << c.typed;
    }
    // Starts again from 0, the beginning of a hex prefix: x makes it 0x, the two F fill 8 bits,
    // and 0xFF1 (4081) would be past 255.
    edit.SetWindowText("0");
    for (const char* typed : {"x", "F", "F", "1"})
        SendKey(edit, static_cast<UINT>(std::toupper(typed[0])), true, typed);
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, "0xFF");  // a third hex digit is too wide
    EXPECT_EQ(edit.value, 0xFF);
}

TEST(TriggerForm, EachLanguageHasItsTextsAndLeavesOutTheOtherLanguagesNotes)
{
    using namespace vyn::ui;
    // The third control is marked as a note and has no English text; the last is empty in both
    // languages but lacks the mark. So Chinese yields four controls and English three.
    const TriggerForm form{460,
                           150,
                           {
                               {IDC_STATIC, ControlKind::GroupBox, "触发类型", "Trigger Type", 0, {8, 8, 452, 142}},
                               {4018, ControlKind::RadioButton, "主机到设备", "ToDevice", WS_GROUP},
                               {IDC_STATIC, ControlKind::Static, "仅QXK系列", "", 0, {}, true},
                               {4000, ControlKind::Edit, "", ""},
                           }};
    struct Case {
        int language;
        std::vector<const char*> texts;
    } cases[] = {
        {kPlugLanguageChinese, {"触发类型", "主机到设备", "仅QXK系列", ""}},
        {kPlugLanguageEnglish, {"Trigger Type", "ToDevice", ""}},
    };
    for (const Case& c : cases) {
        const DialogTemplate page = TriggerFormTemplate(form, c.language);
        EXPECT_EQ(page.style, static_cast<DWORD>(WS_CHILD));
        EXPECT_EQ(page.width, 460);
        EXPECT_EQ(page.height, 150);
        // Stops here on a wrong count, before the loop below could index past the page's controls.
        ASSERT_EQ(page.controls.size(), c.texts.size()) << c.language;
        for (size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ(page.controls[i].text, c.texts[i]) << c.language << " control " << i;
        EXPECT_EQ(page.controls[0].rect.right, 452);
        EXPECT_EQ(page.controls[1].style, static_cast<DWORD>(WS_GROUP));
        EXPECT_EQ(page.controls.back().id, 4000u);  // the order, and with it the tab order, stays
    }
}

TEST(TriggerForm, ATriggerLineIsOneChannelBelow32)
{
    // An accepted channel n gives the word 1 << n: 5 gives 0x20, 31 the top bit. The pair 3 and 40
    // would fit two refusals; the one for a channel above 31 is expected.
    struct Case {
        std::vector<int> channels;  // none: the bus is not loaded
        DWORD word;                 // 0: refused
        const char* reason;
    } cases[] = {
        {{}, 0, "is not in the capture (analyze first)"},
        {{5}, 0x20, ""},
        {{31}, 0x80000000, ""},
        {{35}, 0, "holds a channel above 31"},
        {{2, 3}, 0, "has 2 channels; a trigger line takes one"},
        {{3, 40}, 0, "holds a channel above 31"},
    };
    for (const Case& c : cases) {
        ChannelMask mask;
        for (int channel : c.channels)
            mask.set(static_cast<size_t>(channel));
        const PlugBusArray buses{{mask, "bus"}};
        DecodeContext context;
        context.buses = &buses;
        CBusReader bus;
        // Without channels the reader stays unloaded, which is how the first case gets its
        // refusal.
        if (!c.channels.empty()) {
            ASSERT_TRUE(bus.LoadBus(context));
        }
        DWORD word = 0;
        CString why;
        EXPECT_EQ(TriggerLineWord(bus, "CLK", kPlugLanguageEnglish, &word, &why), c.word != 0) << c.reason;
        EXPECT_EQ(word, c.word) << c.reason;
        EXPECT_NE(why.Find(c.reason), -1) << why.GetString();
        if (c.word == 0) {
            EXPECT_NE(why.Find("CLK"), -1) << why.GetString();
        }
    }
}

}  // namespace
