/*
 * Supplies the main frame's bars with data: the button list, the accelerator table, command
 * captions and the customisation sheet's texts. The two tables are built on first use and handed
 * out by reference, so callers share one unchanging copy. Captions and sheet texts are made anew
 * on each call, the first from the menu passed in and the second through ShellString, so they
 * follow whatever texts those sources give at that moment.
 */
#include "shell/MainFrameBars.h"

#include "export/ExportFileDlg.h"
#include "measure/MeasureWnd.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Help.h"
#include "shell/ShellIds.h"
#include "shell/ShellResources.h"

using vyn::ui::ToolIcon;

// An entry with id 0 separates two groups; it carries ToolIcon::Count because the struct needs
// some icon value, so test the id before using the icon.
const std::vector<ToolButton>& StandardToolButtons()
{
    static const std::vector<ToolButton> buttons = {
        {ID_FILE_NEW, ToolIcon::New},
        {ID_FILE_OPEN, ToolIcon::Open},
        {ID_FILE_SAVE, ToolIcon::Save},
        {ID_FILE_SAVE_ALL, ToolIcon::SaveAll},
        {0, ToolIcon::Count},
        {ID_RUN_ONCE, ToolIcon::Run},
        {ID_RUN_REPEATED, ToolIcon::RunRepeat},
        {ID_RUN_STOP, ToolIcon::Stop},
        {0, ToolIcon::Count},
        {ID_ZOOM_OUT, ToolIcon::ZoomOut},
        {ID_ZOOM_IN, ToolIcon::ZoomIn},
        {ID_ZOOM_FIT, ToolIcon::ZoomFit},
        {0, ToolIcon::Count},
        {ID_GO_START, ToolIcon::GoFirst},
        {ID_PAGE_PREVIOUS, ToolIcon::PagePrevious},
        {ID_GO_TRIGGER, ToolIcon::GoToTrigger},
        {ID_PAGE_NEXT, ToolIcon::PageNext},
        {ID_GO_END, ToolIcon::GoLast},
        {0, ToolIcon::Count},
        {ID_FIND, ToolIcon::Find},
        {ID_FIND_PREVIOUS, ToolIcon::FindPrevious},
        {ID_FIND_NEXT, ToolIcon::FindNext},
        {0, ToolIcon::Count},
        {ID_SETUP_BUSES, ToolIcon::Buses},
        {ID_SETUP_SAMPLING, ToolIcon::Sampling},
        {ID_SETUP_TRIGGER, ToolIcon::Trigger},
        {ID_GRID_HORIZONTAL, ToolIcon::HorizontalGrid},
        {ID_GRID_VERTICAL, ToolIcon::VerticalGrid},
        {0, ToolIcon::Count},
        {ID_ADD_MARK, ToolIcon::AddMark},
        {ID_GOTO_MARK, ToolIcon::GoToMark},
        {ID_VIEW_ADD_MEASUREMENT, ToolIcon::AddMeasurement},
    };
    return buttons;
}

const std::vector<ACCEL>& MainAccelerators()
{
    // FVIRTKEY makes the key field a virtual-key code, so letters must be written in capitals: 'N'
    // is the N key, while 'n' (0x6E) would be the decimal key of the number pad.
    constexpr BYTE key = FVIRTKEY, ctrl = FVIRTKEY | FCONTROL, shift = FVIRTKEY | FSHIFT;
    static const std::vector<ACCEL> table = {
        {ctrl, 'N', ID_FILE_NEW},
        {ctrl, 'O', ID_FILE_OPEN},
        {ctrl, 'S', ID_FILE_SAVE},
        {ctrl, 'P', ID_FILE_PRINT},
        {ctrl, 'F', ID_FIND},
        {key, VK_F3, ID_FIND_NEXT},
        {ctrl, VK_F3, ID_FIND_PREVIOUS},
        {key, VK_F1, static_cast<WORD>(ID_HELP)},
        {shift, VK_F1, ID_CONTEXT_HELP},
        {key, VK_F5, ID_RUN_ONCE},
        {key, VK_F6, ID_RUN_REPEATED},
        {key, VK_F7, ID_RUN_STOP},
    };
    return table;
}

// Gives the same empty result for a missing item and for one with empty text. For example,
// "打开(&O)...\tCtrl+O" gives "打开".
CString CommandCaption(const CMenu& menu, UINT id)
{
    CString text;
    if (!menu.GetMenuString(id, text, MF_BYCOMMAND)) return CString();
    return vyn::ui::StripMenuText(text);
}

// Holds no cache, unlike the tables above: a sheet shown after a change of language needs a fresh
// call. A new text needs its id registered in ShellResources.cpp as well as its line here.
CustomizeTexts CustomizeSheetTexts()
{
    CustomizeTexts texts;
    texts.caption = ShellString(IDS_CUSTOMIZE);
    texts.close = ShellString(IDS_CUSTOMIZE_CLOSE);
    texts.commandsPage = ShellString(IDS_CUSTOMIZE_COMMANDS_PAGE);
    texts.categories = ShellString(IDS_CUSTOMIZE_CATEGORIES);
    texts.commands = ShellString(IDS_CUSTOMIZE_COMMANDS);
    texts.allCommands = ShellString(IDS_ALL_COMMANDS);
    texts.addToBar = ShellString(IDS_CUSTOMIZE_ADD_TO_BAR);
    texts.add = ShellString(IDS_CUSTOMIZE_ADD);
    texts.toolbarsPage = ShellString(IDS_CUSTOMIZE_TOOLBARS_PAGE);
    texts.toolbars = ShellString(IDS_CUSTOMIZE_TOOLBARS);
    texts.showBar = ShellString(IDS_CUSTOMIZE_SHOW_BAR);
    texts.buttons = ShellString(IDS_CUSTOMIZE_BUTTONS);
    texts.showButton = ShellString(IDS_CUSTOMIZE_SHOW_BUTTON);
    texts.reset = ShellString(IDS_CUSTOMIZE_RESET);
    texts.optionsPage = ShellString(IDS_CUSTOMIZE_OPTIONS_PAGE);
    texts.alwaysFullMenus = ShellString(IDS_ALWAYS_FULL_MENUS);
    texts.fullMenusAfterDelay = ShellString(IDS_FULL_MENUS_AFTER_DELAY);
    texts.resetUsage = ShellString(IDS_RESET_MENU_USAGE);
    return texts;
}
