// Dialogs from templates driven through the modal hook, data exchange and its failures, property
// sheets, resources by module, message boxes from workers, and tree and report controls by id.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <limits>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include "platform/testkit/ClickReach.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/DialogRegistration.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Services.h"
#include "platform/ui/ToolkitLanguage.h"
#include "platform/ui/WindowOwner.h"
#include "platform/ui/internal/ChooserFilter.h"
#include "platform/ui/internal/WndImpl.h"

using namespace vyn::ui;
using vyn::testkit::Click;
using vyn::testkit::FakeDialogs;
using vyn::testkit::ModalDriver;
using vyn::testkit::SetText;

namespace {

constexpr UINT IDD_SETTINGS = 100;
// IDC_MODE_A and IDC_MODE_B must stay consecutive, since the radio calls below name their group as
// the range from the first id to the last. Later tests use these ids again in other templates,
// where the control kinds differ: IDC_MODE_A is a combo box in the subclassing test.
constexpr UINT IDC_COUNT = 1001, IDC_NAME = 1002, IDC_ENABLE = 1003, IDC_MODE_A = 1004, IDC_MODE_B = 1005,
               IDC_SPEED = 1006, IDC_RATIO = 1007;

// Tests that use this template call this before they make the dialog, so none of them depends on
// another test having run first. No control is given a place or a size, so the layout is left to
// the dialog.
void RegisterSettingsDialog()
{
    DialogTemplate t;
    t.caption = "设置";
    // WS_GROUP on Mode A starts the radio group that DDX_Radio counts, which makes Mode A index 0
    // and Mode B index 1. Enable is a three-state box because the dialog starts it at
    // BST_INDETERMINATE, which a plain check box does not offer to the user.
    t.controls = {
        {IDC_STATIC, ControlKind::Static, "Count"},
        {IDC_COUNT, ControlKind::Edit, ""},
        {IDC_STATIC, ControlKind::Static, "Name"},
        {IDC_NAME, ControlKind::Edit, ""},
        {IDC_ENABLE, ControlKind::ThreeState, "Enable"},
        {IDC_MODE_A, ControlKind::RadioButton, "Mode A", WS_GROUP},
        {IDC_MODE_B, ControlKind::RadioButton, "Mode B"},
        {IDC_STATIC, ControlKind::Static, "Speed"},
        {IDC_SPEED, ControlKind::ComboDropList, ""},
        {IDC_STATIC, ControlKind::Static, "Ratio"},
        {IDC_RATIO, ControlKind::Edit, ""},
        {static_cast<UINT>(IDOK), ControlKind::DefPushButton, "OK"},
        {static_cast<UINT>(IDCANCEL), ControlKind::PushButton, "Cancel"},
    };
    RegisterDialog(AfxGetInstanceHandle(), IDD_SETTINGS, t);
}

// The members start at values that blank controls would not show (the second radio, the third list
// entry, the undetermined check), so finding them in the controls proves that the exchange wrote
// them.
class SettingsDialog : public CDialog {
public:
    SettingsDialog() : CDialog(IDD_SETTINGS) {}
    int count = 3;
    CString name = "probe";
    int enable = BST_INDETERMINATE;
    int mode = 1;
    int speed = 2;
    double ratio = 0.5;
    CComboBox speedBox;

protected:
    BOOL OnInitDialog() override
    {
        // The base call comes first because its data exchange binds speedBox to the combo box;
        // AddString before that would act on an object without a window.
        CDialog::OnInitDialog();
        for (const char* s : {"slow", "normal", "fast"})
            speedBox.AddString(s);
        // The exchange in the base call already tried to select entry 2, but the list was still
        // empty then. The selection is therefore made again once the three strings are in, which
        // shows "fast".
        speedBox.SetCurSel(speed);
        return TRUE;
    }
    // The same list serves both directions: it fills the controls from the members when the dialog
    // opens and the members from the controls on OK. The first field that fails ends the pass, so
    // one attempt gives one message.
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Control(dx, IDC_SPEED, speedBox);
        DDX_Text(dx, IDC_COUNT, count);
        DDX_Text(dx, IDC_NAME, name);
        DDX_Check(dx, IDC_ENABLE, enable);
        DDX_Radio(dx, IDC_MODE_A, mode);
        DDX_CBIndex(dx, IDC_SPEED, speed);
        DDX_Text(dx, IDC_RATIO, ratio);
        // The check reads the member, so it must come after the DDX_Text that stores count. For
        // "500" the text converts without complaint, and it is this line that refuses the value.
        DDV_MinMaxInt(dx, count, 0, 100);
    }
};

TEST(Dialog, ModalDialogDrivenByTheHookExchangesData)
{
    RegisterSettingsDialog();
    FakeDialogs dialogs;
    ModalDriver driver;
    SettingsDialog dlg;
    // The handler is queued here and runs inside DoModal, after OnInitDialog, with the dialog as
    // its argument. Then must therefore come before DoModal, which does not return until the
    // dialog has ended.
    driver.Then([](CWnd& w) {
        // What OnInitDialog put into the controls.
        EXPECT_EQ(vyn::testkit::GetText(w, IDC_COUNT), "3");
        EXPECT_EQ(vyn::testkit::GetText(w, IDC_NAME), "probe");
        EXPECT_EQ(w.IsDlgButtonChecked(IDC_ENABLE), static_cast<UINT>(BST_INDETERMINATE));
        // Member mode is 1, the index within the group, so the second radio has to be the checked
        // one.
        EXPECT_EQ(w.GetCheckedRadioButton(IDC_MODE_A, IDC_MODE_B), static_cast<int>(IDC_MODE_B));
        EXPECT_EQ(vyn::testkit::GetText(w, IDC_SPEED), "fast");
        CString caption;
        w.GetWindowText(caption);
        EXPECT_EQ(caption, "设置");
        SetText(w, IDC_COUNT, "42");
        SetText(w, IDC_NAME, "SPI 总线");
        w.CheckDlgButton(IDC_ENABLE, BST_CHECKED);
        w.CheckRadioButton(IDC_MODE_A, IDC_MODE_B, IDC_MODE_A);
        static_cast<CComboBox*>(w.GetDlgItem(IDC_SPEED))->SetCurSel(0);
        SetText(w, IDC_RATIO, "1.25");
        // The click runs the dialog's own OK path at once: the exchange copies the controls into
        // the members and the dialog ends with IDOK while the handler is still running.
        Click(w, IDOK);
        return IDCANCEL;  // not used: OK ended the dialog
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.count, 42);
    EXPECT_EQ(dlg.name, "SPI 总线");
    EXPECT_EQ(dlg.enable, BST_CHECKED);
    EXPECT_EQ(dlg.mode, 0);
    EXPECT_EQ(dlg.speed, 0);
    EXPECT_DOUBLE_EQ(dlg.ratio, 1.25);
    EXPECT_EQ(dlg.m_hWnd, nullptr);  // the window is gone, the object lives on
    EXPECT_TRUE(dialogs.Boxes().empty());
    // Without this check a handler that never ran would go unnoticed as such, because the
    // expectations inside it would simply not be evaluated.
    EXPECT_TRUE(driver.AllUsed());
}

// Controls that DDX_Control took over from the template still tell the dialog what the user typed,
// chose or clicked: the notice goes through the window the widget is bound to by then.
class SubclassedControlsDialog : public CDialog {
public:
    explicit SubclassedControlsDialog(UINT templateId) : CDialog(templateId) {}
    CComboBox speedBox, modeBox;
    CButton enableBox, radio, pushButton;
    CEdit countEdit;
    CListBox nameList;
    std::vector<std::pair<UINT, UINT>> commands;  // (id, code)

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Control(dx, IDC_SPEED, speedBox);
        DDX_Control(dx, IDC_MODE_A, modeBox);
        DDX_Control(dx, IDC_ENABLE, enableBox);
        DDX_Control(dx, IDC_MODE_B, radio);
        DDX_Control(dx, IDC_RATIO, pushButton);
        DDX_Control(dx, IDC_COUNT, countEdit);
        DDX_Control(dx, IDC_NAME, nameList);
    }
    // Win32 packs the control id into the low word and the notification code into the high word.
    // The pair is recorded before the base class handles the command, so it is kept whatever the
    // base does with it.
    BOOL OnCommand(WPARAM w, LPARAM l) override
    {
        commands.emplace_back(LOWORD(static_cast<DWORD>(w)), HIWORD(static_cast<DWORD>(w)));
        return CDialog::OnCommand(w, l);
    }
};

