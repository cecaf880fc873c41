// The QXK8322A settings page, headless through the test kit.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Gen2PageFixture.h"
#include "drivers/gen2/QXK8322A/SetupDialog.h"
#include "platform/testkit/UiTestKit.h"

namespace {

using gen2::K8322ASettings;
using k8322a::CSetupDialog;
using namespace vyn::testkit;

using gen2test::Command;

// Members are built in declaration order, so the records and the counter exist before the dialog
// that points at them and are destroyed after it. Keep the dialog and its window last.
struct Page {
    explicit Page(int codePage = 1252)
        : dialog(&settings,
                 [this](const K8322ASettings& s) {
                     applied = s;
                     ++applies;
                 }),
          window(dialog, codePage)
    {}
    void Type(UINT id, const char* text) { window.Type(id, text); }
    K8322ASettings settings;
    K8322ASettings applied;
    int applies = 0;
    CSetupDialog dialog;
    gen2test::PageWindow window;
};

TEST(QXK8322APage, TypedRatesAndThresholds)
{
    Page page;
    page.Type(1009, "150");  // unit MHz: 2e8 / floor(2e8 / 1.5e8)
    EXPECT_EQ(page.settings.Rate, 2e8);
    // The division above would give floor(2e8 / 3e8) = 0 here, so a rate over 200 MHz needs
    // another rule: 300 MHz is expected to become 500 MHz.
    page.Type(1009, "300");
    EXPECT_EQ(page.settings.Rate, 5e8);
    // floor(2e8 / 3e7) is 6, so 30 MHz becomes about 33.3 MHz; that quotient has no exact double,
    // hence the tolerance.
    page.Type(1009, "30");
    EXPECT_NEAR(page.settings.Rate, 2e8 / 6, 1e-6);
    // An entry beyond the range ends at the 10 V limit, in the record and in the box's own text.
    page.Type(1007, "4k7");
    EXPECT_EQ(page.settings.ThresholdA, 10.0);
    EXPECT_EQ(GetText(page.dialog, 1007), "10");
    page.Type(1008, "-0.5");
    EXPECT_EQ(page.settings.ThresholdB, -0.5);
    // Text that is no number must keep the last good value. That value is -0.5 and not the default
    // 1.55, so a reset to the default would show up too.
    page.Type(1008, "nonsense");
    EXPECT_EQ(page.settings.ThresholdB, -0.5);
    // The edge buttons are not a range of ids: loading them leaves the mode group alone.
    EXPECT_TRUE(page.dialog.IsDlgButtonChecked(17000));
    EXPECT_TRUE(page.dialog.IsDlgButtonChecked(2008));
    page.Type(4004, "12");
    EXPECT_EQ(page.settings.SoftFilter, 12u);
    page.Type(4004, "x");
    EXPECT_EQ(page.settings.SoftFilter, 12u);
    EXPECT_EQ(GetText(page.dialog, 4004), "12");
}

TEST(QXK8322APage, ModesRestoreWhatWasInForce)
{
    Page page;
    CComboBox* depth = static_cast<CComboBox*>(FindControl(page.dialog, 2003));
    // SetCurSel sends no notification, so the test has to send CBN_SELCHANGE itself before the
    // page takes the new depth.
    depth->SetCurSel(3);  // "   4K"
    page.dialog.SendMessage(WM_COMMAND, Command(2003, CBN_SELCHANGE));
    EXPECT_EQ(page.settings.Depth, 4096u);
    // Taken after the depth became 4096, so the return to full channel is checked against the
    // user's choice and not against the default of 16777216.
    const K8322ASettings before = page.settings;
    // The mode buttons are disabled on the page; the program's own clicks still arrive.
    auto mode = [&](UINT id) { page.dialog.SendMessage(WM_COMMAND, Command(id, BN_CLICKED)); };
    mode(17002);  // high speed
    EXPECT_EQ(page.settings.ChannelMode, 2);
    EXPECT_EQ(page.settings.Rate, 5e9);
    EXPECT_EQ(page.settings.Depth, 0x10000u);
    EXPECT_EQ(page.settings.TriggerPercent, 39);
    mode(17000);  // and back
    EXPECT_EQ(page.settings.ChannelMode, 0);
    EXPECT_EQ(page.settings.Depth, before.Depth);
    EXPECT_EQ(page.settings.Rate, before.Rate);
    EXPECT_EQ(page.settings.TriggerPercent, before.TriggerPercent);

    mode(17001);  // half channel: the list shows twice the stored depth
    EXPECT_EQ(page.settings.Rate, 1e9);
    CString first;
    depth->GetLBText(0, first);
    EXPECT_EQ(first, "   1K");
    // The item data counts what the list shows, the record what is stored: a stored 4096 would
    // need the entry for 8192.
    EXPECT_EQ(depth->GetItemData(depth->GetCurSel()), DWORD_PTR(page.settings.Depth) * 2);
    EXPECT_EQ(page.dialog.GetCheckedRadioButton(17000, 17002), 17001);
    // A save has to halve the entry's value again, or each one would double the stored depth.
    Click(page.dialog, 2011);  // saving again keeps the depth (no doubling)
    EXPECT_EQ(depth->GetItemData(depth->GetCurSel()), DWORD_PTR(page.settings.Depth) * 2);
    mode(17000);
}

TEST(QXK8322APage, CancelRestoresTheRecordShownAndOkApplies)
{
    Page page;
    uint8_t trigger[4] = {1, 2, 3, 4};
    // Copying a record copies only this pointer. The array lives on the stack, so nothing may free
    // it, and Cancel must leave the same address in place.
    page.settings.TriggerBytes = trigger;
    const K8322ASettings shown = page.settings;
    page.Type(1007, "2.5");
    Click(page.dialog, 4005);
    EXPECT_EQ(page.settings.BusFilter, 1);
    page.dialog.SendMessage(WM_COMMAND, Command(IDCANCEL, BN_CLICKED));
    EXPECT_EQ(page.settings.ThresholdA, shown.ThresholdA);
    EXPECT_EQ(page.settings.BusFilter, 0);
    EXPECT_EQ(page.settings.TriggerBytes, trigger);
    // Typing and clicking alone do not reach the callback; the single call counted here comes by
    // the end of the cancel.
    EXPECT_EQ(page.applies, 1);
    EXPECT_FALSE(page.dialog.GetSafeHwnd());

    // The first page's window is gone after Cancel, so OK needs a page of its own. The result is
    // read from `applied`, which only the callback fills.
    Page second(936);
    second.Type(1008, "0.9");
    second.dialog.SendMessage(WM_COMMAND, Command(IDOK, BN_CLICKED));
    EXPECT_EQ(second.applied.ThresholdB, 0.9);
}

TEST(QXK8322APage, ControlsExplainThemselvesInThePageLanguage)
{
    const gen2test::TipCase cases[] = {
        {936, 1007, "设置PODA的门下电压，取值范围为-10V~+10V"},
        {936, 17009, "自动调整PODB的门限电压,请确认已连接好信号线。"},
        {936, 4004, "软件滤波：用软件的方法来过滤指定采样周期数的毛刺，启用该功能将降低查看速度。"},
        {1252, 2003, "Select the memory depth"},
        {1252, 17000, "Full-channel sampling"},
    };
    gen2test::ExpectTips<Page>(cases);
    // The soft-filter box also shows its text beside it when it takes the focus.
    Page chinese(936), english(1252);
    EXPECT_EQ(gen2test::HelpTipOnFocus(chinese.dialog, 4004),
              "软件滤波：用软件的方法来过滤指定采样周期数的毛刺，启用该功能将降低查看速度。");
    EXPECT_EQ(gen2test::HelpTipOnFocus(english.dialog, 4004),
              "Soft filter: hides glitches up to the number of sample periods given; viewing gets slower");
}

TEST(QXK8322APage, Picture)
{
    const char* folder = std::getenv("VYN_PICTURES");
    if (!folder) GTEST_SKIP() << "VYN_PICTURES names the folder for the page pictures";
    // The code page is part of the file name, so the second picture does not overwrite the first:
    // folder "out" gives out/QXK8322A-page-936.png and out/QXK8322A-page-1252.png.
    for (int codePage : {936, 1252}) {
        Page page(codePage);
        const std::string path = std::string(folder) + "/QXK8322A-page-" + std::to_string(codePage) + ".png";
        EXPECT_TRUE(RenderToPng(page.dialog, path.c_str()));
    }
}

}  // namespace
