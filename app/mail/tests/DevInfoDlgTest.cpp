/*
 * Runs the analyzer details dialog once with a scripted detector that finds nothing at first and
 * fills five fields later. The modal script checks the controls while the dialog is open; the box,
 * the saved file and the text are checked after it closes.
 */
#include <gtest/gtest.h>

#include "mail/DevInfoDlg.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"

TEST(DevInfoDlg, NoAnalyzerShowsNotConnectedAndDetectFillsTheFieldsLater)
{
    vyn::testkit::TempFolder folder;
    const std::string path = folder / "VynTraceDeviceInfo.xml";
    bool online = false;
    // Captures online by reference, so the script can bring the analyzer up between two clicks.
    auto detect = [&](DeviceDetails* details) {
        if (!online) return false;
        details->fields = {"QX5532", "2.0", "1.3", "1.05", "SN0042"};
        return true;
    };
    vyn::testkit::FakeDialogs boxes;
    vyn::testkit::ModalDriver modals;
    modals.Then([&](CWnd& w) {
        EXPECT_STREQ(vyn::testkit::GetText(w, 1090), kDeviceNotConnected);
        EXPECT_FALSE(w.GetDlgItem(1087)->IsWindowEnabled());
        vyn::testkit::Click(w, IDC_DETECT_DEVICE);  // still nothing online
        online = true;
        vyn::testkit::Click(w, IDC_DETECT_DEVICE);
        EXPECT_STREQ(vyn::testkit::GetText(w, 1090), "SN0042");
        vyn::testkit::Click(w, IDOK);
        return IDCANCEL;
    });
    CDevInfoDlg dialog(path.c_str(), detect);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // One box for the one failed click: opening without an analyzer shows none, and neither does
    // the successful detection.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_STREQ(boxes.Boxes()[0].text, kNoDeviceOnlineText);
    EXPECT_STREQ(LoadDeviceDetails(path.c_str()).fields[kSerialNum], "SN0042");
    EXPECT_NE(dialog.GetInfoText(false).Find("\tSerinal:SN0042\r\n"), -1);
}