TEST(Dialog, SubclassedControlsStillReportTheUsersInput)
{
    DialogTemplate t;
    // The settings ids are given to other kinds of control here, one per kind whose notices are
    // tested. The list box needs LBS_NOTIFY, because a list box without that style does not send
    // LBN_SELCHANGE to its parent.
    t.controls = {
        {IDC_SPEED, ControlKind::ComboEditable, ""},      {IDC_MODE_A, ControlKind::ComboDropList, ""},
        {IDC_ENABLE, ControlKind::CheckBox, "Enable"},    {IDC_MODE_B, ControlKind::RadioButton, "Mode B", WS_GROUP},
        {IDC_RATIO, ControlKind::PushButton, "Ratio"},    {IDC_COUNT, ControlKind::Edit, ""},
        {IDC_NAME, ControlKind::ListBox, "", LBS_NOTIFY}, {static_cast<UINT>(IDOK), ControlKind::DefPushButton, "OK"},
    };
    RegisterDialog(AfxGetInstanceHandle(), IDD_SETTINGS + 1, t);
    SubclassedControlsDialog dlg(IDD_SETTINGS + 1);
    ModalDriver driver;
    int chosen = -1;
    // The lists are filled in the handler because this dialog has no OnInitDialog of its own. By
    // now DDX_Control has bound the members, so dlg.modeBox and the control found by IDC_MODE_A
    // are the same combo box.
    driver.Then([&](CWnd& w) {
        vyn::testkit::SendKey(*w.GetDlgItem(IDC_SPEED), '7', true, "7");
        dlg.modeBox.AddString("slow");
        dlg.modeBox.AddString("fast");
        dlg.modeBox.SetCurSel(0);
        vyn::testkit::SendKey(*w.GetDlgItem(IDC_MODE_A), VK_DOWN);  // the user moves to "fast"
        // Read while the dialog is open, since the combo box loses its window when DoModal
        // returns. The Down key goes from entry 0 to entry 1, and that 1 is compared after the
        // dialog has closed.
        chosen = dlg.modeBox.GetCurSel();
        for (UINT id : {IDC_ENABLE, IDC_MODE_B, IDC_RATIO})
            vyn::testkit::Click(w, id);
        vyn::testkit::SendKey(*w.GetDlgItem(IDC_COUNT), '5', true, "5");
        dlg.nameList.AddString("first");
        dlg.nameList.AddString("second");
        vyn::testkit::SendKey(*w.GetDlgItem(IDC_NAME), VK_DOWN);
        return IDOK;
    });
    dlg.DoModal();
    // Looks for one (id, code) pair anywhere in the record. Order, repeats and further notices do
    // not matter, so a control may send more than the notice that is asked for.
    auto reported = [&](UINT id, UINT code) {
        return std::find(dlg.commands.begin(), dlg.commands.end(), std::make_pair(id, code)) != dlg.commands.end();
    };
    EXPECT_TRUE(reported(IDC_SPEED, CBN_EDITCHANGE));
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(reported(IDC_MODE_A, CBN_SELCHANGE));
    for (UINT id : {IDC_ENABLE, IDC_MODE_B, IDC_RATIO})
        EXPECT_TRUE(reported(id, BN_CLICKED)) << id;
    EXPECT_TRUE(reported(IDC_COUNT, EN_CHANGE));
    EXPECT_TRUE(reported(IDC_NAME, LBN_SELCHANGE));
}

// A label that a class takes over from the form and paints itself shows the class's drawing (the
// plug-ins' hint labels, yellow on black); one taken over by a class that leaves painting to the
// control still shows its text as the control draws it.
// A class that paints part of its label leaves the rest as the control's background, never what the
// memory of the off-screen picture held before.
class BlackLabel : public CStatic {
public:
    bool wholly = true;  // else its left half only

protected:
    // The base OnPaint is not called, so the control's own text is not drawn over or under the
    // fill. The half is rounded down, as in the test's own calculation: a label 7 pixels wide gets
    // 3 black columns and keeps 4 of background.
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        if (!wholly) client.right = client.Width() / 2;
        dc.FillSolidRect(&client, RGB(0, 0, 0));
    }
};

TEST(Dialog, ASubclassedLabelThatPaintsItselfIsDrawnByItsClass)
{
    DialogTemplate t;
    t.controls = {
        {IDC_COUNT, ControlKind::Static, "painted"},
        {IDC_NAME, ControlKind::Static, "native"},
        {IDC_RATIO, ControlKind::Static, "half"},
        {static_cast<UINT>(IDOK), ControlKind::DefPushButton, "OK"},
    };
    RegisterDialog(AfxGetInstanceHandle(), IDD_SETTINGS + 2, t);
    // A plain CDialog is enough, because the handler takes the labels over with SubclassDlgItem
    // instead of through a data exchange.
    CDialog dlg(IDD_SETTINGS + 2);
    BlackLabel painted, half;
    half.wholly = false;
    CStatic native;
    vyn::testkit::Image paintedImage, nativeImage, halfImage;
    ModalDriver driver;
    driver.Then([&](CWnd& w) {
        EXPECT_TRUE(painted.SubclassDlgItem(IDC_COUNT, &w));
        EXPECT_TRUE(native.SubclassDlgItem(IDC_NAME, &w));
        EXPECT_TRUE(half.SubclassDlgItem(IDC_RATIO, &w));
        // The pictures are taken inside the handler, while the labels still have windows, and are
        // kept in variables outside it so that they can be examined after the dialog is gone.
        paintedImage = vyn::testkit::Render(painted);
        nativeImage = vyn::testkit::Render(native);
        halfImage = vyn::testkit::Render(half);
        return IDOK;
    });
    dlg.DoModal();
    // An empty picture would pass the next check, as zero black pixels equal zero pixels in all,
    // so it has to be ruled out first.
    ASSERT_GT(paintedImage.pixels.size(), 0u);
    EXPECT_EQ(std::count(paintedImage.pixels.begin(), paintedImage.pixels.end(), RGB(0, 0, 0)),
              std::ptrdiff_t(paintedImage.pixels.size()));
    // The text of the native label gives some black pixels, and the upper bound of half the
    // picture tells text on a background from a label that was filled black.
    const auto black = std::count(nativeImage.pixels.begin(), nativeImage.pixels.end(), RGB(0, 0, 0));
    EXPECT_GT(black, 0) << "the native label's text";
    EXPECT_LT(black, std::ptrdiff_t(nativeImage.pixels.size()) / 2) << "on the dialog's background";
    // More than 3 pixels of width leaves at least two columns on each side of the middle, so
    // neither of the two area checks below is run on an empty rectangle.
    ASSERT_GT(halfImage.width, 3);
    const COLORREF background = nativeImage.At(nativeImage.width - 1, 0);  // right of the native text
    const int middle = halfImage.width / 2;
    EXPECT_EQ(halfImage.Count(RGB(0, 0, 0), CRect(0, 0, middle, halfImage.height)), middle * halfImage.height);
    // The unpainted half must match the background colour taken from the native label pixel for
    // pixel. Anything left over from the off-screen picture would lower the count.
    EXPECT_EQ(halfImage.Count(background, CRect(middle, 0, halfImage.width, halfImage.height)),
              (halfImage.width - middle) * halfImage.height);
}

TEST(Dialog, BadNumberKeepsTheDialogOpenWithTheLibrarysMessage)
{
    RegisterSettingsDialog();
    FakeDialogs dialogs;
    ModalDriver driver;
    SettingsDialog dlg;
    struct Case {
        const char* count;
        const char* ratio;
        const char* message;
    };
    // The first two cases fail while count is converted, the third passes count and fails on
    // ratio, and the fourth converts in full and fails in the range check. An empty field counts
    // as a bad number, not as zero.
    const Case cases[] = {
        {"12x", "1", "Please enter an integer."},
        {"", "1", "Please enter an integer."},
        {"5", "1,5", "Please enter a number."},  // no locale decimal comma
        {"500", "1", "Please enter an integer between 0 and 100."},
    };
    driver.Then([&](CWnd& w) {
        // The hook passes the dialog object itself as a CWnd, which is what makes this downcast
        // valid.
        auto& d = static_cast<SettingsDialog&>(w);
        for (const Case& c : cases) {
            SetText(w, IDC_COUNT, c.count);
            SetText(w, IDC_RATIO, c.ratio);
            Click(w, IDOK);
            EXPECT_TRUE(d.IsModalLoopRunning()) << c.count << " " << c.ratio;
            const auto boxes = dialogs.Boxes();
            if (boxes.empty()) {
                // The ASSERT macros of gtest use a plain return and cannot stand in a lambda that
                // returns a value, so a missing box is recorded as a failure and the loop goes on
                // without reading back() of an empty list.
                ADD_FAILURE() << "no message for " << c.count;
                continue;
            }
            EXPECT_EQ(boxes.back().text, c.message);
        }
        // Blanks around the number and a plus sign are accepted, and the ratio may have an
        // exponent: " +7 " gives 7 and "2e-3" gives 0.002. This also shows that the dialog can
        // still be confirmed after four refusals.
        SetText(w, IDC_COUNT, " +7 ");
        SetText(w, IDC_RATIO, "2e-3");
        Click(w, IDOK);
        EXPECT_FALSE(d.IsModalLoopRunning());
        return IDCANCEL;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // One box for each bad case and none for the good input that followed.
    EXPECT_EQ(dialogs.Boxes().size(), std::size(cases));
    EXPECT_EQ(dlg.count, 7);
    EXPECT_DOUBLE_EQ(dlg.ratio, 0.002);
}

// The number 101 is also IDD_SETTINGS + 1, and 102 further down is IDD_SETTINGS + 2. The tests
// that share such a number register their own template just before they make the dialog, and that
// registration has to be the one in force.
constexpr UINT IDD_NUMBERS = 101;
constexpr UINT IDC_COUNT_U = 1011, IDC_TOTAL = 1012, IDC_GAIN = 1013, IDC_BUS = 1014, IDC_LEVEL = 1015;

// One field per numeric member type, an editable combo and a slider.
class NumbersDialog : public CDialog {
public:
    NumbersDialog() : CDialog(IDD_NUMBERS) {}
    // The total is too large for 32 bits, so it would be cut if it passed through an int on its
    // way. The gain of 0.25 is exact in binary, so its text is "0.25" without rounding digits.
    UINT countU = 7;
    LONGLONG total = 5000000000LL;
    float gain = 0.25F;
    CString bus = "I2C";
    int level = 30;

    static void Register()
    {
        DialogTemplate t;
        t.caption = "Numbers";
        t.controls = {
            {IDC_COUNT_U, ControlKind::Edit, ""}, {IDC_TOTAL, ControlKind::Edit, ""},
            {IDC_GAIN, ControlKind::Edit, ""},    {IDC_BUS, ControlKind::ComboEditable, ""},
            {IDC_LEVEL, ControlKind::Slider, ""}, {static_cast<UINT>(IDOK), ControlKind::DefPushButton, "OK"},
        };
        RegisterDialog(AfxGetInstanceHandle(), IDD_NUMBERS, t);
    }

protected:
    // The order is the reverse of SettingsDialog: the list and the slider range are set before the
    // base call, because the exchange in that call selects "I2C" and sets position 30, and both
    // need their choices or range in place. The controls are found by id, since no member is bound
    // to them.
    BOOL OnInitDialog() override
    {
        auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_BUS));
        auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(IDC_LEVEL));
        if (combo && slider) {
            for (const char* s : {"SPI", "I2C", "UART"})
                combo->AddString(s);
            slider->SetRange(0, 100);
        }
        return CDialog::OnInitDialog();
    }
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, IDC_COUNT_U, countU);
        DDX_Text(dx, IDC_TOTAL, total);
        DDX_Text(dx, IDC_GAIN, gain);
        DDX_CBString(dx, IDC_BUS, bus);
        DDX_Slider(dx, IDC_LEVEL, level);
    }
};

