// The display's dialogs driven through their controls: the mark dialog's modes and refusals, the
// bus dialog's channel boxes, the window properties; and the display's language files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/Paths.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Menu.h"
#include "wavepane/Dialogs.h"
#include "wavepane/WavePaneCtrl.h"
#include "wavepane/WavePaneIds.h"

using namespace vyn::testkit;
namespace dlg = wavepane::dlg;

namespace {

// Hosts one display control in a visible popup window for each test, while boxes records the
// message boxes that the dialogs raise. Members are destroyed in reverse order, so the control
// goes before the host window it is a child of.
struct DialogFixture : ::testing::Test {
    CWnd host;
    std::unique_ptr<CWavePaneCtrl> ctrl;
    FakeDialogs boxes;

    void SetUp() override
    {
        ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 300), nullptr, 0));
        ctrl = std::make_unique<CWavePaneCtrl>(&host);
        ASSERT_TRUE(ctrl->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 300), &host, 50));
        vyn::ui::ProcessPendingEvents();
        // The position mode outlives both the dialog and the control: a test that ends in sample
        // mode would otherwise hand it to the next one, which expects to type into the time field.
        // Hence the reset here and again in TearDown.
        SetMarkPositionMode(kPlaceAtTime);
    }
    void TearDown() override { SetMarkPositionMode(kPlaceAtTime); }
};

}  // namespace

TEST_F(DialogFixture, MarkDialogPlacesByTimeAndRemembersTheMode)
{
    // The steps are queued before the dialog opens, because ShowAddMarkDlg returns only once the
    // dialog has closed.
    ModalDriver modal;
    modal.Then([](CWnd& d) {
        EXPECT_EQ(GetText(d, dlg::kTimeEdit), "0s");
        EXPECT_FALSE(FindControl(d, dlg::kSampleEdit)->IsWindowEnabled());
        SetText(d, dlg::kName, "M9");
        SetText(d, dlg::kTimeEdit, "1.5us");
        Click(d, IDOK);
        return IDOK;
    });
    ctrl->ShowAddMarkDlg();
    // A new control already holds three marks, so the added one is the fourth, at index 3.
    ASSERT_EQ(ctrl->Marks().size(), 4u);
    EXPECT_EQ(ctrl->Marks()[3].name, "M9");
    EXPECT_EQ(ctrl->Marks()[3].position, 150);  // 1e8 samples/s x 1.5us

    modal.Then([](CWnd& d) {
        Click(d, dlg::kModeSample);
        SetText(d, dlg::kName, "M10");
        // Negative and beyond 32 bits, so a position narrowed to int anywhere between the edit
        // field and the mark would show up here.
        SetText(d, dlg::kSampleEdit, "-12345678901");
        Click(d, IDOK);
        return IDOK;
    });
    ctrl->ShowAddMarkDlg();
    EXPECT_EQ(ctrl->Marks()[4].position, -12345678901LL);
    EXPECT_EQ(GetMarkPositionMode(), kPlaceAtSample);
    // The third opening checks that the mode chosen in the second was kept, and its Cancel must
    // leave the count at 5.
    modal.Then([](CWnd& d) {
        EXPECT_TRUE(d.IsDlgButtonChecked(dlg::kModeSample));
        EXPECT_TRUE(FindControl(d, dlg::kSampleEdit)->IsWindowEnabled());
        Click(d, IDCANCEL);
        return IDCANCEL;
    });
    ctrl->ShowAddMarkDlg();
    EXPECT_EQ(ctrl->Marks().size(), 5u);
}

TEST_F(DialogFixture, MarkDialogRefusesAnEmptyNameAndATimeItCannotRead)
{
    ModalDriver modal;
    // One step drives all three attempts: a refused OK leaves the same dialog open, so its fields
    // can be corrected and OK clicked again.
    modal.Then([](CWnd& d) {
        SetText(d, dlg::kName, "");
        Click(d, IDOK);  // refused: stays open
        SetText(d, dlg::kName, "M5");
        // The space between number and unit is what makes this time unreadable; the same form
        // without it, 20ms, is accepted below.
        SetText(d, dlg::kTimeEdit, "5 ms");
        Click(d, IDOK);  // refused, not placed at sample 0
        SetText(d, dlg::kTimeEdit, "20ms");
        Click(d, IDOK);
        return IDOK;
    });
    ctrl->ShowAddMarkDlg();
    const std::vector<FakeDialogs::Box> shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "名称不能为空!");
    // The refusal text must contain 1.5ms as a sample of the accepted spelling; Find gives -1 when
    // it is absent.
    EXPECT_NE(shown[1].text.Find("1.5ms"), -1);
    ASSERT_EQ(ctrl->Marks().size(), 4u);
    // 20 ms at 1e8 samples/s is 0.02 x 100,000,000 = 2,000,000 samples.
    EXPECT_EQ(ctrl->Marks()[3].position, 2'000'000);
}

