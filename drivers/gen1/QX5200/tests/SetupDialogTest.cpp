// The sampling-settings page of the first-generation drivers, driven headless through the test
// kit: units, presets, clamping and float entry, and the settings it hands to the driver.
#include <gtest/gtest.h>

#include "DriverHarness.h"
#include "drivers/gen1/common/SetupDialog.h"
#include "platform/core/Time.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/UiApp.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

using namespace gen1;
using vyn::testkit::FindControl;
using vyn::testkit::GetText;
using vyn::testkit::SetText;

TEST(SetupDialogRules, FloatEntryRatesAndPeriods)
{
    double v = 0;
    EXPECT_EQ(ParseFloatText("12.3456", 0, 0, false, &v), 0);
    EXPECT_DOUBLE_EQ(v, 12.34);  // cut two characters after the point
    EXPECT_EQ(ParseFloatText("250", 1, 200, true, &v), 1);
    EXPECT_DOUBLE_EQ(v, 200);
    EXPECT_EQ(ParseFloatText("0.5", 1, 200, true, &v), -1);
    EXPECT_DOUBLE_EQ(v, 1);
    for (auto [text, ch, accepted] :
         {std::tuple{"12", '3', true}, std::tuple{"12", '.', true}, std::tuple{"1.2", '.', false},
          std::tuple{"12", 'e', false}, std::tuple{"12", '-', false}, std::tuple{"12", char(8), true}})
        EXPECT_EQ(AcceptsFloatChar(text, UINT(ch)), accepted) << text << " " << ch;
    EXPECT_FLOAT_EQ(RoundedRate(33e6), 33333333.0f);  // 1e8 / 3
    EXPECT_EQ(PeriodText(RoundedRate(33e6)), "30.00ns");
    EXPECT_FLOAT_EQ(RoundedRate(2e8), 2e8f);  // above 100 MHz nothing is divided
    EXPECT_EQ(UnitFor(1e6), 2);
    EXPECT_EQ(UnitFor(999999), 1);
    EXPECT_EQ(UnitFor(999), 0);
}

class SetupPageTest : public ::testing::Test {
protected:
    void Open(const char* model, int codePage = 1033)
    {
        h = std::make_unique<DriverHarness>(model);
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "sheet", WS_POPUP, CRect(0, 0, 800, 500), nullptr, 0));
        h->device->VLI_SetLanguage(codePage);
        page = h->device->VLI_GetSetupWnd(&parent, nullptr, 0);
        ASSERT_NE(page, nullptr);
    }
    void Notify(UINT id, UINT code) { page->SendMessage(WM_COMMAND, MAKEWPARAM(id, code), 0); }
    // The host's sheet closes its pages with OK.
    void Ok() { page->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }
    // A field of the settings the driver now holds, read from a saved blob (size, tag, fields).
    template <typename T>
    T Field(int fieldIndex)
    {
        int size = 0;
        h->device->VLI_Serialize(kSerializeQuerySize, &size);
        std::vector<uint8_t> blob(static_cast<size_t>(size), 0);
        h->device->VLI_Serialize(kSerializeStoreBlob, blob.data());
        T value{};
        std::memcpy(&value, blob.data() + 8 + 4 * fieldIndex, sizeof value);
        return value;
    }
    float Rate() { return Field<float>(1); }

    vyn::testkit::FakeDialogs dialogs;
    std::unique_ptr<DriverHarness> h;
    CWnd parent;
    CWnd* page = nullptr;
};