TEST(Dialog, EveryNumberTypeRefusesWhatItCannotHoldAndTheRestRoundTrip)
{
    NumbersDialog::Register();
    FakeDialogs dialogs;
    ModalDriver driver;
    NumbersDialog dlg;
    struct Case {
        UINT id;
        const char* text;
        const char* message;
    };
    // The large values lie just outside their types. 4294967296 is one more than a 32-bit UINT
    // holds, 9223372036854775808 is one more than a signed 64-bit number holds, and 1e39 is above
    // the largest float, about 3.4e38.
    const Case cases[] = {
        {IDC_COUNT_U, "-1", "Please enter a positive integer."},
        {IDC_COUNT_U, "4294967296", "Please enter a positive integer."},
        {IDC_TOTAL, "9223372036854775808", "Please enter an integer."},
        {IDC_TOTAL, "1.5", "Please enter an integer."},
        {IDC_GAIN, "abc", "Please enter a number."},
        {IDC_GAIN, "1e39", "Please enter a number."},  // beyond what a float holds
        {IDC_GAIN, "nan", "Please enter a number."},
    };
    driver.Then([&](CWnd& w) {
        EXPECT_EQ(vyn::testkit::GetText(w, IDC_COUNT_U), "7");
        EXPECT_EQ(vyn::testkit::GetText(w, IDC_TOTAL), "5000000000");
        EXPECT_EQ(vyn::testkit::GetText(w, IDC_GAIN), "0.25");
        auto* combo = dynamic_cast<CComboBox*>(w.GetDlgItem(IDC_BUS));
        auto* slider = dynamic_cast<CSliderCtrl*>(w.GetDlgItem(IDC_LEVEL));
        if (!combo || !slider) {
            ADD_FAILURE() << "controls of the wrong kind";
            return IDCANCEL;
        }
        // The row is compared with the one that the combo box finds for the text, not with a fixed
        // number, so the check does not depend on the order in which the list keeps its entries.
        // Starting at -1 searches from the top.
        EXPECT_EQ(combo->GetCurSel(), combo->FindStringExact(-1, "I2C"));
        EXPECT_EQ(slider->GetPos(), 30);
        auto& d = static_cast<NumbersDialog&>(w);
        for (const Case& c : cases) {
            // All three fields are set to a good value before one of them is spoiled. Otherwise
            // the bad text of the case before would still be there and could cause the message in
            // place of the field under test.
            SetText(w, IDC_COUNT_U, "1");
            SetText(w, IDC_TOTAL, "1");
            SetText(w, IDC_GAIN, "1");
            SetText(w, c.id, c.text);
            Click(w, IDOK);
            EXPECT_TRUE(d.IsModalLoopRunning()) << c.text;
            const auto boxes = dialogs.Boxes();
            if (boxes.empty()) {
                ADD_FAILURE() << "no message for " << c.text;
                continue;
            }
            EXPECT_EQ(boxes.back().text, c.message) << c.text;
        }
        // These values sit at or near the limits of their types on the accepted side: the largest
        // UINT, the smallest LONGLONG and a float close to the lowest one.
        SetText(w, IDC_COUNT_U, "4294967295");
        SetText(w, IDC_TOTAL, "-9223372036854775808");
        SetText(w, IDC_GAIN, "-3.4e38");
        // "CAN" is not among the list entries, so the member can get it just from the edit part of
        // the combo box. DDX_CBString must save the text and not a row.
        combo->SetWindowText("CAN");
        slider->SetPos(64);
        Click(w, IDOK);
        EXPECT_FALSE(d.IsModalLoopRunning());
        return IDCANCEL;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dialogs.Boxes().size(), std::size(cases));
    EXPECT_EQ(dlg.countU, 4294967295U);
    EXPECT_EQ(dlg.total, std::numeric_limits<LONGLONG>::min());
    EXPECT_FLOAT_EQ(dlg.gain, -3.4e38F);
    EXPECT_EQ(dlg.bus, "CAN");
    EXPECT_EQ(dlg.level, 64);
}

TEST(Dialog, ControlsWithoutGeometryAreLaidOutApartAndInside)
{
    RegisterSettingsDialog();
    SettingsDialog dlg;
    // Create gives a modeless dialog with its controls made and placed, so the layout can be
    // measured without a modal loop and without showing the window.
    ASSERT_TRUE(dlg.Create(IDD_SETTINGS));
    CRect client;
    dlg.GetClientRect(&client);
    std::vector<CRect> placed;
    // The labels are left out because they share IDC_STATIC, and a lookup by id cannot tell one of
    // them from another.
    for (UINT id : {IDC_COUNT, IDC_NAME, IDC_ENABLE, IDC_MODE_A, IDC_MODE_B, IDC_SPEED, IDC_RATIO,
                    static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL)}) {
        CWnd* control = dlg.GetDlgItem(static_cast<int>(id));
        ASSERT_NE(control, nullptr) << id;
        CRect r;
        control->GetWindowRect(&r);
        // GetWindowRect answers in screen coordinates, while the client rectangle starts at 0,0,
        // so the two can be compared after this conversion.
        dlg.ScreenToClient(&r);
        EXPECT_FALSE(r.IsRectEmpty()) << id;
        CRect inside;
        // A rectangle lies wholly inside another exactly when their intersection is the rectangle
        // itself.
        inside.IntersectRect(r, client);
        EXPECT_EQ(inside, r) << id;
        // Comparing each control with those placed before it covers every pair once. IntersectRect
        // returns zero when two rectangles share no area, so controls that merely touch still
        // pass.
        for (const CRect& other : placed) {
            CRect overlap;
            EXPECT_FALSE(overlap.IntersectRect(r, other)) << id;
        }
        placed.push_back(r);
    }
    dlg.DestroyWindow();
}

// Radio groups as templates give them: a group runs from a control with WS_GROUP to the next
// control with WS_GROUP, whatever lies between (a label, a list, an edit field, a check box).
constexpr UINT IDD_RADIOS = 102;
constexpr UINT IDC_PLACE = 1021, IDC_MARKS = 1022, IDC_NEW = 1023, IDC_NEW_NAME = 1024, IDC_LAST = 1025,
               IDC_FAST = 1026, IDC_SLOW = 1027, IDC_BOTH = 1028, IDC_ALONE = 1029;
constexpr UINT kRadioIds[] = {IDC_PLACE, IDC_NEW, IDC_LAST, IDC_FAST, IDC_SLOW, IDC_ALONE};
// The expected grouping is written out by hand and not asked of the dialog, so the checks do not
// rest on the library's own idea of a group. It has to be kept in step with the WS_GROUP flags in
// RadioDialog's template.
const std::vector<std::vector<UINT>> kRadioGroups = {{IDC_PLACE, IDC_NEW, IDC_LAST}, {IDC_FAST, IDC_SLOW}, {IDC_ALONE}};

