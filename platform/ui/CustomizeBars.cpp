/*
 * Lets the user rearrange a live frame's tool bars and menu options through a sheet of three
 * pages. The sheet first makes the frame's bars accept drops, then creates the pages, each of
 * which registers its dialog template and ties its controls' notifications to its own functions.
 * No change is held back: the handlers call straight into the frame. List rows stand for bars and
 * categories by position, and for commands and buttons by item data. A command dragged from the
 * commands list travels as decimal text and ends in the same frame call as the Add button.
 */
#include "platform/ui/CustomizeBars.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>

#include <algorithm>
#include <functional>

#include "platform/ui/internal/WndImpl.h"

namespace {

using vyn::ui::ControlKind;

// Rectangles are left, top, right, bottom: the commands list runs from 215 to 450 across, leaving
// a margin of 10 in the width of 460. The list boxes ask for no sorting, because the page uses a
// row's position as an index.
vyn::ui::DialogTemplate CommandsTemplate(const CustomizeTexts& texts)
{
    using P = CCustomizeCommandsPage;
    vyn::ui::DialogTemplate t;
    t.caption = texts.commandsPage;
    t.width = 460;
    t.height = 296;
    t.controls = {
        {IDC_STATIC, ControlKind::Static, texts.categories, 0, {10, 8, 200, 26}},
        {P::IDC_CATEGORY_LIST, ControlKind::ListBox, "", WS_VSCROLL | WS_TABSTOP, {10, 28, 200, 250}},
        {IDC_STATIC, ControlKind::Static, texts.commands, 0, {215, 8, 450, 26}},
        {P::IDC_COMMAND_LIST, ControlKind::ListBox, "", WS_VSCROLL | WS_TABSTOP, {215, 28, 450, 250}},
        {IDC_STATIC, ControlKind::Static, texts.addToBar, 0, {10, 262, 160, 284}},
        {P::IDC_TARGET_BAR, ControlKind::ComboDropList, "", WS_VSCROLL | WS_TABSTOP, {165, 259, 330, 284}},
        {P::IDC_ADD_COMMAND, ControlKind::PushButton, texts.add, WS_TABSTOP, {340, 258, 450, 284}},
    };
    return t;
}

// Gives only ids, kinds and texts; size, styles and rectangles stay at the template's defaults,
// unlike on the other two pages.
vyn::ui::DialogTemplate ToolbarsTemplate(const CustomizeTexts& texts)
{
    using P = CCustomizeToolbarsPage;
    vyn::ui::DialogTemplate t;
    t.caption = texts.toolbarsPage;
    t.controls = {
        {IDC_STATIC, ControlKind::Static, texts.toolbars},
        {P::IDC_BAR_LIST, ControlKind::ListBox, ""},
        {P::IDC_SHOW_BAR, ControlKind::CheckBox, texts.showBar},
        {IDC_STATIC, ControlKind::Static, texts.buttons},
        {P::IDC_BUTTON_LIST, ControlKind::ListBox, ""},
        {P::IDC_SHOW_BUTTON, ControlKind::CheckBox, texts.showButton},
        {P::IDC_RESET_BARS, ControlKind::PushButton, texts.reset},
    };
    return t;
}

vyn::ui::DialogTemplate OptionsTemplate(const CustomizeTexts& texts)
{
    using P = CCustomizeOptionsPage;
    vyn::ui::DialogTemplate t;
    t.caption = texts.optionsPage;
    t.width = 460;
    t.height = 110;
    t.controls = {
        {P::IDC_ALWAYS_FULL_MENUS, ControlKind::CheckBox, texts.alwaysFullMenus, WS_TABSTOP, {10, 10, 450, 32}},
        {P::IDC_FULL_MENUS_AFTER_DELAY,
         ControlKind::CheckBox,
         texts.fullMenusAfterDelay,
         WS_TABSTOP,
         {10, 36, 450, 58}},
        {P::IDC_RESET_USAGE, ControlKind::PushButton, texts.resetUsage, WS_TABSTOP, {10, 72, 240, 98}},
    };
    return t;
}

// Registered anew for every sheet, so the pages speak the language in force.
UINT RegisteredPage(UINT id, const vyn::ui::DialogTemplate& page)
{
    // Runs while the page's base class is still being built, so the template is in place before
    // CPropertyPage receives the id that is returned.
    vyn::ui::RegisterDialog(AfxGetResourceHandle(), id, page);
    return id;
}

// Looks the item up by command id, not by position, so the same call serves commands at any depth
// that GetMenuString reaches.
CString CommandName(const CMenu& menu, UINT id)
{
    CString text;
    menu.GetMenuString(id, text, MF_BYCOMMAND);
    return vyn::ui::StripMenuText(text);
}

// Both ends of the range count as recent-file entries.
bool IsRecentFileEntry(UINT id) { return id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST; }

// Shared by the drag source and the drop targets, which read it afresh at each use. Changing it
// between the start of a drag and its drop would make the bar ignore the command.
CString g_commandDragFormat = "application/x-command-id";

QString CommandDragMimeType() { return vyn::ui::ToQString(g_commandDragFormat.GetString()); }

// The command a drag carries; 0 for anything else.
UINT DraggedCommand(const QMimeData* data)
{
    // Data of another form is left alone here, so a file or text dragged over a bar counts as no
    // command.
    if (!data || !data->hasFormat(CommandDragMimeType())) return 0;
    bool valid = false;
    // The payload is the id in decimal digits: the bytes "32771" give 32771. Text that is no
    // number leaves valid false and yields 0, the same answer as for foreign data.
    const uint id = data->data(CommandDragMimeType()).toUInt(&valid);
    return valid ? static_cast<UINT>(id) : 0;
}

// Starts dragging the list's selected command once the pressed mouse has moved far enough.
class CommandDragSource : public QObject {
public:
    // The list becomes the filter's parent and deletes it. The command is asked for through a
    // function when a drag starts, so it is the selection of that moment.
    CommandDragSource(QListWidget* list, std::function<UINT()> command)
        : QObject(list),
          m_list(list),
          m_command(std::move(command))
    {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The press is only noted and then passed on, so the list can still select the row under
        // the mouse before the drag asks for it.
        if (event->type() == QEvent::MouseButtonPress)
            m_pressedAt = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (event->type() != QEvent::MouseMove) return false;
        const auto* move = static_cast<QMouseEvent*>(event);
        // The distance is the sum of both axes: from (20, 30) to (26, 35) is 6 + 5 = 11, enough
        // for a start distance of 10. Shorter moves and moves without the left button stay with
        // the list.
        if (!(move->buttons() & Qt::LeftButton) ||
            (move->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return false;
        const UINT id = m_command();
        if (!id) return false;
        auto* data = new QMimeData;
        data->setData(CommandDragMimeType(), QByteArray::number(id));
        // The drag takes ownership of the MIME data, and Qt disposes of the drag object itself
        // once it is over; neither is deleted here.
        auto* drag = new QDrag(m_list);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
        // The move that started the drag is swallowed, so the list does not also treat it as a
        // selection gesture.
        return true;
    }

private:
    QListWidget* m_list;
    std::function<UINT()> m_command;
    QPoint m_pressedAt;
};

// Takes commands dropped on a tool bar: the frame adds their buttons.
class CommandDropTarget : public QObject {
public:
    // Has no Qt parent: BarDrops owns it and takes it off the widget before freeing it.
    CommandDropTarget(CFrameWnd& frame, CToolBar& bar) : m_frame(frame), m_bar(bar) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Enter and move events must be accepted too, or Qt would never deliver the drop. All
        // three event types derive from QDropEvent, which makes the cast below valid.
        const bool over = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove;
        if (!over && event->type() != QEvent::Drop) return false;
        auto* drop = static_cast<QDropEvent*>(event);
        const UINT id = DraggedCommand(drop->mimeData());
        // Anything but a command goes on to the bar's own handling.
        if (!id) return false;
        // The button is added on the drop alone; hovering only signals that the bar would take it.
        if (!over) m_frame.AddCommandButton(m_bar, id);
        drop->acceptProposedAction();
        return true;
    }

private:
    CFrameWnd& m_frame;
    CToolBar& m_bar;
};

}  // namespace

void vyn::ui::SetCommandDragFormat(const CString& mimeType) { g_commandDragFormat = mimeType; }

CString vyn::ui::CommandDragFormat() { return g_commandDragFormat; }

// Each bar takes dropped commands while the sheet lives, and is as it was afterwards.
struct CCustomizeSheet::BarDrops {
    struct Bar {
        // Turns null by itself if the widget is destroyed while the sheet is open.
        QPointer<QWidget> widget;
        // The widget's setting before the sheet changed it, put back by the destructor.
        bool acceptedDrops = false;
        std::unique_ptr<CommandDropTarget> target;
    };
    std::vector<Bar> bars;