TEST_F(SetupPageTest, FrequencyInItsUnitBecomesTheRateOnOk)
{
    Open("QX5532");
    EXPECT_EQ(GetText(*page, IDC_FREQUENCY), "200.00");  // the default 200 MHz, in MHz
    SetText(*page, IDC_FREQUENCY, "33");
    Notify(IDC_FREQUENCY, EN_CHANGE);
    EXPECT_EQ(GetText(*page, IDC_PERIOD), "30.00ns");
    SetText(*page, IDC_FREQUENCY, "250");  // beyond the MHz row's 200: clamped
    Notify(IDC_FREQUENCY, EN_CHANGE);
    auto* unit = dynamic_cast<CComboBox*>(FindControl(*page, IDC_UNIT));
    ASSERT_NE(unit, nullptr);
    unit->SetCurSel(1);  // KHz: the edit's range becomes 1 .. 200000 and the value stays
    Notify(IDC_UNIT, CBN_SELCHANGE);
    SetText(*page, IDC_FREQUENCY, "1250.129");
    Notify(IDC_FREQUENCY, EN_CHANGE);
    Ok();
    EXPECT_FLOAT_EQ(Rate(), 1250000.0f);      // 1e8 / 80, the nearest the divider makes of 1250.12 KHz
    EXPECT_EQ(page->GetSafeHwnd(), nullptr);  // OK ends the page; the next request makes a new one
    page = h->device->VLI_GetSetupWnd(&parent, nullptr, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(GetText(*page, IDC_FREQUENCY), "1.25");  // from 1 MHz up the unit is MHz
}

TEST_F(SetupPageTest, ThresholdPresetsAndTypedVolts)
{
    Open("QX5532");
    auto* podA = dynamic_cast<CComboBox*>(FindControl(*page, IDC_THRESHOLD_A));
    ASSERT_NE(podA, nullptr);
    EXPECT_EQ(podA->GetCurSel(), 0);  // DAC 2034: the LVCMOS row
    podA->SetCurSel(2);
    Notify(IDC_THRESHOLD_A, CBN_SELCHANGE);
    SetText(*page, IDC_THRESHOLD_B, "1.2345");
    Notify(IDC_THRESHOLD_B, CBN_EDITCHANGE);
    Ok();
    EXPECT_EQ(Field<int>(6), 2257);           // DacA: " 1.5V I/O (0.98V)"
    EXPECT_FLOAT_EQ(Field<float>(9), 1.23f);  // ThresholdB, typed 1.2345
    EXPECT_EQ(Field<int>(7), DacFromVolts(1.23f));
    page = h->device->VLI_GetSetupWnd(&parent, nullptr, 0);
    EXPECT_EQ(GetText(*page, IDC_THRESHOLD_B), "1.23");  // no preset has that DAC code
}

TEST_F(SetupPageTest, ClockModeRadiosAndTheChineseTemplate)
{
    Open("QX5332", 936);
    EXPECT_EQ(GetText(*page, IDC_ASYNC), "异步采样");
    auto* depth = dynamic_cast<CComboBox*>(FindControl(*page, IDC_DEPTH));
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->GetCount(), 8);  // up to " 128K" for the QX5332
    vyn::testkit::Click(*page, IDC_SYNC);
    EXPECT_FALSE(FindControl(*page, IDC_FREQUENCY)->IsWindowEnabled());
    EXPECT_TRUE(FindControl(*page, IDC_FALLING)->IsWindowEnabled());
    vyn::testkit::Click(*page, IDC_FALLING);
    Ok();
    EXPECT_EQ(Field<int>(3), 3);    // ClockMode: falling edge
    EXPECT_EQ(Field<int>(4), 1);    // TimingState: ticked with an external clock
    EXPECT_FLOAT_EQ(Rate(), 1e8f);  // an external clock: the rate is 100 MHz
}

TEST_F(SetupPageTest, Qx4300PageHasNoCalibrationAndStopsAt100MHz)
{
    Open("QX4632");
    EXPECT_EQ(FindControl(*page, IDC_ADJUST_A), nullptr);
    EXPECT_EQ(GetText(*page, IDC_FREQUENCY), "100.00");
    SetText(*page, IDC_FREQUENCY, "150");
    Notify(IDC_FREQUENCY, EN_CHANGE);
    Ok();
    EXPECT_FLOAT_EQ(Rate(), 1e8f);  // clamped to the family's 100 MHz
}

// The calibration runs on the page's own worker against the simulator's threshold model, with
// an injected clock (no real waits); its result reaches the page on the UI thread.
TEST_F(SetupPageTest, AutoAdjustResultReachesThePage)
{
    CFakeClock clock;
    CScopedClock scoped(clock);
    Open("QX5532");
    h->OpenDocument();
    const CString before = GetText(*page, IDC_THRESHOLD_A);
    page->SendMessage(WM_AUTO_ADJUST, 0, 0);
    page->SendMessage(WM_AUTO_ADJUST, 1, 0);  // refused while POD A's sweep runs
    CString after = before;
    for (int i = 0; i < 200000 && after == before; ++i) {
        vyn::ui::ProcessPendingEvents();
        std::this_thread::yield();
        after = GetText(*page, IDC_THRESHOLD_A);
    }
    EXPECT_NEAR(std::atof(after.GetString()), 1.65, 0.11);  // the middle of the 0 .. 3.3 V swing
    EXPECT_GT(clock.SleptMs(), 0u);
    EXPECT_EQ(GetText(*page, IDC_THRESHOLD_B).Find("LVCMOS"), 1);  // POD B untouched
    Ok();
    EXPECT_EQ(Field<int>(6), DacFromVolts(std::atof(after.GetString())));
}

// ---- The page's parts, on a page made directly ---------------------------------------------------