class RadioDialog : public CDialog {
public:
    // The base constructor receives the id before the body has registered the template, which
    // works because the template is needed at Create and not at construction.
    RadioDialog() : CDialog(IDD_RADIOS)
    {
        DialogTemplate t;
        t.controls = {
            {IDC_PLACE, ControlKind::RadioButton, "Place", WS_GROUP | WS_TABSTOP},
            {IDC_STATIC, ControlKind::Static, "Mark"},
            {IDC_MARKS, ControlKind::ListBox, ""},
            {IDC_NEW, ControlKind::RadioButton, "New"},
            {IDC_NEW_NAME, ControlKind::Edit, ""},
            {IDC_LAST, ControlKind::RadioButton, "Last"},
            {IDC_FAST, ControlKind::RadioButton, "Fast", WS_GROUP | WS_TABSTOP},
            {IDC_SLOW, ControlKind::RadioButton, "Slow"},
            {IDC_BOTH, ControlKind::CheckBox, "Both", WS_GROUP | WS_TABSTOP},  // ends the group, though no radio
            {IDC_ALONE, ControlKind::RadioButton, "Alone"},
            {static_cast<UINT>(IDOK), ControlKind::DefPushButton, "OK", WS_GROUP | WS_TABSTOP},
        };
        RegisterDialog(AfxGetInstanceHandle(), IDD_RADIOS, t);
    }
    int place = 1;
    int speed = 0;
    std::vector<UINT> clicked;  // BN_CLICKED of the radios, in order

    // The radios checked now, in template order.
    std::vector<UINT> Checked() const { return CheckedOf(kRadioIds); }
    // The radios checked now of the group that holds `radio`.
    std::vector<UINT> CheckedInGroupOf(UINT radio) const
    {
        for (const std::vector<UINT>& group : kRadioGroups)
            if (std::find(group.begin(), group.end(), radio) != group.end()) return CheckedOf(group);
        return {};
    }

protected:
    // A template, since it is called with both the plain array kRadioIds and a vector from
    // kRadioGroups. The result follows the order of the ids passed in, which the comparisons in
    // the tests rely on.
    template <class Ids>
    std::vector<UINT> CheckedOf(const Ids& ids) const
    {
        std::vector<UINT> checked;
        for (UINT id : ids)
            if (IsDlgButtonChecked(static_cast<int>(id))) checked.push_back(id);
        return checked;
    }
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Radio(dx, IDC_PLACE, place);  // counts Place, New, Last: no other control
        DDX_Radio(dx, IDC_FAST, speed);
    }
    BOOL OnCommand(WPARAM w, LPARAM l) override
    {
        if (HIWORD(static_cast<DWORD>(w)) == BN_CLICKED) clicked.push_back(LOWORD(static_cast<DWORD>(w)));
        return CDialog::OnCommand(w, l);
    }
};

TEST(DialogRadios, AClickLeavesOneRadioOfItsGroupCheckedAndDataExchangeCountsTheGroupsRadios)
{
    RadioDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_RADIOS));
    EXPECT_EQ(dlg.Checked(), (std::vector<UINT>{IDC_NEW, IDC_FAST}));  // from place 1, speed 0
    struct Case {
        UINT click;
        std::vector<UINT> checked;
    };
    // The clicks build on each other in one dialog, so each expected set starts from the one
    // before. After Slow, Last stays checked because it is in another group; once Alone is clicked
    // it stays checked to the end, as no other radio shares its group.
    for (const Case& c :
         {Case{IDC_PLACE, {IDC_PLACE, IDC_FAST}}, Case{IDC_LAST, {IDC_LAST, IDC_FAST}},
          Case{IDC_SLOW, {IDC_LAST, IDC_SLOW}}, Case{IDC_NEW, {IDC_NEW, IDC_SLOW}},
          Case{IDC_ALONE, {IDC_NEW, IDC_SLOW, IDC_ALONE}}, Case{IDC_PLACE, {IDC_PLACE, IDC_SLOW, IDC_ALONE}},
          Case{IDC_FAST, {IDC_PLACE, IDC_FAST, IDC_ALONE}}}) {
        Click(dlg, c.click);
        EXPECT_EQ(dlg.Checked(), c.checked) << "after a click on " << c.click;
    }
    Click(dlg, IDC_LAST);
    // Saving reads positions within the group: Last is the third radio of its group and gives 2,
    // and Fast, clicked last in its group, gives 0.
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.place, 2);
    EXPECT_EQ(dlg.speed, 0);
    dlg.place = 1;
    dlg.speed = 1;
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    // Alone is still checked, because the data exchange covers the other two groups and leaves
    // this radio as it was.
    EXPECT_EQ(dlg.Checked(), (std::vector<UINT>{IDC_NEW, IDC_SLOW, IDC_ALONE}));
    dlg.CheckRadioButton(IDC_PLACE, IDC_LAST, IDC_LAST);  // by id: the list and the field between take no check
    EXPECT_EQ(dlg.GetCheckedRadioButton(IDC_PLACE, IDC_LAST), static_cast<int>(IDC_LAST));
    EXPECT_EQ(dlg.Checked(), (std::vector<UINT>{IDC_LAST, IDC_SLOW, IDC_ALONE}));
    dlg.DestroyWindow();
}

// The arrow keys move the focus to the next (down, right) or the previous (up, left) radio of the
// group that can take it, round from the last to the first, and check it as a click does; they never
// leave the group (a radio alone in its group keeps the focus and is checked).
TEST(DialogRadios, ArrowKeysMoveAndCheckWithinTheGroup)
{
    RadioDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_RADIOS));
    // The focus checks need a visible dialog, since a widget that is not shown does not receive
    // the keyboard focus.
    dlg.ShowWindow(SW_SHOW);
    struct Case {
        UINT from;
        UINT key;
        UINT to;
        bool newDisabled = false;
    };
    // Focus is set afresh for each row, but the checks carry over from row to row. In the last two
    // rows New is disabled, so Down from Place passes over it to Last, and Up from Last goes
    // straight to Place.
    for (const Case& c :
         {Case{IDC_PLACE, VK_DOWN, IDC_NEW}, Case{IDC_NEW, VK_RIGHT, IDC_LAST}, Case{IDC_LAST, VK_DOWN, IDC_PLACE},
          Case{IDC_PLACE, VK_UP, IDC_LAST}, Case{IDC_LAST, VK_LEFT, IDC_NEW}, Case{IDC_FAST, VK_DOWN, IDC_SLOW},
          Case{IDC_SLOW, VK_RIGHT, IDC_FAST}, Case{IDC_FAST, VK_UP, IDC_SLOW}, Case{IDC_ALONE, VK_DOWN, IDC_ALONE},
          Case{IDC_PLACE, VK_DOWN, IDC_LAST, true}, Case{IDC_LAST, VK_UP, IDC_PLACE, true}}) {
        SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.key));
        dlg.GetDlgItem(static_cast<int>(IDC_NEW))->EnableWindow(!c.newDisabled);
        dlg.GetDlgItem(static_cast<int>(c.from))->SetFocus();
        // Cleared after SetFocus, so that the record holds what the key caused and nothing that
        // moving the focus may have reported.
        dlg.clicked.clear();
        // A radio that is already checked reports no new click when the key reaches it. The first
        // row shows this: the dialog opens with place at 1, so New is checked before Down moves to
        // it, and the expected record is empty.
        const bool checkedBefore = dlg.IsDlgButtonChecked(static_cast<int>(c.to)) != 0;
        vyn::testkit::SendKey(*dlg.GetDlgItem(static_cast<int>(c.from)), c.key);
        ASSERT_NE(CWnd::GetFocus(), nullptr);
        EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), static_cast<int>(c.to));
        EXPECT_EQ(dlg.CheckedInGroupOf(c.to), std::vector<UINT>{c.to});
        EXPECT_EQ(dlg.clicked, checkedBefore ? std::vector<UINT>{} : std::vector<UINT>{c.to});  // heard as a click
    }
    dlg.DestroyWindow();
}

// A static's '&' marks its mnemonic and is not drawn; "&&" draws one ampersand; SS_NOPREFIX
// draws the text as given. The window text keeps the markers either way.
TEST(Dialog, StaticTextsDrawWithoutTheirMnemonicMarkers)
{
    constexpr UINT IDD_LABELS = 120;
    struct Case {
        const char* given;
        DWORD style;
        const char* drawn;
    };
    const Case cases[] = {
        {"Frequency(&F)", 0, "Frequency(F)"}, {"频率(&F)", 0, "频率(F)"}, {"R&&D", 0, "R&D"}, {"Tail&", 0, "Tail"},
        {"A&B", SS_NOPREFIX, "A&B"},
    };
    DialogTemplate t;
    // The ids run on from 1200 in the order of the cases. The checking loop starts at 1200 again
    // and counts the same way, so both loops must go through the array in the same order.
    UINT id = 1200;
    for (const Case& c : cases)
        t.controls.push_back({id++, ControlKind::Static, c.given, c.style});
    RegisterDialog(AfxGetInstanceHandle(), IDD_LABELS, t);
    CDialog dlg(IDD_LABELS);
    ASSERT_TRUE(dlg.Create(IDD_LABELS));
    // Reads the text from the Qt label behind the control, which is what appears on screen,
    // whereas GetText below reads the window text. A control that is not a label gives a readable
    // word in the failure, not a null pointer access.
    auto drawn = [&](UINT control) {
        auto* label = qobject_cast<QLabel*>(vyn::ui::WidgetOf(dlg.GetDlgItem(int(control))));
        return label ? label->text().toStdString() : std::string("(no label)");
    };
    id = 1200;
    for (const Case& c : cases) {
        EXPECT_EQ(drawn(id), c.drawn) << c.given;
        EXPECT_EQ(vyn::testkit::GetText(dlg, id), c.given);
        ++id;
    }
    dlg.SetDlgItemText(1200, "周期(&C)");  // a text set later is drawn the same way
    EXPECT_EQ(drawn(1200), "周期(C)");
    dlg.DestroyWindow();
}