TEST_F(DialogFixture, BusDialogTakesOnlyTheOfferedChannelsAndNeedsOne)
{
    CBusPropertyDlg dialog(16);
    ModalDriver modal;
    modal.Then([](CWnd& d) {
        Click(d, IDOK);  // no channel: refused
        d.CheckDlgButton(dlg::kFirstChannelBox + 3, 1);
        d.CheckDlgButton(dlg::kFirstChannelBox + 20, 1);  // beyond the 16 offered
        // Unlike a mark, a bus may have an empty name: the only box recorded is the one for the
        // missing channel.
        SetText(d, dlg::kName, "");
        Click(d, IDOK);
        return IDOK;
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // Only bit 3 is expected, since the tick for channel 20 must not reach the mask.
    ChannelMask expected;
    expected.set(3);
    EXPECT_EQ(dialog.m_channels, expected);
    EXPECT_EQ(dialog.m_name, "");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "每一条总线至少要有一位！");
}

TEST_F(DialogFixture, WindowPropertiesSetColoursGridAndInverse)
{
    ModalDriver modal;
    modal.Then([](CWnd& d) {
        Click(d, dlg::kInverseYes);
        d.CheckDlgButton(dlg::kHorizontalGrid, 1);
        Click(d, IDOK);
        return IDOK;
    });
    CWavePropertyDlg dialog(ctrl.get());
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(ctrl->Colours().IsInverse());
    EXPECT_EQ(ctrl->GetGridFlags(), kGridHorizontal);
    // Inverse complements the colour: the default background 0 reads back as 0xFFFFFF.
    EXPECT_EQ(*ctrl->GetBackColor(), 0xFFFFFFu);
}

TEST_F(DialogFixture, LanguageFilesReplaceTheTextsAndChineseComesBack)
{
    const std::string folder = ::testing::TempDir() + "wavepane-lang";
    std::filesystem::create_directories(folder + "/Language/English");
    // The temporary stream closes at the end of this statement, so the index is fully written
    // before SetViewLanguage needs it. Its Page value is the number passed to SetViewLanguage.
    std::ofstream(folder + "/Language/index.xml")
        << "<?xml version=\"1.0\"?>\n<Languages><Language><Page>1252</Page><ViewPath>English\\WavePane.lang</ViewPath>"
           "</Language></Languages>\n";
    const std::string source = std::string(WAVEPANE_LANGUAGE_DIR) + "/English/WavePane.lang";
    // The folder can survive an earlier run, and without overwrite_existing copy_file would throw
    // on the file left there.
    std::filesystem::copy_file(source, folder + "/Language/English/WavePane.lang",
                               std::filesystem::copy_options::overwrite_existing);
    // The program folder has to be set before the language is chosen, so that the index written
    // above is the one found.
    vyn::SetProgramFolderForTesting(folder.c_str());
    ctrl->SetViewLanguage(1252);
    EXPECT_EQ(wavepane::LoadText(wavepane::kStrPlace), "Place");
    EXPECT_EQ(wavepane::LoadText(wavepane::kStrSavePictureTitle), "Save as Picture");
    // Strings, dialog templates and menus are loaded by different calls, so each is checked for
    // the replaced text.
    vyn::ui::DialogTemplate mark;
    ASSERT_TRUE(vyn::ui::FindDialog(wavepane::Module(), wavepane::kDlgMark, mark));
    EXPECT_EQ(mark.caption, "Mark");
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(wavepane::kMenuId, wavepane::Module()));
    CString text;
    menu.GetMenuString(wavepane::kCmdZoomFit, text, MF_BYCOMMAND);
    EXPECT_EQ(text, "Zoom to &Fit");
    // The index lists only page 1252, so the Chinese text comes from the built-in resources, not
    // from a file.
    ctrl->SetViewLanguage(936);
    EXPECT_EQ(wavepane::LoadText(wavepane::kStrPlace), "放置");
    ctrl->SetViewLanguage(1250);  // no such page: the built-in texts
    EXPECT_EQ(wavepane::LoadText(wavepane::kStrGoto), "到");
    vyn::SetProgramFolderForTesting("");
}
