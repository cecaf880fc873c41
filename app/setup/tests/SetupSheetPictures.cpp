// Pictures of the setup sheet for a look: the bus page with its pod header, the sample page with
// the driver's window, the trigger page with the simple form and with a state machine of three
// steps, and the trigger text dialog, in the built-in language and in English. Runs only when
// VYN_PICTURE_DIR names a folder (under a real display: xvfb-run, QT_QPA_PLATFORM=xcb).
#include <gtest/gtest.h>

#include <fstream>

#include "document/tests/DocumentHarness.h"
#include "drivers/sim/QX5200Model.h"
#include "platform/usb/UsbSimBus.h"
#include "setup/SetupSheet.h"
#include "setup/tests/SheetDriving.h"

using namespace vyn::testing;

namespace {

void Save(CWnd& window, const std::string& folder, const std::string& name)
{
    window.ShowWindow(SW_SHOW);
    window.UpdateWindow();
    EXPECT_TRUE(vyn::testkit::RenderToPng(window, (folder + "/" + name + ".png").c_str())) << name;
}

void Pictures(const std::string& folder, const std::string& suffix, bool english)
{
    auto sim = vynsim::CQX5200Model::Attach("QX5532");
    ASSERT_NE(sim, nullptr);
    DocumentHarness h(std::vector<DeviceEntry>{{"QX5532", "libQX5532.so"}});
    if (english) UseEnglish(h.install.Folder());
    auto doc = h.NewDocument();
    ASSERT_NE(doc, nullptr);
    h.modals.Then([&](CWnd& window) -> INT_PTR {
        auto& sheet = dynamic_cast<CSetupSheet&>(window);
        AddBus(sheet.BusPage(), "SPI_MOSI", {13});
        AddBus(sheet.BusPage(), "Counter", {1, 2, 3, 4, 5, 6, 7, 8});
        sheet.BusPage().Report().SetFocusedRow(1);
        Save(sheet, folder, "bus-page" + suffix);
        sheet.SetActivePage(kSetupSamplePage);
        Save(sheet, folder, "sample-page" + suffix);
        sheet.SetActivePage(kSetupTriggerPage);
        CTriggerRootDlg& trigger = sheet.TriggerPage();
        SelectTreeItem(trigger, 21);  // data width: the longest form
        Save(sheet, folder, "trigger-simple" + suffix);
        SelectTreeItem(trigger, 8);
        CDrawWaveDlg& editor = trigger.Editor();
        vyn::testkit::Click(*editor.StepWindow(0), IDC_STEP_INSERT);
        vyn::testkit::Click(*editor.StepWindow(1), IDC_STEP_INSERT);
        vyn::testkit::Click(*editor.StepWindow(0), IDC_STEP_ADD_ROW);
        CIfStatementDlg& second = editor.StepWindow(0)->ConditionRow(1);
        Choose(second, IDC_ROW_KIND, english ? "Counter" : "计数器");
        Choose(editor.StepWindow(0)->ConditionRow(0), IDC_ROW_NAME, "Counter");
        Choose(editor.StepWindow(0)->ConditionRow(0), IDC_ROW_OPERATOR, "Is In");
        Choose(editor.StepWindow(1)->ConditionRow(0), IDC_ROW_KIND, english ? "Signal" : "信号");
        Choose(editor.StepWindow(1)->ConditionRow(0), IDC_ROW_NAME, "SPI_MOSI");
        Choose(editor.StepWindow(1)->ConditionRow(0), IDC_ROW_OPERATOR, "Goes");
        Choose(editor.StepWindow(2)->ConditionRow(0), IDC_ROW_KIND, english ? "Timer" : "定时器");
        Save(sheet, folder, "trigger-state-machine" + suffix);
        sheet.PressButton(PSBTN_CANCEL);
        return IDCANCEL;
    });
    RunSetupSheet(*doc, kSetupBusPage, nullptr);
    doc->SetTriggerText("step0:if(bus[8192] goes high){ goto trigger;}else{ goto step0;}\n");
    h.modals.Then([&](CWnd& window) -> INT_PTR {
        Save(window, folder, "trigger-text" + suffix);
        return IDCANCEL;
    });
    RunTriggerTextDialog(*doc, nullptr);
    doc.reset();
    CSimUsbBus::Instance().DetachAll();
    vyn::ui::ClearLanguageOverrides(AfxGetInstanceHandle());
    SetProgramCodePage(936);
}

TEST(SetupSheetPictures, ChineseAndEnglish)
{
    const char* folder = std::getenv("VYN_PICTURE_DIR");
    if (!folder || !*folder) GTEST_SKIP() << "VYN_PICTURE_DIR not set";
    Pictures(folder, "-zh", false);
    Pictures(folder, "-en", true);
}

}  // namespace
