// The QX8351 settings page, headless through the test kit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Gen2PageFixture.h"
#include "drivers/gen2/QX8351/SetupDialog.h"
#include "platform/testkit/UiTestKit.h"

namespace {

using gen2::QX8351Settings;
using qx8351::CSetupDialog;
using namespace vyn::testkit;

using gen2test::Command;

// Member order matters here: the dialog is built with a pointer to settings and a callback that
// writes thresholds and calls, so those three come before it, and the window is built on the
// dialog. Destruction runs the other way, so the window goes while the dialog and settings still
// exist.
struct Page {
    explicit Page(int codePage = 1252, const QX8351Settings& shown = {})
        : settings(shown),
          dialog(&settings,
                 [this](float a, float b) {
                     // Keeps only the latest pair, while calls counts how often the dialog
                     // reported one, so a test can tell one report from several.
                     thresholds = {a, b};
                     ++calls;
                 }),
          window(dialog, codePage)
    {}
    void Type(UINT id, const char* text) { window.Type(id, text); }
    QX8351Settings settings;
    std::pair<float, float> thresholds{};
    int calls = 0;
    CSetupDialog dialog;
    gen2test::PageWindow window;
};

TEST(QX8351Page, RateRuleAndThresholds)
{
    Page page;
    page.Type(1009, "150");
    // Rates above 100 MHz have a single choice, 200 MHz, so 150 goes up to it.
    EXPECT_EQ(page.settings.Rate, 2e8f);
    page.Type(1009, "30");
    // The rate is 200 MHz divided by a whole number. 200 / 30 is 6.67, the divisor used is 6, and
    // 200 / 6 gives 33.33 MHz, so the box is rewritten and the period beside it reads 30.00 ns.
    EXPECT_EQ(GetText(page.dialog, 1009), "33.33");
    EXPECT_NEAR(page.settings.Rate, 200e6f / 6, 1.0);
    EXPECT_EQ(GetText(page.dialog, 1011), "30.00ns");
    page.Type(1009, "0.5");
    EXPECT_EQ(page.settings.Rate, 1e6f);  // counts as 1
    page.Type(1008, "12");
    // A typed threshold outside -10 to +10 is pulled to the nearer limit rather than refused; 12
    // becomes 10 here and -12 becomes -10 below.
    EXPECT_EQ(page.settings.ThresholdB, 10.0f);
    page.Type(1007, "-12");
    EXPECT_EQ(page.settings.ThresholdA, -10.0f);
    CComboBox* a = static_cast<CComboBox*>(FindControl(page.dialog, 1007));
    // Setting the selection from code sends no notification, as in Win32, so the test sends
    // CBN_SELCHANGE itself; without it the settings would keep -10.
    a->SetCurSel(4);
    page.dialog.SendMessage(WM_COMMAND, Command(1007, CBN_SELCHANGE));
    EXPECT_EQ(page.settings.ThresholdA, 2.5f);
    page.Type(4003, "0");
    EXPECT_EQ(GetText(page.dialog, 4003), "none");
}

// Follows one flag through two controls: box 2004 sets Compressed under the internal clock, the
// change to the external clock clears it and disables the box, and list 4002 then sets it again.
TEST(QX8351Page, SynchronousSamplingClearsTimingState)
{
    Page page;
    Click(page.dialog, 2004);
    EXPECT_EQ(page.settings.Compressed, 1);
    Click(page.dialog, 2007);
    EXPECT_EQ(page.settings.ClockSource, 1);
    EXPECT_EQ(page.settings.Compressed, 0);
    EXPECT_FALSE(FindControl(page.dialog, 2004)->IsWindowEnabled());
    CComboBox* display = static_cast<CComboBox*>(FindControl(page.dialog, 4002));
    display->SetCurSel(1);
    page.dialog.SendMessage(WM_COMMAND, Command(4002, CBN_SELCHANGE));
    EXPECT_EQ(page.settings.Compressed, 1);
}

// The compressed flag as the page shows it: the display list's choice with the external clock,
// the "Timing-State" box with the internal one. Opening and confirming the page keeps it; a change
// of clock starts with it off in the other control.
TEST(QX8351Page, TheCompressedFlagIsWhatItsControlShows)
{
    for (int compressed : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "sample times " << compressed);
        QX8351Settings shown;
        shown.ClockSource = 1;
        shown.Compressed = compressed;
        Page page(1252, shown);
        // The list index is the flag itself: entry 0 for off, entry 1 for on.
        EXPECT_EQ(static_cast<CComboBox*>(FindControl(page.dialog, 4002))->GetCurSel(), compressed);
        EXPECT_EQ(page.settings.Compressed, compressed);
        // With the external clock the box stays unticked even when the flag is 1, because the list
        // is the control that shows it.
        EXPECT_EQ(page.dialog.IsDlgButtonChecked(2004), 0u);
        Click(page.dialog, 2007);  // chosen again: nothing changes
        EXPECT_EQ(page.settings.Compressed, compressed);

        // In the pass with compressed 1, this proves that the flag set through the list does not
        // carry over to the box.
        Click(page.dialog, 2006);
        EXPECT_EQ(page.settings.Compressed, 0);
        EXPECT_EQ(page.dialog.IsDlgButtonChecked(2004), 0u);
        // Ticks the box first so that the flag is 1 before the clock changes; otherwise the 0
        // expected afterwards would prove nothing.
        Click(page.dialog, 2004);
        Click(page.dialog, 2007);
        EXPECT_EQ(page.settings.Compressed, 0);
        EXPECT_EQ(static_cast<CComboBox*>(FindControl(page.dialog, 4002))->GetCurSel(), 0);
    }
    // Confirms a page that nobody edited, with the flag on, so a dialog that rebuilt the flag from
    // the unticked box would turn it to 0 and fail.
    QX8351Settings shown;
    shown.ClockSource = 1;
    shown.Compressed = 1;
    Page page(936, shown);
    page.dialog.SendMessage(WM_COMMAND, Command(IDOK, BN_CLICKED));
    EXPECT_EQ(page.settings.Compressed, 1);
}