TEST(Dialog, ModelessDialogStaysUntilItsDataIsGoodAndOkOnlyHidesIt)
{
    RegisterSettingsDialog();
    FakeDialogs dialogs;
    SettingsDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_SETTINGS));
    dlg.ShowWindow(SW_SHOW);
    EXPECT_FALSE(dlg.IsModalLoopRunning());  // Create returned: nothing waits for the dialog
    EXPECT_EQ(vyn::testkit::GetText(dlg, IDC_COUNT), "3");

    SetText(dlg, IDC_COUNT, "many");
    Click(dlg, IDOK);
    EXPECT_TRUE(dlg.IsWindowVisible());
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].text, "Please enter an integer.");

    SetText(dlg, IDC_COUNT, "9");
    Click(dlg, IDOK);
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_TRUE(::IsWindow(dlg.m_hWnd));  // hidden, not destroyed: the program may show it again
    EXPECT_EQ(dlg.count, 9);

    dlg.ShowWindow(SW_SHOW);
    // Escape is sent to an edit field, not to the dialog, so the key has to find its way from the
    // focused child to the dialog's cancel path. As with OK, the modeless dialog is hidden and its
    // window remains.
    vyn::testkit::SendKey(*dlg.GetDlgItem(IDC_NAME), VK_ESCAPE);
    EXPECT_FALSE(dlg.IsWindowVisible());
    dlg.DestroyWindow();
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

class OwnerWnd : public CWnd {
public:
    int keys = 0;
    // FALSE lets the message go on to its normal handling, so this window counts the key presses
    // that pass through it without consuming them.
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_KEYDOWN) ++keys;
        return FALSE;
    }
};

TEST(Dialog, KeysOfAModalDialogStayWithIt)
{
    RegisterSettingsDialog();
    OwnerWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0));
    ModalDriver driver;
    SettingsDialog dlg;
    // SettingsDialog's constructor takes no parent, so the owner is set through the member, and
    // this has to happen before DoModal makes the window.
    dlg.m_pParentWnd = &owner;
    driver.Then([](CWnd&) { return IDCANCEL; });
    dlg.DoModal();
    EXPECT_EQ(owner.keys, 0);  // pre-translation stopped at the dialog, its top-level window
}

TEST(Dialog, HookReturnEndsADialogTheHookLeftOpenAndEscapeCancels)
{
    RegisterSettingsDialog();
    ModalDriver driver;
    SettingsDialog dlg;
    // The handler closes nothing itself, so the driver ends the dialog with the value returned.
    // The number 77 is not the id of a button in the template, so it can have come from nowhere
    // else.
    driver.Then([](CWnd&) { return 77; });
    EXPECT_EQ(dlg.DoModal(), 77);
    driver.Then([](CWnd& w) {
        // Escape has already ended the dialog with IDCANCEL when the handler returns 5, and the
        // first result stands. The same dialog object is run three times in this test, as each
        // DoModal makes a new window.
        vyn::testkit::SendKey(*w.GetDlgItem(IDC_NAME), VK_ESCAPE);
        return 5;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);  // no handler left: cancelled and counted
    EXPECT_EQ(driver.Unexpected(), 1);
}

// Windows opened without a parent while a modal dialog runs belong to it, as a plug-in's settings
// window opened from the modal plug-in manager does: a modeless one shown over its owner and a
// modal one both take the mouse while the dialog under them does not, and the dialog takes it
// again once they are gone. The modal loop here is the real one, not the hook.
TEST(DialogOwner, WindowsOpenedFromAModalDialogBelongToItAndHoldIt)
{
    EnsureApplication();  // the UI thread's queue takes the steps below
    RegisterSettingsDialog();
    const CPoint blank(4, 4);
    SettingsDialog manager;
    SettingsDialog settings;
    SettingsDialog modal;
    CWnd* settingsOwner = nullptr;
    CWnd* modalOwner = nullptr;
    std::vector<std::pair<const char*, bool>> reached;
    auto click = [&](const char* what, CWnd& window) {
        reached.emplace_back(what, vyn::testkit::ClickReaches(window, blank));
    };
    // Posted before DoModal, because that call blocks. The steps then run from the manager's own
    // message loop, when its window is up.
    PostToUiThread([&] {
        click("manager alone", manager);
        if (!settings.Create(IDD_SETTINGS, SafeOwner())) {
            ADD_FAILURE() << "no settings window";
            // Ending the manager here is what lets the outer DoModal return; without it a failed
            // Create would leave the test waiting in the loop.
            return manager.EndDialog(IDCANCEL);
        }
        settingsOwner = settings.GetOwner();
        ShowOverOwner(settings);
        click("manager under its settings", manager);
        click("settings", settings);
        settings.ShowWindow(SW_HIDE);
        click("manager, settings hidden", manager);
        // This step has to be posted before modal.DoModal, which blocks this one. It runs in the
        // inner loop, examines both windows while the second dialog is open, and ends that dialog
        // so that the outer step can go on.
        PostToUiThread([&] {
            modalOwner = modal.GetOwner();
            click("manager under a modal", manager);
            click("modal", modal);
            modal.EndDialog(IDOK);
        });
        modal.DoModal();
        manager.EndDialog(IDOK);
    });
    // Owners and click results were collected in variables while the windows existed. They are
    // checked from here on, when the loops have ended.
    EXPECT_EQ(manager.DoModal(), IDOK);
    EXPECT_EQ(settingsOwner, &manager);
    EXPECT_EQ(modalOwner, &manager);
    EXPECT_EQ(reached, (std::vector<std::pair<const char*, bool>>{{"manager alone", true},
                                                                  {"manager under its settings", false},
                                                                  {"settings", true},
                                                                  {"manager, settings hidden", true},
                                                                  {"manager under a modal", false},
                                                                  {"modal", true}}));
    EXPECT_EQ(settings.m_hWnd, nullptr);  // it went with the window it belonged to
}

TEST(Resources, SameIdInTwoModulesAndLanguageFilesNeverClash)
{
    // Made-up handles that differ from each other are enough, since the resource tables are asked
    // by handle and id and no library is loaded. The same ids are then registered under both.
    auto* moduleA = reinterpret_cast<HINSTANCE>(0x1000);
    auto* moduleB = reinterpret_cast<HINSTANCE>(0x2000);
    DialogTemplate a, b;
    a.caption = "A";
    a.controls = {{7, ControlKind::Static, "alpha"}};
    b.caption = "B";
    RegisterDialog(moduleA, 4000, a);
    RegisterDialog(moduleB, 4000, b);
    RegisterString(moduleA, 61, "甲", kLangChinese);
    RegisterString(moduleA, 61, "first", kLangEnglish);
    // Registered without a language. It is asked for further down while Chinese is the resource
    // language and must still be found.
    RegisterString(moduleB, 61, "second");
    DialogTemplate found;
    ASSERT_TRUE(FindDialog(moduleA, 4000, found));
    EXPECT_EQ(found.caption, "A");
    ASSERT_TRUE(FindDialog(moduleB, 4000, found));
    EXPECT_EQ(found.caption, "B");
    const DWORD red = 0xFF0000, blue = 0x0000FF;
    RegisterBitmap(moduleA, 4000, 1, 1, &red);
    RegisterBitmap(moduleB, 4000, 1, 1, &blue);
    MenuTemplate menuA, menuB;
    menuA.items = {{1, "Alpha"}};
    menuB.items = {{2, "Beta"}};
    RegisterMenu(moduleA, 4000, menuA);
    RegisterMenu(moduleB, 4000, menuB);
    for (const auto& [module, pixel, item] : {std::tuple{moduleA, red, "Alpha"}, std::tuple{moduleB, blue, "Beta"}}) {
        int width = 0, height = 0;
        std::vector<DWORD> pixels;
        ASSERT_TRUE(FindBitmap(module, 4000, width, height, pixels));
        ASSERT_EQ(pixels.size(), 1u);
        EXPECT_EQ(pixels[0], pixel);
        MenuTemplate menu;
        ASSERT_TRUE(FindMenu(module, 4000, menu));
        ASSERT_EQ(menu.items.size(), 1u);
        EXPECT_EQ(menu.items[0].text, item);
    }

    CString s;
    SetResourceLanguage(kLangEnglish);
    {
        // LoadString takes no module, so the scope object names the one to search for as long as
        // it lives. The braces end the scope before the next module or language is tried.
        CResourceScope scope(moduleA);
        ASSERT_TRUE(s.LoadString(61));
        EXPECT_EQ(s, "first");
    }
    SetResourceLanguage(kLangChinese);
    {
        CResourceScope scope(moduleA);
        ASSERT_TRUE(s.LoadString(61));
        EXPECT_EQ(s, "甲");
    }
    {
        CResourceScope scope(moduleB);
        ASSERT_TRUE(s.LoadString(61));
        EXPECT_EQ(s, "second");
    }

    const std::string path = testing::TempDir() + "/lang.txt";
    {
        // The block closes the file, which writes its buffer out before LoadLanguageFile reads it.
        std::ofstream f(path);
        // Strings and controls are keyed by their ids, and a dialog's title by the word caption.
        // The doubled backslash puts a backslash and a t into the file, and the loader turns the
        // two into a tab.
        f << "# English texts\n[strings]\n61=one\\ttab\n[dialog 4000]\ncaption=Alpha dialog\n7=Alpha text\n";
    }
    CString error;
    ASSERT_TRUE(LoadLanguageFile(moduleA, path.c_str(), &error)) << error.GetString();
    ASSERT_TRUE(LoadStringFrom(moduleA, 61, s));
    EXPECT_EQ(s, "one\ttab");
    ASSERT_TRUE(FindDialog(moduleA, 4000, found));
    EXPECT_EQ(found.caption, "Alpha dialog");
    EXPECT_EQ(found.controls[0].text, "Alpha text");
    ASSERT_TRUE(LoadStringFrom(moduleB, 61, s));
    EXPECT_EQ(s, "second");  // the other library keeps its text
    // Dropping the overrides returns the module to its registered texts, so the menu part below
    // starts without anything left from the first file.
    ClearLanguageOverrides(moduleA);

    // Menus of a module take their texts from its language file too.
    MenuTemplate menu;
    menu.items = {{0, "文件", MF_POPUP, {{32771, "打开"}, {32772, "保存"}}}};
    RegisterMenu(moduleA, 128, menu);
    // The unnamed stream is destroyed at the end of this statement, so the file is complete before
    // the next line loads it. It names one of the two menu items; the other must keep its
    // registered text.
    std::ofstream(path) << "[menu 128]\n32771=&Open\n";
    ASSERT_TRUE(LoadLanguageFile(moduleA, path.c_str(), &error));
    CMenu loaded;
    ASSERT_TRUE(loaded.LoadMenu(128, moduleA));
    loaded.GetMenuString(32771, s, MF_BYCOMMAND);
    EXPECT_EQ(s, "&Open");
    loaded.GetMenuString(32772, s, MF_BYCOMMAND);
    EXPECT_EQ(s, "保存");
    ClearLanguageOverrides(moduleA);

    // In turn: an entry before any section, a dialog section whose id is not a number, a string
    // key that is not a number, and a kind of section that is not known. Each must be refused with
    // an error text.
    for (const char* bad : {"61=no section\n", "[dialog x]\n", "[strings]\nabc=1\n", "[widget 3]\n"}) {
        std::ofstream(path) << bad;
        EXPECT_FALSE(LoadLanguageFile(moduleA, path.c_str(), &error)) << bad;
        EXPECT_FALSE(error.IsEmpty());
    }
    std::remove(path.c_str());
}

TEST(Resources, ADialogRegisteredOnceKeepsItsFirstTemplate)
{
    auto* module = reinterpret_cast<HINSTANCE>(0x3000);
    // The second call has the same module and id and must change nothing, not even the size or the
    // empty control list. The third shows that the rule applies per id, as 4101 is taken in the
    // same module.
    RegisterDialogOnce(module, 4100, "first", 200, 100, {{7, ControlKind::Static, "alpha"}});
    RegisterDialogOnce(module, 4100, "second", 300, 150, {});
    RegisterDialogOnce(module, 4101, "other id", 0, 0, {});
    DialogTemplate found;
    ASSERT_TRUE(FindDialog(module, 4100, found));
    EXPECT_EQ(found.caption, "first");
    EXPECT_EQ(found.width, 200);
    EXPECT_EQ(found.height, 100);
    ASSERT_EQ(found.controls.size(), 1u);
    EXPECT_EQ(found.controls[0].text, "alpha");
    ASSERT_TRUE(FindDialog(module, 4101, found));
    EXPECT_EQ(found.caption, "other id");
}

TEST(Services, MessageBoxFromAWorkerIsShownOnTheUiThread)
{
    EnsureApplication();
    FakeDialogs dialogs;
    dialogs.AnswerNextBox(IDNO);
    std::atomic<int> answer{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = AfxMessageBox("继续吗?", MB_YESNO | MB_ICONQUESTION);
        done = true;
    });
    // The worker is stuck in AfxMessageBox until this thread shows the box, so this thread has to
    // serve such requests while it waits. Calling join at once would leave the two waiting for
    // each other. The flag is set after the answer is stored, so the answer is ready once the wait
    // succeeds.
    EXPECT_TRUE(WaitServingSends([&] { return done.load(); }, 5000));
    worker.join();
    EXPECT_EQ(answer.load(), IDNO);
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].text, "继续吗?");
    EXPECT_EQ(dialogs.Boxes()[0].type, MB_YESNO | MB_ICONQUESTION);
}

