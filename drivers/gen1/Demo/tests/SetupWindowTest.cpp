// The set-up window opened headless through the device: it shows the settings, its lists write
// them, and Cancel puts every word back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "DemoDevice.h"
#include "platform/testkit/UiTestKit.h"

namespace {
using namespace demo;
using C = CaptureSettings;
using vyn::testkit::GetText;

TEST(DemoSetupWindow, ShowsEditsAndCancels)
{
    vyn::testkit::FakeDialogs dialogs;
    DriverEnvironment env;
    env.ticks = [] { return uint64_t(0); };
    CDemoDriver driver(env);
    CDemoDevice device(driver);
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "sheet", WS_POPUP, CRect(0, 0, 700, 400), nullptr, 0));
    CWnd* page = device.VLI_GetSetupWnd(&parent, nullptr, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(device.VLI_GetSetupWnd(&parent, nullptr, 0), page) << "made once";
    EXPECT_EQ(GetText(*page, IDC_LABEL_RATE), "采样频率");
    EXPECT_EQ(GetText(*page, IDC_RATE), "100.000");
    EXPECT_EQ(GetText(*page, IDC_POSITION_TEXT), "50 %,  65535");
    EXPECT_EQ(GetText(*page, IDC_PERIOD_TEXT), "10 ns / 655.35 us");
    // A picture of the page for review: VYN_PICTURE_DIR=<folder> under a real display.
    if (const char* folder = std::getenv("VYN_PICTURE_DIR")) {
        EXPECT_TRUE(vyn::testkit::RenderToPng(*page, (std::string(folder) + "/qxk4164-setup.png").c_str()));
    }

    vyn::testkit::SetText(*page, IDC_RATE, "30");
    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RATE, EN_KILLFOCUS), 0);
    EXPECT_EQ(GetText(*page, IDC_RATE), "33.333");
    EXPECT_EQ(device.Settings().S[C::kRate], 33333333u);

    auto* depth = static_cast<CComboBox*>(vyn::testkit::FindControl(*page, IDC_DEPTH));
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->GetCount(), 7);
    depth->SetCurSel(2);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DEPTH, CBN_SELCHANGE), 0);
    EXPECT_EQ(device.Settings().S[C::kDepth], 16383u);

    // While the window is open the status keeps the state the host passed.
    DeviceStatus status{};
    status.State = 2;
    device.VLI_GetDevStatus(&status);
    EXPECT_EQ(status.State, 2);

    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(device.Settings(), C::Defaults()) << "Cancel restores all nine words";
}

}  // namespace