// The edge group is greyed with asynchronous sampling but still shows the edge kept, in both
// languages, when the page opens and after a round through synchronous sampling.
TEST(QX8351Page, GreyedEdgeGroupShowsItsChoice)
{
    for (int codePage : {936, 1252}) {
        for (int edge : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "code page " << codePage << ", edge " << edge);
            QX8351Settings shown;
            shown.ClockEdge = edge;
            Page page(codePage, shown);
            // Runs both on opening and after the round trip, so each edge is checked twice per
            // language: exactly one button ticked, and both disabled.
            auto expectShown = [&] {
                EXPECT_EQ(page.dialog.IsDlgButtonChecked(2008), edge == 0 ? 1u : 0u);
                EXPECT_EQ(page.dialog.IsDlgButtonChecked(2009), edge == 1 ? 1u : 0u);
                EXPECT_FALSE(FindControl(page.dialog, 2008)->IsWindowEnabled());
                EXPECT_FALSE(FindControl(page.dialog, 2009)->IsWindowEnabled());
            };
            expectShown();
            Click(page.dialog, 2007);
            // Shows that the group really was enabled in between, so the second expectShown checks
            // a fresh greying and not the state left from opening.
            EXPECT_TRUE(FindControl(page.dialog, 2008)->IsWindowEnabled());
            Click(page.dialog, 2006);
            expectShown();
            EXPECT_EQ(page.settings.ClockEdge, edge);
        }
    }
}

// Edits reach the settings as they are typed, before OK. OK therefore only has to report the
// thresholds, while Cancel has to put the old values back and report those too.
TEST(QX8351Page, OkSetsThresholdsAndCancelRestores)
{
    Page page;
    page.Type(1007, "2");
    page.dialog.SendMessage(WM_COMMAND, Command(IDOK, BN_CLICKED));
    EXPECT_EQ(page.calls, 1);
    EXPECT_EQ(page.thresholds.first, 2.0f);

    // A fresh page starts with calls at 0 and thresholds at {0, 0}, so nothing from the confirmed
    // page can satisfy the checks on Cancel.
    Page second;
    second.Type(1008, "3");
    Click(second.dialog, 4004);
    second.dialog.SendMessage(WM_COMMAND, Command(IDCANCEL, BN_CLICKED));
    EXPECT_EQ(second.settings.ThresholdB, 1.55f);
    EXPECT_EQ(second.settings.BusFilter, 0);
    // The pair started at 0, so 1.55 can only come from a callback made on Cancel, after the typed
    // 3 was undone.
    EXPECT_EQ(second.thresholds.second, 1.55f);
}