class SetupPageParts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "sheet", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 500), nullptr, 0));
        CSetupDialog::RegisterTemplates(AfxGetInstanceHandle(), SetupPageOptions{});
    }
    std::unique_ptr<CSetupDialog> MakePage(int codePage)
    {
        auto page = std::make_unique<CSetupDialog>([] { return SetupFields{}; }, [](const SetupFields&) { return 0; },
                                                   SetupPageOptions{});
        if (sweep) page->SetCalibration(sweep);
        if (!page->Create(codePage, &parent)) return nullptr;
        page->ShowWindow(SW_SHOW);
        return page;
    }
    template <typename Done>
    static void PumpUntil(Done done)
    {
        for (int i = 0; i < 200000 && !done(); ++i) {
            vyn::ui::ProcessPendingEvents();
            std::this_thread::yield();
        }
    }

    CWnd parent;
    CVltAutoVerify::SweepFn sweep;
};

// The pointer over a control shows its text in the page's language; over a control without one,
// none (the tooltip relay runs through the page's pre-translation).
TEST_F(SetupPageParts, ControlsShowTheirTipsInThePagesLanguage)
{
    struct Case {
        int codePage;
        UINT control;
        const char* tip;
    };
    const Case cases[] = {
        {1033, IDC_SYNC, "Synchronous sampling,use POD A[0] for external clk signal "},
        {1033, IDC_FILTER_2, "Select the level of digit filter"},
        {1033, IDC_THRESHOLD_B, "Select threshold of voltage,range of -4V~+4V"},
        {1033, IDC_PERIOD, ""},
        {936, IDC_FREQUENCY, "输入采样频率值，其取值范围取决于所选择的频率单位(大于100M的采样频率只能选用200M)"},
    };
    for (const Case& c : cases) {
        auto page = MakePage(c.codePage);
        ASSERT_NE(page, nullptr);
        CWnd* control = FindControl(*page, c.control);
        ASSERT_NE(control, nullptr) << c.control;
        vyn::testkit::SendMouse(*control, WM_MOUSEMOVE, CPoint(3, 3));
        EXPECT_EQ(page->ShownTip(), c.tip) << c.control;
        page->DestroyWindow();
    }
}

// The sweep runs on the page's worker; its progress reaches the splash through the platform's
// worker channel while the page stays usable, and its result reaches the page when it ends.
TEST_F(SetupPageParts, CalibrationProgressShowsInItsSplash)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> halfWay{false};
    sweep = [&](int, float* volts, const std::function<void(int)>& progress, const std::function<bool()>&) {
        progress(10);
        progress(50);
        halfWay = true;
        released.wait();
        progress(100);
        *volts = 1.23f;
        return true;
    };
    auto page = MakePage(1033);
    ASSERT_NE(page, nullptr);
    page->SendMessage(WM_AUTO_ADJUST, 1, 0);
    ASSERT_NE(page->Splash(), nullptr);
    EXPECT_EQ(GetText(*page->Splash(), IDC_SPLASH_TEXT), "Threshold of PODB is in adjusting...");
    PumpUntil([&] { return halfWay && page->Splash()->Position() == 50; });
    EXPECT_EQ(page->Splash()->Position(), 50);
    CWaitSplashDlg* splash = page->Splash();
    page->SendMessage(WM_AUTO_ADJUST, 0, 0);  // refused while POD B's sweep runs
    EXPECT_EQ(page->Splash(), splash);
    SetText(*page, IDC_FREQUENCY, "50");  // the page answers meanwhile
    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FREQUENCY, EN_CHANGE), 0);
    EXPECT_FLOAT_EQ(page->Fields().rate, 5e7f);
    release.set_value();
    PumpUntil([&] { return page->Splash() == nullptr; });
    EXPECT_EQ(page->Splash(), nullptr);
    EXPECT_EQ(GetText(*page, IDC_THRESHOLD_B), "1.23");
    EXPECT_EQ(page->Fields().dacB, DacFromVolts(1.23f));
    EXPECT_EQ(page->Fields().dacA, SetupFields{}.dacA);
}

// Closing the page stops a running sweep and waits for it at most the worker's limit: the sweep
// here would take a minute unless stopped.
TEST_F(SetupPageParts, ClosingThePageStopsARunningCalibration)
{
    std::atomic<bool> started{false};
    std::atomic<bool> sawStop{false};
    sweep = [&](int, float*, const std::function<void(int)>&, const std::function<bool()>& stopped) {
        started = true;
        for (int i = 0; i < 6000; ++i) {
            if (stopped()) {
                sawStop = true;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    };
    auto page = MakePage(1033);
    ASSERT_NE(page, nullptr);
    page->SendMessage(WM_AUTO_ADJUST, 0, 0);
    PumpUntil([&] { return started.load(); });
    ASSERT_TRUE(started);
    const auto before = std::chrono::steady_clock::now();
    page->DestroyWindow();
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_TRUE(sawStop);
    EXPECT_LT(waited, std::chrono::milliseconds(CVltAutoVerify::kEndWaitMs));
}

}  // namespace
