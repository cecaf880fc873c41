#pragma once
// Customising a frame's command bars, in a sheet of pages: the commands page (the menu's commands
// by category, to put on a tool bar), the tool bars page (which bars and which of a bar's buttons
// show, and a reset to the bars as the program made them) and the options page (shortened or full
// menus). Changes apply at once, as the user makes them; the sheet's one button closes it. While
// the sheet is open, a command dragged from the commands page onto a tool bar lands there.
#include <memory>
#include <vector>

#include "platform/ui/CDialog.h"
#include "platform/ui/Frame.h"

// The sheet's texts, in the program's language (English unless the program gives its own).
struct CustomizeTexts {
    CString caption = "Customize";
    CString close = "Close";
    CString commandsPage = "Commands";
    CString categories = "Categories:";
    CString commands = "Commands:";
    CString allCommands = "All Commands";
    CString addToBar = "Add to tool bar:";
    CString add = "Add";
    CString toolbarsPage = "Toolbars";
    CString toolbars = "Toolbars:";
    CString showBar = "Show this toolbar";
    CString buttons = "Buttons:";
    CString showButton = "Show this button";
    CString reset = "Reset";
    CString optionsPage = "Options";
    CString alwaysFullMenus = "Always show full menus";
    CString fullMenusAfterDelay = "Show full menus after a short delay";
    CString resetUsage = "Reset menu usage data";
};

// A category of the commands page: a popup of the menu bar (its commands in menu order), or every
// command of the menu bar sorted by name.
struct CommandCategory {
    CString name;
    std::vector<UINT> commands;
};
// The categories the frame's menu bar gives: one per popup, by its title, then all commands.
// Separators, sub-menus' titles and the recent-file entries are no commands.
PLATFORM_API std::vector<CommandCategory> MenuCommandCategories(const CMenu& menuBar, const CString& allCommands);

namespace vyn::ui {
// The form in which a command travels by drag and drop, from the commands page to a tool bar: a
// MIME type that the program names at start-up (a neutral one until then).
PLATFORM_API void SetCommandDragFormat(const CString& mimeType);
PLATFORM_API CString CommandDragFormat();
}  // namespace vyn::ui

class PLATFORM_API CCustomizeCommandsPage : public CPropertyPage {
public:
    static constexpr UINT IDD = 0x6A10, IDC_CATEGORY_LIST = 0x6A11, IDC_COMMAND_LIST = 0x6A12, IDC_TARGET_BAR = 0x6A13,
                          IDC_ADD_COMMAND = 0x6A14;
    CCustomizeCommandsPage(CFrameWnd& frame, const CustomizeTexts& texts);
    BOOL OnInitDialog() override;
    // The selected command, 0 when none.
    UINT SelectedCommand() const;

private:
    void FillCommands();
    void AddSelectedCommand();
    CFrameWnd& m_frame;
    std::vector<CommandCategory> m_categories;
    CListBox* m_categoryList = nullptr;
    CListBox* m_commandList = nullptr;
    CComboBox* m_targetBar = nullptr;
};

class PLATFORM_API CCustomizeToolbarsPage : public CPropertyPage {
public:
    static constexpr UINT IDD = 0x6A00, IDC_BAR_LIST = 0x6A01, IDC_SHOW_BAR = 0x6A02, IDC_BUTTON_LIST = 0x6A03,
                          IDC_SHOW_BUTTON = 0x6A04, IDC_RESET_BARS = 0x6A05;
    CCustomizeToolbarsPage(CFrameWnd& frame, const CustomizeTexts& texts);
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;  // the buttons the commands page added show here

private:
    CToolBar* SelectedBar() const;
    UINT SelectedButton() const;
    void FillBars();
    void FillButtons();
    void ShowButtonState();
    void ShowSelectedBar();
    void ShowSelectedButton();
    void ResetBars();

    CFrameWnd& m_frame;
    // The template's controls, valid while the page's window exists.
    CListBox* m_bars = nullptr;
    CListBox* m_buttons = nullptr;
    CButton* m_showBar = nullptr;
    CButton* m_showButton = nullptr;
};

class PLATFORM_API CCustomizeOptionsPage : public CPropertyPage {
public:
    static constexpr UINT IDD = 0x6A20, IDC_ALWAYS_FULL_MENUS = 0x6A21, IDC_FULL_MENUS_AFTER_DELAY = 0x6A22,
                          IDC_RESET_USAGE = 0x6A23;
    CCustomizeOptionsPage(CFrameWnd& frame, const CustomizeTexts& texts);
    BOOL OnInitDialog() override;

private:
    void ShowOptions();
    void TakeOptions();
    CFrameWnd& m_frame;
};

class PLATFORM_API CCustomizeSheet : public CPropertySheet {
public:
    explicit CCustomizeSheet(CFrameWnd& frame, CustomizeTexts texts = {});
    ~CCustomizeSheet() override;
    BOOL OnInitDialog() override;
    CCustomizeCommandsPage& CommandsPage() { return *m_commands; }
    CCustomizeToolbarsPage& ToolbarsPage() { return *m_toolbars; }
    CCustomizeOptionsPage& OptionsPage() { return *m_options; }

private:
    struct BarDrops;  // the bars' readiness to take dropped commands, while the sheet is open
    std::unique_ptr<BarDrops> m_barDrops;
    CustomizeTexts m_texts;
    std::unique_ptr<CCustomizeCommandsPage> m_commands;
    std::unique_ptr<CCustomizeToolbarsPage> m_toolbars;
    std::unique_ptr<CCustomizeOptionsPage> m_options;
};
