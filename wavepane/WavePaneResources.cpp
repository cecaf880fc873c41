// The display's built-in resources (Chinese texts): menu 3001, strings 4000 on, dialogs 180, 183,
// 3005 and 3009, cursors. A language file replaces the texts (SetViewLanguage).
#include <mutex>

#include "platform/ui/CWnd.h"
#include "platform/ui/Resources.h"
#include "wavepane/Dialogs.h"
#include "wavepane/WavePaneIds.h"

using namespace vyn::ui;

namespace wavepane {

namespace {

// The four initialisers follow the member order of MenuTemplateItem: id, text, flags, children. A
// plain command has no children, so its last list stays empty.
MenuTemplateItem Item(UINT id, const char* text) { return {id, text, MF_STRING, {}}; }
MenuTemplateItem Separator() { return {0, "", MF_SEPARATOR, {}}; }
// The id is 0 because a popup carries no command of its own. The items come in by value and are
// moved on, so a nested initialiser list at the call is not copied a second time here.
MenuTemplateItem Popup(const char* text, std::vector<MenuTemplateItem> items)
{
    return {0, text, MF_POPUP, std::move(items)};
}

// Builds menu kMenuId with one popup for each kind of place that can be clicked. The commands with
// numbered ranges (kCmdPlaceMarkFirst and kCmdGotoMarkFirst on) are not in the template, since
// they depend on the marks that exist.
MenuTemplate ContextMenus()
{
    MenuTemplate menu;
    // The order of the popups is fixed: their positions must match kBusRowMenu (0), kWaveMenu (1),
    // kSelectionMenu (2), kMarkMenu (3) and kChannelRowMenu (4). Inserting a popup anywhere but at
    // the end would shift the later ones away from their constants.
    menu.items = {
        Popup("总线", {Item(kCmdAddBefore, "在前面添加(&B)..."), Item(kCmdAddAfter, "在后面添加(&A)..."),
                       Item(kCmdDeleteBus, "删除(&D)"), Separator(), Item(kCmdDisplaySettings, "显示(&S)..."),
                       Item(kCmdBusProperties, "属性(&P)...")}),
        Popup("波形", {Item(kCmdZoomIn, "放大(&I)"), Item(kCmdZoomOut, "缩小(&O)"), Item(kCmdZoomFit, "缩小到全屏(&F)"),
                       Separator(), Item(kCmdAddMark, "增加标签..."), Separator(),
                       Item(kCmdGotoTrigger, "到触发点(&T)"), Item(kCmdGotoStart, "到数据开始处(&B)"),
                       Item(kCmdGotoEnd, "到数据结束处(&E)"), Separator(), Item(kCmdWaveProperties, "属性(&P)...")}),
        Popup("选择", {Item(kCmdZoomSelection, "放大(&I)"), Item(kCmdSetQuickTrigger, "设置成触发(&T)"), Separator(),
                       Item(kCmdFindNext, "查找下一个(&N)"), Item(kCmdFindPrev, "查找上一个(&P)"), Separator(),
                       Item(kCmdSavePicture, "保存成图片(&S)..."), Item(kCmdCopyPicture, "复制图片到剪贴板(&C)")}),
        Popup("标签", {Item(kCmdDeleteMark, "删除(&D)"), Item(kCmdMarkProperties, "属性(&P)...")}),
        Popup("信号", {Item(kCmdDeleteChannel, "删除(&D)"), Item(kCmdChannelProperties, "属性(P)...")}),
    };
    return menu;
}

// Leaves the rectangle empty; of the dialogs here, BusDialog alone fills it in afterwards, through
// its helper at.
DialogControl Control(UINT id, ControlKind kind, const char* text, DWORD style = 0)
{
    return {id, kind, text, style, {}};
}
// Labels carry ids of their own so that a language file can replace their texts.
DialogControl Label(UINT id, const char* text) { return {id, ControlKind::Static, text, 0, {}}; }

DialogTemplate MarkDialog()
{
    using namespace dlg;
    DialogTemplate d;
    d.caption = "标签";
    // WS_GROUP on kModeCentre starts the radio group, and kModeTime and kModeSample belong to it
    // because they follow without that style. Keep the three together and in this order, or
    // choosing one may no longer clear the others.
    d.controls = {Label(4110, "名称(&N)"),
                  Control(kName, ControlKind::Edit, ""),
                  Label(4111, "颜色(&C)"),
                  Control(kColour, ControlKind::OwnerDrawButton, ""),
                  Control(4112, ControlKind::GroupBox, "位置"),
                  Control(kModeCentre, ControlKind::RadioButton, "当前屏幕中央(&S)", WS_GROUP),
                  Control(kModeTime, ControlKind::RadioButton, "时间(&T)"),
                  Control(kModeSample, ControlKind::RadioButton, "采样点(&P)"),
                  Control(kTimeEdit, ControlKind::Edit, ""),
                  Control(kSampleEdit, ControlKind::Edit, ""),
                  Label(4113, "分组(&G)"),
                  Control(kGroup, ControlKind::ComboDropList, ""),
                  Control(IDOK, ControlKind::DefPushButton, "确定"),
                  Control(IDCANCEL, ControlKind::PushButton, "取消")};
    return d;
}

// The channel boxes of each pod in two rows of eight, so that the dialog fits a small screen.
DialogTemplate BusDialog()
{
    using namespace dlg;
    constexpr int kMargin = 10, kBoxWidth = 50, kBoxStep = 52, kRowHeight = 24, kBoxesPerRow = 8;
    // One top per pod, indexed by i / 16, so kChannelBoxes must not exceed 32.
    constexpr int kPodTop[2] = {76, 150};
    // Turns left, top, width and height into the left, top, right, bottom form of the rectangle.
    // The control is taken by value and returned, so the calls can be nested inside the list
    // below.
    auto at = [](DialogControl control, int left, int top, int width, int height) {
        control.rect = {left, top, left + width, top + height};
        return control;
    };
    DialogTemplate d;
    d.caption = "总线/信号属性";
    // Eight steps of 52 plus a margin of 10 on both sides give 436. The buttons at the bottom are
    // placed from this width, so they move along when the box constants change.
    d.width = 2 * kMargin + kBoxesPerRow * kBoxStep;
    // Fixed by hand to end below the buttons, which reach from 252 to 280. The heights do not
    // follow kRowHeight or kPodTop, so a change there needs this value and the rows below the
    // boxes adjusted too.
    d.height = 292;
    d.controls = {at(Label(4120, "名称(&N)"), kMargin, 12, 70, 20),
                  at(Control(kName, ControlKind::Edit, ""), 85, 10, 250, 24),
                  at(Label(4121, "颜色(&C)"), kMargin, 44, 70, 20),
                  at(Control(kColour, ControlKind::OwnerDrawButton, ""), 85, 40, 60, 26),
                  at(Label(4122, "POD A"), kMargin, kPodTop[0], 120, 20)};
    for (int i = 0; i < CBusPropertyDlg::kChannelBoxes; ++i) {
        // Channel i splits into a pod and a number within it, and the caption restarts at D0 for
        // the second pod. For i = 29 that is pod 1 and D13, in column 5 of the second row: left 10
        // + 5 * 52 = 270, top 150 + 22 + 24 = 196.
        const int pod = i / 16, inPod = i % 16;
        // Added just before the first box of the second pod, so the label also precedes its boxes
        // in the control order.
        if (i == 16) d.controls.push_back(at(Label(4123, "POD B"), kMargin, kPodTop[1], 120, 20));
        CString text;
        text.Format("D%d", inPod);
        const int left = kMargin + (inPod % kBoxesPerRow) * kBoxStep;
        const int top = kPodTop[pod] + 22 + (inPod / kBoxesPerRow) * kRowHeight;
        // The ids run on from kFirstChannelBox without gaps, so id minus kFirstChannelBox gives
        // the channel across both pods, not the number in the caption.
        d.controls.push_back(at(Control(kFirstChannelBox + static_cast<UINT>(i), ControlKind::CheckBox, text), left,
                                top, kBoxWidth, 22));
    }
    d.controls.push_back(at(Label(4124, "GND NC"), kMargin, 224, 120, 20));
    d.controls.push_back(
        at(Control(IDOK, ControlKind::DefPushButton, "确定"), d.width - 2 * 90 - kMargin, 252, 84, 28));
    // The extra 6 makes the right edge meet the margin: left 342 plus 84 is 426, which is 436 -
    // 10. OK spans 246 to 330, leaving a gap of 12.
    d.controls.push_back(
        at(Control(IDCANCEL, ControlKind::PushButton, "取消"), d.width - 90 - kMargin + 6, 252, 84, 28));
    return d;
}

DialogTemplate DisplaySettingsDialog()
{
    using namespace dlg;
    DialogTemplate d;
    d.caption = "显示设置";
    d.controls = {Label(4130, "显示颜色(&C)"),
                  Control(kColour, ControlKind::OwnerDrawButton, ""),
                  Label(4131, "显示格式(&F)"),
                  Control(kFormat, ControlKind::ComboDropList, ""),
                  Label(4132, "总线名称(&N)"),
                  Control(kBusName, ControlKind::Edit, ""),
                  Control(IDOK, ControlKind::DefPushButton, "确定"),
                  Control(IDCANCEL, ControlKind::PushButton, "取消")};
    return d;
}

DialogTemplate WavePropertiesDialog()
{
    using namespace dlg;
    DialogTemplate d;
    d.caption = "波形窗口属性";
    // As in MarkDialog, WS_GROUP on kInverseNo opens the group that kInverseYes joins by coming
    // directly after it.
    d.controls = {Label(4140, "背景颜色(&B)"),
                  Control(kBackColour, ControlKind::OwnerDrawButton, ""),
                  Label(4141, "网格颜色(&G)"),
                  Control(kGridColour, ControlKind::OwnerDrawButton, ""),
                  Label(4142, "反色显示(&R)"),
                  Control(kInverseNo, ControlKind::RadioButton, "否", WS_GROUP),
                  Control(kInverseYes, ControlKind::RadioButton, "是"),
                  Control(kHorizontalGrid, ControlKind::CheckBox, "显示纬线(&A)"),
                  Control(kVerticalGrid, ControlKind::CheckBox, "显示经线(&O)"),
                  Control(IDOK, ControlKind::DefPushButton, "确定"),
                  Control(IDCANCEL, ControlKind::PushButton, "取消")};
    return d;
}

void RegisterCursors()
{
    // Maps the display's own cursor ids to standard system shapes, so no cursor images are needed.
    // Several ids share IDC_SIZEWE but stay separate, so each can be given another shape alone.
    const struct {
        UINT id;
        UINT standard;
    } cursors[] = {{kCursorSplitter, IDC_SIZEWE}, {kCursorZoom, IDC_CROSS},      {kCursorResize, IDC_SIZENS},
                   {kCursorMark, IDC_SIZEWE},     {kCursorMarkLeft, IDC_SIZEWE}, {kCursorMarkRight, IDC_SIZEWE}};
    for (const auto& cursor : cursors)
        RegisterCursor(Module(), cursor.id, LoadCursor(nullptr, cursor.standard));
}

// Runs inside the call_once of EnsureResources. Nothing called from here may use LoadText or
// EnsureResources, because entering the same once_flag again on this thread would deadlock.
void RegisterAll()
{
    const HINSTANCE module = Module();
    RegisterMenu(module, kMenuId, ContextMenus());
    RegisterStrings(module, kLangNeutral,
                    {{kStrBusNeedsChannel, "每一条总线至少要有一位！"},
                     {kStrNameEmpty, "名称不能为空!"},
                     {kStrPlace, "放置"},
                     {kStrGoto, "到"},
                     {kStrWidth, "宽度"},
                     {kStrUngrouped, "未分组"},
                     {kStrBadTime, "时间无法识别，请输入如 1.5ms、20us 或 5s 的时间。"},
                     {kStrSavePictureTitle, "保存成图片"}});
    RegisterDialog(module, kDlgMark, MarkDialog());
    RegisterDialog(module, kDlgBus, BusDialog());
    RegisterDialog(module, kDlgDisplaySettings, DisplaySettingsDialog());
    RegisterDialog(module, kDlgWaveProperties, WavePropertiesDialog());
    RegisterCursors();
}

}  // namespace

// Registration and lookup both take their handle from here, so they agree on the module under
// which the resources are filed.
HINSTANCE Module() { return AfxGetInstanceHandle(); }

void EnsureResources()
{
    // Threads that arrive during the first call wait until RegisterAll has finished. If it throws,
    // the flag stays unset and the next call runs the registration again from the start.
    static std::once_flag once;
    std::call_once(once, RegisterAll);
}

CString LoadText(UINT id)
{
    // Registers on first use, so a text can be asked for before any window of the display exists.
    EnsureResources();
    CString text;
    LoadStringFrom(Module(), id, text);
    return text;
}

}  // namespace wavepane
