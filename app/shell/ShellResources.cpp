/*
 * Builds the shell's strings, menu bar, tab menu and capture form as templates in code and
 * registers them with the UI layer under the program's instance handle. The small builders at the
 * top make menu items, the menu functions nest them, and RegisterShellResources hands over the
 * results once per run. ShellString triggers that registration before it looks up a text, so a
 * string can be asked for before any window exists.
 */
#include "shell/ShellResources.h"

#include <mutex>

#include "export/ExportFileDlg.h"
#include "measure/MeasureWnd.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Frame.h"
#include "platform/ui/FrameStrings.h"
#include "platform/ui/Help.h"
#include "platform/ui/Printing.h"
#include "platform/ui/Resources.h"
#include "plughost/PlugManagerDlg.h"
#include "settings/LanguageCommands.h"
#include "settings/UpdateCheck.h"
#include "shell/ShellIds.h"

using vyn::ui::ControlKind;
using vyn::ui::MenuTemplate;
using vyn::ui::MenuTemplateItem;

namespace {

MenuTemplateItem Item(UINT id, const char* text) { return {id, text, vyn::ui::MF_STRING, {}}; }
MenuTemplateItem Separator() { return {0, "", vyn::ui::MF_SEPARATOR, {}}; }
// A popup has id 0, as a separator has, so it can't be found by command id; code that wants a
// certain popup has to go by its position or its contents.
MenuTemplateItem Popup(const char* text, std::vector<MenuTemplateItem> items)
{
    return {0, text, vyn::ui::MF_POPUP, std::move(items)};
}

void RegisterStrings()
{
    // The call is qualified because the function around it has the same name. Texts with %s or %d
    // are format strings: a rewording must keep the number, type and order of the placeholders.
    // The document type's string is split at "\n" into seven fields by position, the first of them
    // empty here, so its leading "\n" must stay.
    vyn::ui::RegisterStrings(AfxGetInstanceHandle(), vyn::ui::kLangNeutral,
                             {
                                 {IDR_MAINFRAME, "vynTrace"},
                                 {IDR_VYNTRACE_DOC,
                                  "\nVynTrc\nVynTrc\nVynTrc Files (*.wvx)\n.wvx\nVynTrace.Document\n"
                                  "VynTrc Document"},
                                 {AFX_IDP_ASK_TO_SAVE, "是否保存对 %s 的修改?"},
                                 {AFX_IDP_HELP_NOT_INSTALLED, "帮助没有安装。"},
                                 {AFX_IDP_FAILED_TO_OPEN_DOC, "无法打开 %s: %s"},
                                 {AFX_IDS_SHOW_FULL_MENU, "显示全部命令"},
                                 {AFX_IDS_PRINT_SETUP, "打印设置"},
                                 {AFX_IDP_FAILED_TO_SAVE_DOC, "无法保存 %s: %s"},
                                 {IDS_STANDARD_BAR, "标准"},
                                 {IDS_TRIGGERED_COUNT, "已触发%d次        "},
                                 {IDS_RATE_LABEL, "频率"},
                                 {IDS_LOW_LABEL, "低位"},
                                 {IDS_HIGH_LABEL, "高位"},
                                 {IDS_NOT_TRIGGERED, "没有触发"},
                                 {IDS_ONLINE, "在线"},
                                 {IDS_OFFLINE, "离线"},
                                 {IDS_EXTERNAL_CLOCK, "同步采样"},
                                 {IDS_NOTHING_FOUND, "没有找到匹配的数据"},
                                 {IDS_DARK_BACKGROUND_INK, "底色为深色,这样会很耗墨,是否继续?"},
                                 {IDS_PRINT_HEADER, "vynTrace 逻辑分析仪"},
                                 {IDS_CYMOMETER_BAR, "频率计"},
                                 {IDS_CYMOMETER_TIP, "频率计：左为高位输入的频率，右为低位输入的频率"},
                                 {IDS_CUSTOMIZE, "自定义"},
                                 {IDS_MEASURE_PANE, "自动测量"},
                                 {IDS_CUSTOMIZE_CLOSE, "关闭"},
                                 {IDS_CUSTOMIZE_COMMANDS_PAGE, "命令"},
                                 {IDS_CUSTOMIZE_CATEGORIES, "类别:"},
                                 {IDS_CUSTOMIZE_COMMANDS, "命令:"},
                                 {IDS_ALL_COMMANDS, "所有命令"},
                                 {IDS_CUSTOMIZE_ADD_TO_BAR, "添加到工具栏:"},
                                 {IDS_CUSTOMIZE_ADD, "添加"},
                                 {IDS_CUSTOMIZE_TOOLBARS_PAGE, "工具栏"},
                                 {IDS_CUSTOMIZE_TOOLBARS, "工具栏:"},
                                 {IDS_CUSTOMIZE_SHOW_BAR, "显示此工具栏"},
                                 {IDS_CUSTOMIZE_BUTTONS, "按钮:"},
                                 {IDS_CUSTOMIZE_SHOW_BUTTON, "显示此按钮"},
                                 {IDS_CUSTOMIZE_RESET, "重置"},
                                 {IDS_CUSTOMIZE_OPTIONS_PAGE, "选项"},
                                 {IDS_ALWAYS_FULL_MENUS, "始终显示整个菜单"},
                                 {IDS_FULL_MENUS_AFTER_DELAY, "鼠标指针短暂停留后显示完整菜单"},
                                 {IDS_RESET_MENU_USAGE, "重置菜单使用数据"},
                             });
}

// The key after "\t" is only shown, not bound; the binding is in MainAccelerators, and both must
// change together. By the MFC convention the ID_FILE_MRU_FILE1 item marks where the recent files
// are listed, and its own text stands there while the list is empty.
std::vector<MenuTemplateItem> FileMenu()
{
    return {Item(ID_FILE_NEW, "新建(&N)\tCtrl+N"),
            Item(ID_FILE_OPEN, "打开(&O)...\tCtrl+O"),
            Item(ID_FILE_CLOSE, "关闭(&C)"),
            Item(ID_FILE_SAVE, "保存(&S)\tCtrl+S"),
            Item(ID_FILE_SAVE_AS, "另存为(&A)..."),
            Item(ID_SAVE_COPY, "另存副本为(&B)..."),
            Item(ID_FILE_SAVE_ALL, "保存所有(&L)"),
            Separator(),
            Item(ID_EXPORT_BINARY, "导出为二进制文件(&E)..."),
            Item(ID_EXPORT_CSV, "导出为CSV文件(&T)..."),
            Separator(),
            Item(ID_FILE_PRINT, "打印(&P)...\tCtrl+P"),
            Item(ID_FILE_PRINT_PREVIEW, "打印预览(&V)"),
            Item(ID_FILE_PRINT_SETUP, "打印设置(&R)..."),
            Separator(),
            Item(ID_FILE_MRU_FILE1, "最近的文件"),
            Separator(),
            Item(ID_APP_EXIT, "退出(&X)")};
}

// CommandCaption takes its texts from menu items like these, so a rewording here also changes the
// caption it returns for the command.
std::vector<MenuTemplateItem> ViewMenu()
{
    return {Item(ID_ZOOM_IN, "放大(&I)"),
            Item(ID_ZOOM_OUT, "缩小(&O)"),
            Item(ID_ZOOM_FIT, "缩小到全屏(&F)"),
            Separator(),
            Item(ID_GO_START, "到数据开始处"),
            Item(ID_PAGE_PREVIOUS, "上一页"),
            Item(ID_GO_TRIGGER, "到触发处"),
            Item(ID_PAGE_NEXT, "下一页"),
            Item(ID_GO_END, "到数据结束处"),
            Separator(),
            Item(ID_GRID_HORIZONTAL, "显示纬线(&A)"),
            Item(ID_GRID_VERTICAL, "显示经线(&E)"),
            Separator(),
            Popup("界面风格(&T)", {Item(ID_THEME_2000, "Office(R) 2000"), Item(ID_THEME_XP, "Office(R) XP"),
                                   Item(ID_THEME_2003, "Office(R) 2003"), Item(ID_THEME_WINXP, "Native WinXP(R)")}),
            Item(ID_VIEW_CUSTOMIZE, "自定义(&C)...")};
}

std::vector<MenuTemplateItem> HelpMenu()
{
    std::vector<MenuTemplateItem> options;
    // The order of the names is tied to the command ids: entry i gets kUpdateOptionCommandFirst +
    // i, so "每次启动时" has the first id and "从不" the first plus 4. If kUpdateOptionCount grows, a
    // name must be added too, or the last entries are null pointers.
    const char* names[kUpdateOptionCount] = {"每次启动时", "每天", "每周", "每月", "从不"};
    for (int i = 0; i < kUpdateOptionCount; ++i)
        options.push_back(Item(kUpdateOptionCommandFirst + static_cast<UINT>(i), names[i]));
    return {Item(ID_HELP_TOPICS, "帮助主题(&H)...\tF1"),
            Item(32893, "快速入门(&Q)..."),
            Separator(),
            Item(32892, "检查更新(&U)..."),
            Popup("自动检查更新", std::move(options)),
            Separator(),
            Item(ID_APP_ABOUT, "关于vynTrace(&A)...")};
}

// The menu bar. Positions 1, 2, 3 and 5 show only with a document open; the language menu is the
// eighth popup.
MenuTemplate MainMenu()
{
    // Those positions count from zero: 1 is "采集", 2 "设置", 3 "分析" and 5 "窗口", while the language
    // menu, the eighth popup, is at position 7. A popup inserted or moved here shifts them, and
    // code that relies on the positions must follow.
    MenuTemplate menu;
    menu.items = {
        Popup("文件(&F)", FileMenu()),
        Popup("采集(&R)", {Item(ID_RUN_ONCE, "启动(&R)(单次)\tF5"), Item(ID_RUN_REPEATED, "启动(重复)\tF6"),
                           Item(ID_RUN_STOP, "停止(&S)\tF7")}),
        Popup("设置(&S)", {Item(ID_SETUP_BUSES, "总线/信号(&B)..."), Item(ID_SETUP_SAMPLING, "采样(&S)..."),
                           Item(ID_SETUP_TRIGGER, "触发(&T)..."), Item(ID_TRIGGER_TEXT, "触发语言(&L)..."), Separator(),
                           Item(ID_PLUG_MANAGER, "插件管理器(&P)...")}),
        Popup("分析(&A)",
              {Item(ID_FIND, "查找...\tCtrl+F"), Item(ID_FIND_NEXT, "查找下一个\tF3"),
               Item(ID_FIND_PREVIOUS, "查找上一个\tCtrl+F3"), Separator(), Item(ID_ADD_MARK, "增加标签(&A)..."),
               Item(ID_GOTO_MARK, "到特定标签(&G)..."), Item(ID_VIEW_ADD_MEASUREMENT, "增加测量显示(&M)..."),
               Item(ID_MEASURE_PANE_TOGGLE, "自动测量窗口(&W)")}),
        Popup("视图(&V)", ViewMenu()),
        Popup("窗口(&W)", {Item(ID_FILE_CLOSE, "关闭(&C)"), Item(ID_FILE_SAVE_ALL, "保存所有(&L)")}),
        Popup("工具(&T)", {Item(32878, "计算器(&C)..."), Item(32877, "记事本(&N)..."), Item(32879, "画图(&D)...")}),
        Popup("语言(&L)", {Item(kLanguageCommandFirst, "中文")}),
        Popup("帮助(&H)", HelpMenu()),
    };
    return menu;
}

MenuTemplate TabMenu()
{
    MenuTemplate menu;
    // The items sit one level down, in a popup at position 0, as is usual for context menus in
    // Windows; the wrapper's text is empty because it isn't part of what the user sees. The ids
    // are those of the File menu, so both menus send the same commands.
    menu.items = {Popup(
        "",
        {Item(ID_FILE_CLOSE, "关闭(&C)"), Item(ID_FILE_SAVE, "保存(&S)"), Item(ID_SAVE_COPY, "另存副本为(&B)..."),
         Separator(), Item(ID_EXPORT_BINARY, "导出为二进制文件(&E)..."), Item(ID_EXPORT_CSV, "导出为CSV文件(&T)...")})};
    return menu;
}

void RegisterDialogs()
{
    vyn::ui::DialogTemplate form;
    form.caption = "";
    form.width = 166;
    form.height = 164;
    // The display starts at the form's origin and has its full extent, 166 by 164; change the
    // form's size and this rectangle together.
    form.controls = {{IDC_CAPTURE_DISPLAY, ControlKind::Custom, "WavePane", 0, {0, 0, 166, 164}}};
    vyn::ui::RegisterDialog(AfxGetInstanceHandle(), IDD_CAPTURE_VIEW, form);
}

}  // namespace

void RegisterShellResources()
{
    static std::once_flag once;
    // Concurrent first callers wait here until the registration is complete, and if it throws, the
    // next call tries again. Nothing called from the lambda may use ShellString: that would enter
    // the same once flag again and could hang, which is why the builders use literal texts. The
    // instance handle must already be set at the first call, since a later call doesn't register
    // again.
    std::call_once(once, [] {
        RegisterStrings();
        vyn::ui::RegisterMenu(AfxGetInstanceHandle(), IDR_MAINFRAME, MainMenu());
        vyn::ui::RegisterMenu(AfxGetInstanceHandle(), IDR_TAB_MENU, TabMenu());
        RegisterDialogs();
    });
}

// Looks the text up anew at each call, and costs only a check of the once flag after the first.
CString ShellString(UINT id)
{
    RegisterShellResources();
    return LoadModuleString(id);
}