class VetoingSaveDialog : public CFileDialog {
public:
    VetoingSaveDialog() : CFileDialog(FALSE, "wvx", "capture", OFN_OVERWRITEPROMPT, "Captures|*.wvx||") {}
    int asked = 0;

protected:
    // As in MFC, a nonzero return means that the name is refused and the chooser stays. The
    // comparison is therefore true on the first call and false on the second, which accepts.
    BOOL OnFileNameOK() override { return ++asked == 1; }  // refuses the first name
};

// The toolkit's own texts (standard buttons, choosers, edit menus) follow the program's language.
TEST(Services, TheToolkitsOwnTextsFollowTheProgramsLanguage)
{
    EnsureApplication();
    ASSERT_TRUE(vyn::ui::SetToolkitLanguage("zh_CN")) << "the toolkit's translations are not installed";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("取消"));
    EXPECT_EQ(vyn::ui::StandardButtonText("Cancel"), "取消");  // the property sheets' buttons
    // Besides testing the way back, this leaves the toolkit in English for the tests that run
    // after it in the same process.
    EXPECT_TRUE(vyn::ui::SetToolkitLanguage("en"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

// The chooser opens where the last file was chosen unless told a folder or given a path; a filter
// name that shows its patterns shows them once.
TEST(Services, FileChooserOpensInTheLastFolderUsedAndShowsPatternsOnce)
{
    EnsureApplication();
    FakeDialogs dialogs;
    dialogs.AnswerNextFile("/tmp/captures/one.wvx");
    CFileDialog first(TRUE);
    ASSERT_EQ(first.DoModal(), IDOK);
    // No answer is queued for this chooser or the next, so both are cancelled, yet their requests
    // are still recorded. The name "table.csv" has no folder, so the folder of the first file is
    // offered.
    CFileDialog second(FALSE, "csv", "table.csv");
    EXPECT_EQ(second.DoModal(), IDCANCEL);
    CFileDialog third(FALSE, "wvx", "/home/someone/own.wvx");
    EXPECT_EQ(third.DoModal(), IDCANCEL);
    ASSERT_EQ(dialogs.FileRequests().size(), 3u);
    EXPECT_EQ(dialogs.FileRequests()[1].initialDir, "/tmp/captures");
    EXPECT_EQ(dialogs.FileRequests()[2].initialDir, "");  // its own path says where

    // The MFC form lists name and pattern pairs separated by bars; Qt wants "name (patterns)"
    // joined by two semicolons. A name that already ends in its pattern is kept as it is, while
    // "Text" gets "(*.txt *.csv)", with blanks in place of the semicolon.
    EXPECT_EQ(QtFilter("VynTrc Files (*.wvx)|*.wvx||"), "VynTrc Files (*.wvx)");
    EXPECT_EQ(QtFilter("CSV Files(*.csv)|*.csv|All Files(*.*)|*.*||"), "CSV Files(*.csv);;All Files(*.*)");
    EXPECT_EQ(QtFilter("Text|*.txt;*.csv|All|*.*||"), "Text (*.txt *.csv);;All (*.*)");
}

TEST(Services, FileChooserAddsTheExtensionAndHonoursAVeto)
{
    EnsureApplication();
    FakeDialogs dialogs;
    dialogs.AnswerNextFile("/tmp/first");
    dialogs.AnswerNextFile("/tmp/second.wvx");
    VetoingSaveDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetPathName(), "/tmp/second.wvx");
    EXPECT_EQ(dlg.GetFileTitle(), "second");
    EXPECT_EQ(dlg.asked, 2);
    ASSERT_EQ(dialogs.FileRequests().size(), 2u);
    // The refused name comes back as the proposal of the second request, with the default
    // extension already added, so the extension is applied before OnFileNameOK is asked.
    EXPECT_EQ(dialogs.FileRequests()[1].fileName, "/tmp/first.wvx");

    CFileDialog open(TRUE);
    EXPECT_EQ(open.DoModal(), IDCANCEL);  // nothing answered: the user cancelled
    dialogs.AnswerNextColour(RGB(1, 2, 3));
    CColorDialog colour(RGB(9, 9, 9), CC_FULLOPEN);
    EXPECT_EQ(colour.DoModal(), IDOK);
    EXPECT_EQ(colour.GetColor(), RGB(1, 2, 3));
    dialogs.AnswerNextFolder("/data");
    CString folder;
    EXPECT_TRUE(AfxBrowseForFolder(nullptr, "Folder", folder));
    EXPECT_EQ(folder, "/data");
}

constexpr UINT IDD_SAVE_EXTRA = 300, IDC_FROM = 3001;

// A save chooser with extra controls: the edit starts at "1", the name is refused while it says
// "bad".
class ExtraSaveDialog : public CFileDialog {
public:
    // Registers the template for the extra controls and hands its id to the chooser. The number
    // 300 and the control id 3001 are used again by the browser dialog below, which registers its
    // own template before it is created.
    ExtraSaveDialog() : CFileDialog(FALSE, "wvx", nullptr, OFN_OVERWRITEPROMPT, "Captures|*.wvx||")
    {
        DialogTemplate t;
        t.style = WS_CHILD;
        t.controls = {{IDC_STATIC, ControlKind::Static, "From"}, {IDC_FROM, ControlKind::Edit, ""}};
        RegisterDialog(AfxGetInstanceHandle(), IDD_SAVE_EXTRA, t);
        SetTemplate(IDD_SAVE_EXTRA);
    }
    int inits = 0;
    std::vector<CString> seen;

protected:
    BOOL OnInitDialog() override
    {
        ++inits;
        SetDlgItemText(IDC_FROM, "1");
        return TRUE;
    }
    // The edit is read here because its window goes away with the chooser; after DoModal there
    // would be nothing left to read. Each attempt is recorded, refused or not.
    BOOL OnFileNameOK() override
    {
        CString from;
        GetDlgItemText(IDC_FROM, from);
        seen.push_back(from);
        return from == "bad";
    }
};

TEST(Services, ExtraControlsOfTheChooserAreSetAndReadBeforeItCloses)
{
    EnsureApplication();
    FakeDialogs dialogs;
    // The function passed with an answer stands for the user's typing: it changes the extra
    // controls before the name is confirmed, so OnFileNameOK sees "bad" with the first name and
    // "42" with the second.
    dialogs.AnswerNextFile("/tmp/first", [](CWnd& extra) { SetText(extra, IDC_FROM, "bad"); });
    dialogs.AnswerNextFile("/tmp/second", [](CWnd& extra) { SetText(extra, IDC_FROM, "42"); });
    ExtraSaveDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetPathName(), "/tmp/second.wvx");
    EXPECT_EQ(dlg.seen, (std::vector<CString>{"bad", "42"}));
    EXPECT_EQ(dlg.inits, 1);  // the refusal kept the chooser and its controls open
    // One request for two answers, whereas the chooser without extra controls above made a second
    // request after its refusal.
    ASSERT_EQ(dialogs.FileRequests().size(), 1u);
    EXPECT_EQ(dialogs.FileRequests()[0].extraTemplateId, IDD_SAVE_EXTRA);
    EXPECT_FALSE(::IsWindow(dlg.m_hWnd));  // gone with the chooser, the object lives on
}