    explicit BarDrops(CFrameWnd& frame)
    {
        for (const auto& bar : frame.GetToolBars()) {
            QWidget* widget = vyn::ui::WidgetOf(bar.get());
            if (!widget) continue;
            // The current setting must be read before setAcceptDrops(true) overwrites it. Each
            // target lives on the heap, so the pointer given to the widget stays good when the
            // vector grows.
            bars.push_back({widget, widget->acceptDrops(), std::make_unique<CommandDropTarget>(frame, *bar)});
            widget->installEventFilter(bars.back().target.get());
            widget->setAcceptDrops(true);
        }
    }
    ~BarDrops()
    {
        for (Bar& bar : bars) {
            // A bar whose widget has gone in the meantime needs no restoring.
            if (!bar.widget) continue;
            bar.widget->removeEventFilter(bar.target.get());
            bar.widget->setAcceptDrops(bar.acceptedDrops);
        }
    }
};

// Duplicates are dropped within each category and within the full list, but a command in two
// popups shows in both. Popups holding {5, 0, 7, 5} and {7, 9} give {5, 7} and {7, 9}, and {5, 7,
// 9} for all commands before sorting. The full list comes last, even when it is empty.
std::vector<CommandCategory> MenuCommandCategories(const CMenu& menuBar, const CString& allCommands)
{
    std::vector<CommandCategory> categories;
    CommandCategory all{allCommands, {}};
    for (int i = 0; i < menuBar.GetMenuItemCount(); ++i) {
        const CMenu* popup = menuBar.GetSubMenu(i);
        // A top-level item without a popup gives no category, and its command does not reach the
        // full list either.
        if (!popup) continue;
        CString title;
        menuBar.GetMenuString(static_cast<UINT>(i), title, MF_BYPOSITION);
        CommandCategory category{vyn::ui::StripMenuText(title), {}};
        for (UINT id : popup->CommandIds()) {
            if (id == 0 || IsRecentFileEntry(id)) continue;
            if (std::find(category.commands.begin(), category.commands.end(), id) == category.commands.end())
                category.commands.push_back(id);
            if (std::find(all.commands.begin(), all.commands.end(), id) == all.commands.end())
                all.commands.push_back(id);
        }
        categories.push_back(std::move(category));
    }
    // Sorts by the displayed name, not the id; commands with equal names keep their menu order.
    std::stable_sort(all.commands.begin(), all.commands.end(),
                     [&](UINT a, UINT b) { return CommandName(menuBar, a).Compare(CommandName(menuBar, b)) < 0; });
    categories.push_back(std::move(all));
    return categories;
}

// ---- the commands page ------------------------------------------------------------------------
CCustomizeCommandsPage::CCustomizeCommandsPage(CFrameWnd& frame, const CustomizeTexts& texts)
    : CPropertyPage(RegisteredPage(IDD, CommandsTemplate(texts))),
      m_frame(frame)
{
    // The categories are taken once, at construction. A frame without a menu leaves them empty,
    // and the page then lists no commands.
    if (const CMenu* menu = frame.GetMenu()) m_categories = MenuCommandCategories(*menu, texts.allCommands);
    MapControlNotify(LBN_SELCHANGE, IDC_CATEGORY_LIST, [this] { FillCommands(); });
    MapCommand(IDC_ADD_COMMAND, [this] { AddSelectedCommand(); });
}

BOOL CCustomizeCommandsPage::OnInitDialog()
{
    m_categoryList = dynamic_cast<CListBox*>(GetDlgItem(IDC_CATEGORY_LIST));
    m_commandList = dynamic_cast<CListBox*>(GetDlgItem(IDC_COMMAND_LIST));
    m_targetBar = dynamic_cast<CComboBox*>(GetDlgItem(IDC_TARGET_BAR));
    if (!m_categoryList || !m_commandList || !m_targetBar) return FALSE;
    // Row i of this list stands for m_categories[i], and FillCommands relies on that. The target
    // bars below are matched with GetToolBars() in the same way.
    for (const CommandCategory& category : m_categories)
        m_categoryList->AddString(category.name);
    if (m_categoryList->GetCount() > 0) m_categoryList->SetCurSel(0);
    for (const auto& bar : m_frame.GetToolBars())
        m_targetBar->AddString(bar->GetTitle());
    if (m_targetBar->GetCount() > 0) m_targetBar->SetCurSel(0);
    // Fills the list for the first category directly instead of counting on a selection
    // notification.
    FillCommands();
    // Item views receive mouse events on their viewport, so the filter goes there and not on the
    // list itself. Its function captures this page, so the list must not outlive the page.
    if (auto* list = qobject_cast<QListWidget*>(vyn::ui::WidgetOf(m_commandList)))
        list->viewport()->installEventFilter(new CommandDragSource(list, [this] { return SelectedCommand(); }));
    return TRUE;
}

UINT CCustomizeCommandsPage::SelectedCommand() const
{
    // The pointer is null until OnInitDialog has run, so an early call answers 0 instead of
    // failing.
    const int index = m_commandList ? m_commandList->GetCurSel() : -1;
    return index >= 0 ? static_cast<UINT>(m_commandList->GetItemData(index)) : 0;
}

void CCustomizeCommandsPage::FillCommands()
{
    // Emptied before the checks, so that a missing selection or menu leaves no commands of the
    // previous category behind.
    m_commandList->ResetContent();
    const int category = m_categoryList->GetCurSel();
    const CMenu* menu = m_frame.GetMenu();
    if (category < 0 || category >= static_cast<int>(m_categories.size()) || !menu) return;
    for (UINT id : m_categories[static_cast<size_t>(category)].commands) {
        const int index = m_commandList->AddString(CommandName(*menu, id));
        // The id goes into the item data because SelectedCommand reads it back from there; the
        // text serves display only.
        m_commandList->SetItemData(index, id);
    }
    if (m_commandList->GetCount() > 0) m_commandList->SetCurSel(0);
}

void CCustomizeCommandsPage::AddSelectedCommand()
{
    const UINT command = SelectedCommand();
    const int bar = m_targetBar->GetCurSel();
    const auto& bars = m_frame.GetToolBars();
    // The bars are fetched anew for each click, so the position is checked against their present
    // number.
    if (!command || bar < 0 || bar >= static_cast<int>(bars.size())) return;
    m_frame.AddCommandButton(*bars[static_cast<size_t>(bar)], command);
}

// ---- the tool bars page -----------------------------------------------------------------------
CCustomizeToolbarsPage::CCustomizeToolbarsPage(CFrameWnd& frame, const CustomizeTexts& texts)
    : CPropertyPage(RegisteredPage(IDD, ToolbarsTemplate(texts))),
      m_frame(frame)
{
    // Choosing a bar refills the buttons, which also refreshes the button's check box; choosing a
    // button refreshes that box alone.
    MapControlNotify(LBN_SELCHANGE, IDC_BAR_LIST, [this] { FillButtons(); });
    MapControlNotify(LBN_SELCHANGE, IDC_BUTTON_LIST, [this] { ShowButtonState(); });
    MapCommand(IDC_SHOW_BAR, [this] { ShowSelectedBar(); });
    MapCommand(IDC_SHOW_BUTTON, [this] { ShowSelectedButton(); });
    MapCommand(IDC_RESET_BARS, [this] { ResetBars(); });
}

BOOL CCustomizeToolbarsPage::OnInitDialog()
{
    m_bars = dynamic_cast<CListBox*>(GetDlgItem(IDC_BAR_LIST));
    m_buttons = dynamic_cast<CListBox*>(GetDlgItem(IDC_BUTTON_LIST));
    m_showBar = dynamic_cast<CButton*>(GetDlgItem(IDC_SHOW_BAR));
    m_showButton = dynamic_cast<CButton*>(GetDlgItem(IDC_SHOW_BUTTON));
    if (!m_bars || !m_buttons || !m_showBar || !m_showButton) return FALSE;
    FillBars();
    return TRUE;
}

BOOL CCustomizeToolbarsPage::OnSetActive()
{
    // The page may become active before its controls have been found. Refilling puts the selection
    // back on the first button.
    if (m_buttons) FillButtons();
    return TRUE;
}

CToolBar* CCustomizeToolbarsPage::SelectedBar() const
{
    const int index = m_bars->GetCurSel();
    const auto& bars = m_frame.GetToolBars();
    // Rows follow the order of the frame's bars; a position past the end, after bars have gone,
    // gives null.
    return index >= 0 && index < static_cast<int>(bars.size()) ? bars[static_cast<size_t>(index)].get() : nullptr;
}

UINT CCustomizeToolbarsPage::SelectedButton() const
{
    const int index = m_buttons->GetCurSel();
    return index >= 0 ? static_cast<UINT>(m_buttons->GetItemData(index)) : 0;
}

void CCustomizeToolbarsPage::FillBars()
{
    m_bars->ResetContent();
    for (const auto& bar : m_frame.GetToolBars()) {
        CString name = bar->GetTitle();
        // A bar without a title still gets a row, named by its control id as in "Toolbar 59392".
        // Skipping it would shift the later rows away from their bars.
        if (name.IsEmpty()) name.Format("Toolbar %u", static_cast<UINT>(bar->GetDlgCtrlID()));
        m_bars->AddString(name);
    }
    if (m_bars->GetCount() > 0) m_bars->SetCurSel(0);
    FillButtons();
}

void CCustomizeToolbarsPage::FillButtons()
{
    m_buttons->ResetContent();
    CToolBar* bar = SelectedBar();
    // With no bar selected the box is cleared and the button list stays empty.
    m_showBar->SetCheck(bar && (bar->GetStyle() & WS_VISIBLE) ? BST_CHECKED : BST_UNCHECKED);
    if (!bar) return;
    for (UINT id : bar->GetButtonIds()) {
        CString name = bar->GetButtonText(id);
        // A button without text is listed by its command id, such as "#32771".
        if (name.IsEmpty()) name.Format("#%u", id);
        const int index = m_buttons->AddString(name);
        m_buttons->SetItemData(index, id);
    }
    if (m_buttons->GetCount() > 0) m_buttons->SetCurSel(0);
    ShowButtonState();
}

void CCustomizeToolbarsPage::ShowButtonState()
{
    CToolBar* bar = SelectedBar();
    m_showButton->SetCheck(bar && bar->IsButtonShown(SelectedButton()) ? BST_CHECKED : BST_UNCHECKED);
}

void CCustomizeToolbarsPage::ShowSelectedBar()
{
    // The box already shows the state the user wants, so the bar is made to follow it.
    if (CToolBar* bar = SelectedBar()) m_frame.ShowControlBar(bar, m_showBar->GetCheck() == BST_CHECKED);
}

void CCustomizeToolbarsPage::ShowSelectedButton()
{
    CToolBar* bar = SelectedBar();
    // SelectedButton gives 0 when no row is selected, and then there is nothing to switch.
    if (!bar || !SelectedButton()) return;
    bar->ShowButton(SelectedButton(), m_showButton->GetCheck() == BST_CHECKED);
    // Showing or hiding a button can change the bar's size, so the frame lays its bars out again.
    m_frame.RecalcLayout();
}

void CCustomizeToolbarsPage::ResetBars()
{
    for (const auto& bar : m_frame.GetToolBars()) {
        bar->Reset();
        // The reset also brings back bars the user had hidden. FillButtons afterwards updates both
        // check boxes for the bar that is still selected.
        m_frame.ShowControlBar(bar.get(), TRUE);
    }
    FillButtons();
}

// ---- the options page -------------------------------------------------------------------------
CCustomizeOptionsPage::CCustomizeOptionsPage(CFrameWnd& frame, const CustomizeTexts& texts)
    : CPropertyPage(RegisteredPage(IDD, OptionsTemplate(texts))),
      m_frame(frame)
{
    // Both boxes share one handler, which reads the pair together, so it need not know which was
    // clicked.
    MapCommand(IDC_ALWAYS_FULL_MENUS, [this] { TakeOptions(); });
    MapCommand(IDC_FULL_MENUS_AFTER_DELAY, [this] { TakeOptions(); });
    MapCommand(IDC_RESET_USAGE, [this] { m_frame.MenuUsage().ResetUsage(); });
}

BOOL CCustomizeOptionsPage::OnInitDialog()
{
    ShowOptions();
    return TRUE;
}

void CCustomizeOptionsPage::ShowOptions()
{
    const CMenuUsage& usage = m_frame.MenuUsage();
    CheckDlgButton(IDC_ALWAYS_FULL_MENUS, usage.alwaysShowFullMenus ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_FULL_MENUS_AFTER_DELAY, usage.showFullMenusAfterDelay ? BST_CHECKED : BST_UNCHECKED);
    // The delay matters only while menus are shortened.
    if (CWnd* delay = GetDlgItem(IDC_FULL_MENUS_AFTER_DELAY)) delay->EnableWindow(!usage.alwaysShowFullMenus);
}

void CCustomizeOptionsPage::TakeOptions()
{
    // A reference to the frame's own record: the assignments take effect without any further step.
    CMenuUsage& usage = m_frame.MenuUsage();
    usage.alwaysShowFullMenus = IsDlgButtonChecked(IDC_ALWAYS_FULL_MENUS) == BST_CHECKED;
    usage.showFullMenusAfterDelay = IsDlgButtonChecked(IDC_FULL_MENUS_AFTER_DELAY) == BST_CHECKED;
    // Run again for its side effect on the delay box, which is enabled or disabled according to
    // the new choice.
    ShowOptions();
}

// ---- the sheet --------------------------------------------------------------------------------
CCustomizeSheet::CCustomizeSheet(CFrameWnd& frame, CustomizeTexts texts)
    : CPropertySheet(texts.caption, &frame),
      m_barDrops(std::make_unique<BarDrops>(frame)),
      m_texts(std::move(texts)),
      m_commands(std::make_unique<CCustomizeCommandsPage>(frame, m_texts)),
      m_toolbars(std::make_unique<CCustomizeToolbarsPage>(frame, m_texts)),
      m_options(std::make_unique<CCustomizeOptionsPage>(frame, m_texts))
{
    // The pages appear in the order they are added. The sheet keeps ownership through its members
    // and hands over plain pointers. The pages were built from m_texts, since texts had been moved
    // from by then.
    AddPage(m_commands.get());
    AddPage(m_toolbars.get());
    AddPage(m_options.get());
}

// Once the window is gone the members are destroyed in reverse order: the pages first and BarDrops
// last, which gives the tool bars back their former drop setting.
CCustomizeSheet::~CCustomizeSheet()
{
    if (m_hWnd) DestroyWindow();  // the pages go with the sheet's window, before their objects
}

// Every change applied as it was made: one button closes the sheet.
BOOL CCustomizeSheet::OnInitDialog()
{
    CWnd* close = GetDlgItem(IDOK);
    CWnd* apply = GetDlgItem(static_cast<int>(ID_APPLY_NOW));
    if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->ShowWindow(SW_HIDE);
    // Without both buttons there is no place to take over, and the sheet keeps its layout.
    if (!close || !apply) return TRUE;
    CRect lastPlace;  // the close button takes the place at the right
    apply->GetWindowRect(&lastPlace);
    // GetWindowRect answers in screen coordinates, while MoveWindow expects the parent's client
    // coordinates.
    ScreenToClient(&lastPlace);
    apply->ShowWindow(SW_HIDE);
    close->MoveWindow(lastPlace);
    close->SetWindowText(m_texts.close);
    return TRUE;
}