TEST(QX8351Page, VerifyWorkerLivesWithTheWindow)
{
    for (int codePage : {936, 1252}) {
        Page page(codePage);
        const qx8351::CVltAutoVerify& verify = page.dialog.Verifier();
        EXPECT_TRUE(verify.Running());
        // Sent before the valid request on purpose: if pod 2 woke the worker as well, the count of
        // exactly one wake below could not hold reliably.
        page.dialog.SendMessage(qx8351::kAutoAdjustMessage, 2);  // no such pod: ignored
        page.dialog.SendMessage(qx8351::kAutoAdjustMessage, 1);
        // The worker wakes on its own thread, so the test has to wait for it. The deadline turns a
        // worker that does not wake into a failed check after 10 seconds instead of a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (verify.Wakes() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_EQ(verify.Wakes(), 1);
        const qx8351::CVltAutoVerify::Request request = verify.LastRequest();
        // Pods count from 0, so 1 is POD B, as the label says.
        EXPECT_EQ(request.pod, 1);
        EXPECT_EQ(request.label,
                  codePage == 936 ? "门限电压(PODB)自动调节中..." : "Threshold of PODB is in adjusting...");
        EXPECT_EQ(request.low, -4.0);
        EXPECT_EQ(request.high, 4.0);
        // Destroys the window while the page object still lives, so that the verifier can still be
        // asked whether it runs.
        page.dialog.DestroyWindow();
        EXPECT_FALSE(verify.Running());  // stopped and joined with the window
    }
}

TEST(QX8351Page, ControlsExplainThemselvesInThePageLanguage)
{
    // Each case holds the code page, the control and the text expected there.
    const gen2test::TipCase cases[] = {
        {936, 1009, "输入采样频率值，其取值范围取决于所选择的频率单位(大于100M的采样频率只能选用200M)"},
        {936, 4003, "软件滤波：用软件的方法来过滤指定采样周期数的毛刺，启用该功能将降低查看速度。"},
        {936, 1008, "选择门限电压或者输入门限电压，取值范围为-4V~+4V"},
        {1252, 2006, "Asynchronous sampling"},
        {1252, 2013, "Adjusts the threshold of POD A automatically; connect the signals first"},
    };
    gen2test::ExpectTips<Page>(cases);
    // The soft-filter box also shows its text beside it when it takes the focus.
    Page chinese(936), english(1252);
    // Takes another path than the tips above: the text must appear because the control gets the
    // focus.
    EXPECT_EQ(gen2test::HelpTipOnFocus(chinese.dialog, 4003),
              "软件滤波：用软件的方法来过滤指定采样周期数的毛刺，启用该功能将降低查看速度。");
    EXPECT_EQ(gen2test::HelpTipOnFocus(english.dialog, 4003),
              "Soft filter: hides glitches up to the number of sample periods given; viewing gets slower");
}

// Runs only when the environment variable is set; GTEST_SKIP leaves the test at once, so folder is
// not null below.
TEST(QX8351Page, Picture)
{
    const char* folder = std::getenv("VYN_PICTURES");
    if (!folder) GTEST_SKIP() << "VYN_PICTURES names the folder for the page pictures";
    for (int codePage : {936, 1252}) {
        Page page(codePage);
        // The code page is part of the name, so the second language does not overwrite the first
        // picture.
        const std::string path = std::string(folder) + "/QX8351-page-" + std::to_string(codePage) + ".png";
        EXPECT_TRUE(RenderToPng(page.dialog, path.c_str()));
    }
}

}  // namespace