// A real modal dialog still open after this is closed, so a test never hangs the suite; generous,
// since a loaded machine can take seconds to show one.
constexpr int kModalSafetyMs = 30000;

// A message box with a short text is still as wide as its title needs.

TEST(Services, TheDesktopMessageBoxKeepsItsTitleWhole)
{
    EnsureApplication();
    const QString title = "vynTrace logic analyzer";
    int width = 0, titleWidth = 0;
    // The context object of the timers. Shots still pending when it is destroyed do not run, which
    // matters for the safety shot: it could otherwise fire during a later test and close a dialog
    // there.
    QObject timers;
    std::function<void()> look = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box may not be up yet, so the function asks again every 10 ms until it is the active
        // modal widget.
        if (!box) return QTimer::singleShot(10, &timers, look);
        width = box->width();
        titleWidth = box->fontMetrics().horizontalAdvance(title);
        box->accept();
    };
    // Both shots are set before MessageBox, which blocks, and they run from its event loop. If the
    // box is never found, both widths stay 0 and the final comparison fails.
    QTimer::singleShot(0, &timers, look);
    QTimer::singleShot(kModalSafetyMs, &timers, [] {
        if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) open->reject();
    });
    ::MessageBox(nullptr, "OK.", title.toUtf8().constData(), MB_OK);
    EXPECT_GT(width, titleWidth);
}

TEST(Services, TheDesktopChooserShowsTheExtraControlsBelowItsFileList)
{
    EnsureApplication();
    const QString folder = QString::fromStdString(testing::TempDir());
    ExtraSaveDialog dlg;
    dlg.SetInitialDir(folder.toUtf8().constData());
    QRect listArea, extraArea;
    int accepts = 0;
    QObject timers;  // owns the retries: a retry still pending when the test ends never runs
    // Runs inside the chooser's own loop: checks the layout, then confirms twice ("bad" is refused).
    std::function<void()> drive = [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!chooser) return QTimer::singleShot(10, &timers, drive);
        // These are the object names inside Qt's own file dialog. Their rectangles are converted
        // to the chooser's coordinates and joined, so the area covers everything down to the file
        // type row.
        for (const char* name : {"splitter", "fileTypeCombo"}) {  // the file list, then the last row
            if (QWidget* w = chooser->findChild<QWidget*>(name))
                listArea |= QRect(w->mapTo(chooser, QPoint(0, 0)), w->size());
        }
        // The extra control is found by its id, which it bears as its Qt object name. Both passes
        // set its text, "bad" at first and "7" at the second.
        if (QWidget* edit = chooser->findChild<QWidget*>(QString::number(IDC_FROM))) {
            extraArea = QRect(edit->mapTo(chooser, QPoint(0, 0)), edit->size());
            static_cast<QLineEdit*>(edit)->setText(accepts == 0 ? "bad" : "7");
        }
        chooser->selectFile(folder + "/desk");
        ++accepts;
        // The accept slot is protected in QFileDialog, so it is called by name through the
        // meta-object system. The direct connection makes it run before the next line.
        QMetaObject::invokeMethod(chooser, "accept", Qt::DirectConnection);  // as the Save button does
        if (accepts < 2) QTimer::singleShot(0, &timers, drive);
    };
    QTimer::singleShot(0, &timers, drive);
    QTimer::singleShot(kModalSafetyMs, &timers, [] {
        if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) open->reject();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(accepts, 2);
    EXPECT_EQ(dlg.seen, (std::vector<CString>{"bad", "7"}));
    EXPECT_EQ(dlg.inits, 1);
    EXPECT_EQ(dlg.GetFileName(), "desk.wvx");
    ASSERT_FALSE(listArea.isEmpty());
    ASSERT_FALSE(extraArea.isEmpty());
    // Qt's y axis points down, so a larger top means that the extra control lies below the file
    // list and the type row.
    EXPECT_GT(extraArea.top(), listArea.bottom());
}

// Runs `chooser` in the desktop's own dialog, where `typed` is entered as the name and confirmed as
// the Save button does.
INT_PTR TypeIntoTheDesktopChooser(CFileDialog& chooser, const QString& typed)
{
    QObject timers;  // owns the retries: a retry still pending when the chooser is gone never runs
    std::function<void()> type = [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return QTimer::singleShot(10, &timers, type);
        dialog->selectFile(typed);
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    };
    // The shots are set first because DoModal blocks; they are then served by the chooser's own
    // loop.
    QTimer::singleShot(0, &timers, type);
    QTimer::singleShot(kModalSafetyMs, &timers, [] {
        if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) open->reject();
    });
    return chooser.DoModal();
}

// A name typed without an extension gets the default one, whether the caller wrote it bare, with
// its dot or as the filter's pattern ("*.bmp"), in the desktop's dialog and in any other the
// service shows; an extension typed stays.
TEST(Services, ANameTypedWithoutAnExtensionGetsTheDefaultOneHoweverItIsGiven)
{
    EnsureApplication();
    // A folder of its own: a file of the same name that another test left in a shared folder would
    // make the desktop's chooser ask whether to replace it.
    const vyn::testkit::TempFolder scratch;
    const CString folder = (scratch.Path() + "/").c_str();
    constexpr char kBitmaps[] = "bitmap files(*.bmp)|*.bmp|All Files(*.*)|*.*||";
    struct Case {
        const char* defaultExt;
        const char* typed;
        const char* filter;
        const char* saved;
    };
    // The first three rows write the same default in three ways and expect the same file.
    // "sel1.png" keeps its extension although the filter asks for bmp, and with no default at all
    // the name stays bare.
    for (const Case& c : {Case{"*.bmp", "sel1", kBitmaps, "sel1.bmp"}, Case{".bmp", "sel1", kBitmaps, "sel1.bmp"},
                          Case{"bmp", "sel1", kBitmaps, "sel1.bmp"}, Case{"*.bmp", "sel1.png", kBitmaps, "sel1.png"},
                          Case{".hdq", "trace", "HDQ file|*.hdq||", "trace.hdq"},
                          Case{nullptr, "notes", "All Files(*.*)|*.*||", "notes"}}) {
        SCOPED_TRACE(std::string(c.defaultExt ? c.defaultExt : "(none)") + " + " + c.typed);
        {
            // The fake answers choosers while it lives. The braces end it, so the second chooser
            // of each round is the desktop's real dialog, driven by the timer function above.
            FakeDialogs dialogs;
            dialogs.AnswerNextFile(folder + c.typed);
            CFileDialog chooser(FALSE, c.defaultExt, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, c.filter);
            ASSERT_EQ(chooser.DoModal(), IDOK);
            EXPECT_EQ(chooser.GetPathName(), folder + c.saved) << "through the service of the tests";
        }
        CFileDialog chooser(FALSE, c.defaultExt, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, c.filter);
        ASSERT_EQ(TypeIntoTheDesktopChooser(chooser, QString::fromUtf8((folder + c.typed).GetString())), IDOK);
        EXPECT_EQ(chooser.GetPathName(), folder + c.saved) << "through the desktop's chooser";
    }
}

// ---- property sheet ---------------------------------------------------------------------------
constexpr UINT IDD_PAGE_A = 200, IDD_PAGE_B = 201, IDC_LIMIT = 2001;

class LimitPage : public CPropertyPage {
public:
    LimitPage() : CPropertyPage(IDD_PAGE_A) {}
    int limit = 10;
    int okCalls = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, IDC_LIMIT, limit);
        DDV_MinMaxInt(dx, limit, 1, 50);
    }
    // Counts the times the sheet's OK gets as far as this page. The base call keeps the normal
    // handling.
    void OnOK() override
    {
        ++okCalls;
        CPropertyPage::OnOK();
    }
};

TEST(PropertySheet, PageThatRefusesKeepsTheSheetOpen)
{
    DialogTemplate a, b;
    a.caption = "Limits";
    a.controls = {{IDC_STATIC, ControlKind::Static, "Limit"}, {IDC_LIMIT, ControlKind::Edit, ""}};
    b.caption = "Other";
    RegisterDialog(AfxGetInstanceHandle(), IDD_PAGE_A, a);
    RegisterDialog(AfxGetInstanceHandle(), IDD_PAGE_B, b);
    FakeDialogs dialogs;
    ModalDriver driver;
    LimitPage limits;
    CPropertyPage other(IDD_PAGE_B);
    CPropertySheet sheet("Setup");
    sheet.AddPage(&limits);
    sheet.AddPage(&other);
    driver.Then([&](CWnd& w) {
        auto& s = static_cast<CPropertySheet&>(w);
        EXPECT_EQ(s.GetActiveIndex(), 0);
        EXPECT_EQ(other.m_hWnd, nullptr);  // pages are made when first shown
        SetText(w, IDC_LIMIT, "99");
        // 99 is above the limit of 50, so the exchange fails and shows a box. The attempt to
        // change pages on the next line runs into the same check, which explains the two boxes
        // counted at the end.
        EXPECT_FALSE(s.PressButton(PSBTN_OK));  // the page refuses OK
        EXPECT_FALSE(s.SetActivePage(1));       // and refuses to be left
        EXPECT_EQ(s.GetActiveIndex(), 0);
        SetText(w, IDC_LIMIT, "20");
        EXPECT_TRUE(s.SetActivePage(1));
        EXPECT_NE(other.m_hWnd, nullptr);
        // OK is confirmed from the second page, and the first page must still be told. One call to
        // its OnOK in all also shows that the refused attempt never got that far.
        Click(w, IDOK);
        return IDCANCEL;
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(limits.limit, 20);
    EXPECT_EQ(limits.okCalls, 1);
    EXPECT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(limits.m_hWnd, nullptr);
}

// ---- tree and report controls by id -----------------------------------------------------------
constexpr UINT IDD_BROWSER = 300, IDC_TREE = 3001, IDC_REPORT = 3002;

class BrowserDialog : public CDialog {
public:
    BrowserDialog() : CDialog(IDD_BROWSER)
    {
        // The handler receives the general notification header, and the code TVN_SELCHANGED tells
        // that it is the start of an NMTREEVIEW. It records the data of the newly selected item,
        // which the test sets before it selects.
        MapNotify(TVN_SELCHANGED, IDC_TREE, [this](NMHDR* h, LRESULT*) {
            selectedData.push_back(static_cast<int>(reinterpret_cast<NMTREEVIEW*>(h)->itemNew.lParam));
        });
        MapNotify(LVN_ITEMCHANGED, IDC_REPORT, [this](NMHDR* h, LRESULT*) {
            auto* nm = reinterpret_cast<NMLISTVIEW*>(h);
            // The exclusive or leaves the bits that changed. The same notice also reports
            // selection and focus changes, and those do not touch the check bit, so such rows are
            // not recorded.
            if ((nm->uNewState ^ nm->uOldState) & LVIS_CHECKED) checkedRows.push_back(nm->iItem);
        });
    }
    std::vector<int> selectedData;
    std::vector<int> checkedRows;
};

TEST(Controls, TreeAndReportControlsDrivenByIds)
{
    DialogTemplate t;
    t.caption = "Browser";
    t.controls = {{IDC_TREE, ControlKind::TreeCtrl, ""}, {IDC_REPORT, ControlKind::ListCtrl, ""}};
    RegisterDialog(AfxGetInstanceHandle(), IDD_BROWSER, t);
    BrowserDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_BROWSER));
    auto* tree = dynamic_cast<CTreeCtrl*>(dlg.GetDlgItem(IDC_TREE));
    auto* report = dynamic_cast<CListCtrl*>(dlg.GetDlgItem(IDC_REPORT));
    ASSERT_TRUE(tree && report);

    HTREEITEM bus = tree->InsertItem("Bus 0");
    HTREEITEM ch = tree->InsertItem("CH1", bus);
    // The data must be set before the items are selected, since it is what the notification
    // handler records: 11 for the channel, then 10 for the bus.
    tree->SetItemData(bus, 10);
    tree->SetItemData(ch, 11);
    EXPECT_EQ(tree->GetChildItem(bus), ch);
    EXPECT_EQ(tree->GetParentItem(ch), bus);
    tree->Expand(bus, TVE_EXPAND);
    EXPECT_TRUE(tree->IsExpanded(bus));
    tree->SelectItem(ch);
    tree->SelectItem(bus);
    EXPECT_EQ(dlg.selectedData, (std::vector<int>{11, 10}));
    EXPECT_EQ(tree->GetCount(), 2u);

    report->SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    report->InsertColumn(0, "Name", LVCFMT_LEFT, 80);
    report->InsertColumn(1, "Value", LVCFMT_RIGHT, 60);
    for (int i = 0; i < 3; ++i) {
        CString name;
        name.Format("row%d", i);
        report->InsertItem(i, name);
        report->SetItemText(i, 1, "v");
        // The row data, 100 to 102, is what the comparison function of SortItems receives later in
        // place of the texts.
        report->SetItemData(i, static_cast<DWORD_PTR>(100 + i));
    }
    report->SetCheck(1, TRUE);
    EXPECT_TRUE(report->GetCheck(1));
    EXPECT_EQ(dlg.checkedRows, (std::vector<int>{1}));
    report->SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(report->GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_EQ(report->GetItemText(2, 1), "v");
    // Returning b - a sorts from high to low, so the data runs 102, 101, 100. "row2" moves to the
    // top and the row with 100 ends at index 2, texts and data moving together.
    report->SortItems([](LPARAM a, LPARAM b, LPARAM) { return static_cast<int>(b - a); }, 0);
    EXPECT_EQ(report->GetItemText(0, 0), "row2");
    EXPECT_EQ(report->GetItemData(2), 100u);
    dlg.DestroyWindow();
}

}  // namespace

namespace {

class SelfClosingDialog : public CDialog {
public:
    SelfClosingDialog() : CDialog(IDD_SETTINGS)
    {
        // The word parameter of the message becomes the result of DoModal, so the value seen by
        // the test proves that this very message was delivered.
        MapMessage(WM_USER + 5, [this](WPARAM w, LPARAM) {
            EndDialog(static_cast<int>(w));
            return LRESULT(0);
        });
    }

protected:
    BOOL OnInitDialog() override
    {
        // Posted, not sent: the message waits in the queue until the modal loop, which starts
        // after OnInitDialog returns, takes it out. EndDialog is thus called from within the
        // running loop.
        PostMessage(WM_USER + 5, 42);
        return TRUE;
    }
};

TEST(Dialog, RealModalLoopRunsUntilEndDialog)
{
    RegisterSettingsDialog();
    SelfClosingDialog dlg;
    EXPECT_EQ(dlg.DoModal(), 42);  // no hook: the nested loop delivered the posted message
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

}  // namespace
