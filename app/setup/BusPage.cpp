/*
 * Shows and edits the buses of the setup sheet in a report control backed by CBusPageModel. Report
 * row i is the model's row i, so notices and commands pass their row numbers straight to the
 * model, and the report is then refreshed from it. Inserting, deleting and moving rebuild all
 * records, while a check change refreshes one row. Leaving or applying the page validates the
 * rows, and only then do they become the working list that others read. The dialog, menu and
 * strings are registered once, before the first page is constructed.
 */
#include "setup/BusPage.h"

#include <mutex>

#include "platform/core/Trace.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Services.h"
#include "triggeredit/EditorMessages.h"
#include "triggeredit/HelpTopic.h"
#include "triggeredit/SetupPageSize.h"

namespace {

using vyn::ui::ControlKind;

// Wide enough for the names the page makes ("MyBus10") and the user's usual ones.
constexpr int kNameWidth = 90;
constexpr int kBitCountWidth = 60;
constexpr int kChannelWidth = 18;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 26;

// Runs its body once per process however many pages are made, and call_once makes a second thread
// wait until the first has finished.
void RegisterBusPage()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const HINSTANCE module = AfxGetInstanceHandle();
        vyn::ui::DialogTemplate t;
        t.caption = "总线/信号";
        t.style = WS_CHILD;
        t.width = kSetupPageWidth;
        t.height = kSetupPageHeight;
        const int x = kSetupPageWidth - 8 - kButtonWidth;
        // Stacks the buttons down the right edge, 8 apart: row 0 starts at y = 8, row 1 at 8 + 1 *
        // (26 + 8) = 42, row 3 at 110.
        auto button = [&](UINT id, const char* text, int row) {
            const int y = 8 + row * (kButtonHeight + 8);
            t.controls.push_back(
                {id, ControlKind::PushButton, text, WS_TABSTOP, {x, y, x + kButtonWidth, y + kButtonHeight}});
        };
        // Takes the width the button column leaves, with a gap of 8 on each side.
        t.controls.push_back({IDC_BUS_REPORT, ControlKind::Custom, "", WS_BORDER, {8, 8, x - 8, kSetupPageHeight - 8}});
        button(IDC_BUS_INSERT, "插入(&A)", 0);
        button(IDC_BUS_DELETE, "删除(&D)", 1);
        button(IDC_BUS_UP, "上移(&U)", 2);
        button(IDC_BUS_DOWN, "下移(&O)", 3);
        vyn::ui::RegisterDialog(module, IDD_BUS_PAGE, t);

        vyn::ui::MenuTemplate menu;
        // The entries hang under one untitled popup because a context menu is shown from a
        // submenu; OnRightClick fetches it with GetSubMenu(0).
        menu.items.push_back({0,
                              "",
                              vyn::ui::MF_POPUP,
                              {{ID_BUS_RENAME, "重命名(&R)", vyn::ui::MF_STRING, {}},
                               {ID_BUS_INSERT, "插入(&A)", vyn::ui::MF_STRING, {}},
                               {ID_BUS_DELETE, "删除(&D)", vyn::ui::MF_STRING, {}}}});
        vyn::ui::RegisterMenu(module, IDR_BUS_MENU, menu);
        // The message values serve as string ids, so ValidateRows can load the text straight from
        // the model's check result.
        vyn::ui::RegisterStrings(module, vyn::ui::kLangNeutral,
                                 {{148, "名称"},
                                  {149, "位数"},
                                  {kBusNameEmpty, BusPageMessageText(kBusNameEmpty)},
                                  {kBusWithoutChannel, BusPageMessageText(kBusWithoutChannel)},
                                  {kBusNameTwice, BusPageMessageText(kBusNameTwice)}});
    });
}

CString PageString(UINT id) { return LoadModuleString(id); }

}  // namespace

// The comma expression registers the dialog before the base constructor receives its id; a call in
// the body would come too late for that.
CBusPage::CBusPage() : CPropertyPage((RegisterBusPage(), IDD_BUS_PAGE), 0, AfxGetInstanceHandle())
{
    // The buttons and the menu entries have different ids but share handlers, so both ways of
    // giving a command behave alike.
    MapCommand(IDC_BUS_INSERT, [this] { OnInsert(); });
    MapCommand(ID_BUS_INSERT, [this] { OnInsert(); });
    MapCommand(IDC_BUS_DELETE, [this] { OnDelete(); });
    MapCommand(ID_BUS_DELETE, [this] { OnDelete(); });
    MapCommand(IDC_BUS_UP, [this] { OnMoveRow(true); });
    MapCommand(IDC_BUS_DOWN, [this] { OnMoveRow(false); });
    MapCommand(ID_BUS_RENAME, [this] { OnRename(); });
    MapCommand(ID_HELP_COMMAND, [this] { ShowHelpTopic(this, "busparticular.htm"); });
}

CBusPage::~CBusPage() = default;

// Only stores the pods. The model's columns are built from them in SetUsableChannels, so call this
// first and that one afterwards.
void CBusPage::SetPods(const std::vector<PodInfo>& pods) { m_pods = pods; }

// Rebuilds the model's columns but leaves the report as it is; RedrawBusList brings a visible page
// up to date.
void CBusPage::SetUsableChannels(const ChannelMask& usable, int channelCount)
{
    m_usable = usable;
    m_channelCount = channelCount;
    m_model.SetChannels(channelCount, usable, m_pods);
}

// Changes the model only; the report shows the buses after the next RedrawBusList or activation.
void CBusPage::SetBuses(const BusArray& buses) { m_model.LoadWorkingList(buses); }

void CBusPage::RedrawBusList()
{
    // Before the dialog exists there is nothing to draw, and OnInitDialog calls this again once
    // the report is attached.
    if (!m_report.m_hWnd) return;
    ShowColumns();
    ShowRows(0);
}

BOOL CBusPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_report.SubclassDlgItem(IDC_BUS_REPORT, this);
    auto* paint = new CBusHeaderPaintManager();
    // The paint manager gets the address of the member, so a later SetPods, which assigns into the
    // same vector, is seen without passing it again.
    paint->SetPods(&m_pods);
    m_report.SetPaintManager(paint);
    m_report.SetMultipleSelection(TRUE);
    RedrawBusList();
    return TRUE;
}

// The column index doubles as the item index in each record, so the order here must match the
// items of CBusRecord and the model's column numbers.
void CBusPage::ShowColumns()
{
    m_report.RemoveAllColumns();
    auto add = [&](int index, const CString& caption, int width) {
        CReportColumn* column = m_report.AddColumn(new CReportColumn(index, caption, width));
        column->SetResizable(FALSE);
        // Rows stay in the working list's order: row i is bus i.
        column->SetSortable(FALSE);
        return column;
    };
    // Only the name column may be resized, which overrides what add has just set.
    add(kBusNameColumn, PageString(148), kNameWidth)->SetResizable(TRUE);
    add(kBitCountColumn, PageString(149), kBitCountWidth)->SetAlignment(DT_CENTER);
    for (int column = kFirstChannelColumn; column < m_model.GetColumnCount(); ++column)
        add(column, m_model.ColumnCaption(column), kChannelWidth)->SetAlignment(DT_CENTER);
}

// Rebuilds all records from the model, so an edit in progress must be committed before. A focus
// outside the rows, such as the -1 from DeleteRows, sets no focus.
void CBusPage::ShowRows(int focus)
{
    m_report.ResetContent();
    for (int row = 0; row < m_model.GetRowCount(); ++row) {
        const BusPageRow& bus = m_model.Row(row);
        auto* record = new CBusRecord(bus.name, bus.channels, m_channelCount, m_usable);
        // The count is worked out from the checks, so typing into it would have no meaning.
        record->GetItem(kBitCountColumn)->SetEditable(FALSE);
        m_report.AddRecord(record);
    }
    m_report.Populate();
    for (int row = 0; row < m_model.GetRowCount(); ++row)
        ShowBitCount(row);
    if (focus >= 0 && focus < m_report.GetRowCount()) m_report.SetFocusedRow(focus);
    m_report.Invalidate();
}

void CBusPage::ShowBitCount(int row)
{
    if (auto* count = dynamic_cast<CReportRecordItemText*>(m_report.GetRecord(row)->GetItem(kBitCountColumn)))
        count->SetValue(m_model.BitCountText(row));
}

// Refreshes all channel cells of the row and not just the clicked one, as a right click can change
// a whole run of them.
void CBusPage::ShowChecks(int row)
{
    CReportRecord* record = m_report.GetRecord(row);
    for (int column = kFirstChannelColumn; column < m_model.GetColumnCount(); ++column)
        record->GetItem(column)->SetChecked(m_model.IsChecked(row, column));
    ShowBitCount(row);
    m_report.Invalidate();
}

BOOL CBusPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // The longer item structure is read only after the sender is known to be the report; other
    // controls' notices may carry just the header.
    if (!header || header->idFrom != IDC_BUS_REPORT) return CPropertyPage::OnNotify(wParam, lParam, result);
    const auto* item = reinterpret_cast<const NMREPORTRECORDITEM*>(lParam);
    // False for a row number outside the model's rows, which the model must not be asked about.
    const bool onRow = item->row >= 0 && item->row < m_model.GetRowCount();
    switch (header->code) {
    case NM_CLICK:
        // Every click counts as a change; a check cell toggles below, with its own notice.
        if (onRow && m_model.ChannelOfColumn(item->column) < 0) m_model.Click(item->row, item->column);
        return TRUE;
    // The model holds the truth: it flips its own bit, and the cells are then set from it.
    case NM_REPORT_CHECKED:
        if (onRow) {
            m_model.Click(item->row, item->column);
            ShowChecks(item->row);
        }
        return TRUE;
    // A notice without an item stores an empty name, which Validate later refuses.
    case NM_REPORT_VALUECHANGED:
        if (onRow && item->column == kBusNameColumn)
            m_model.Rename(item->row, item->item ? item->item->GetCaption() : CString());
        return TRUE;
    case NM_RCLICK: OnRightClick(item->row, item->column, item->pt); return TRUE;
    default: return CPropertyPage::OnNotify(wParam, lParam, result);
    }
}

// On a channel cell this changes checks at once; on the name or bit count column it opens the
// menu.
void CBusPage::OnRightClick(int row, int column, CPoint point)
{
    if (row >= 0 && row < m_model.GetRowCount() && m_model.ChannelOfColumn(column) >= 0) {
        m_model.RightClickChannels(row, column);
        ShowChecks(row);
        return;
    }
    // The row is not tested here, so the menu can open without a bus under the pointer, for
    // instance to insert the first one.
    if (column != kBusNameColumn && column != kBitCountColumn) return;
    CMenu menu;
    if (!menu.LoadMenu(IDR_BUS_MENU, AfxGetInstanceHandle())) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup) return;
    // The notice gives a point inside the report, while TrackPopupMenu expects screen coordinates.
    m_report.ClientToScreen(&point);
    const UINT chosen = static_cast<UINT>(
        popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, point.x, point.y, this));
    // TPM_RETURNCMD makes the menu return the chosen id instead of sending it, so it is sent here
    // to reach the mapped handlers. Zero means the menu was dismissed.
    if (chosen) SendMessage(WM_COMMAND, chosen);
}

void CBusPage::OnInsert()
{
    // Commits a name still being typed, as ShowRows is about to throw its record away.
    m_report.CommitEdit();
    const int row = m_model.InsertRow();
    ShowRows(row);
    // Editing starts on the new row's name at once.
    m_report.EditItem(row, kBusNameColumn);
}

void CBusPage::OnDelete()
{
    m_report.CommitEdit();
    std::vector<int> selected;
    CReportSelectedRows* rows = m_report.GetSelectedRows();
    for (int i = 0; i < rows->GetCount(); ++i)
        selected.push_back(rows->GetAt(i));
    // With nothing selected the focused row is deleted; with neither, the list stays empty and
    // DeleteRows changes nothing.
    if (selected.empty() && m_report.GetFocusedRow() >= 0) selected.push_back(m_report.GetFocusedRow());
    const int focus = m_model.DeleteRows(selected);
    ShowRows(focus);
}

void CBusPage::OnMoveRow(bool up)
{
    m_report.CommitEdit();
    const int row = m_report.GetFocusedRow();
    // The model refuses a move past either end, and also the -1 of a missing focus, for which
    // MoveDown asks for MoveUp(0).
    if (!(up ? m_model.MoveUp(row) : m_model.MoveDown(row))) return;
    // The focus follows the moved bus, so pressing the button again moves the same one further.
    ShowRows(up ? row - 1 : row + 1);
}

void CBusPage::OnRename()
{
    const int row = m_report.GetFocusedRow();
    if (row >= 0) m_report.EditItem(row, kBusNameColumn);
}

// Checks the rows and, if they pass, makes them the working list. On a refusal the working list
// stays as it was, and the message and focus point to the offending row.
BOOL CBusPage::ValidateRows()
{
    // A page whose window was never created has taken no input, so it must not hold up the sheet.
    if (!m_report.m_hWnd) return TRUE;
    m_report.CommitEdit();
    const BusPageCheck check = m_model.Validate();
    if (check.valid) return TRUE;
    AfxMessageBox(PageString(check.message), MB_OK | MB_ICONWARNING);
    // Leaves the refused row as the only one marked.
    m_report.GetSelectedRows()->Clear();
    m_report.SetFocusedRow(check.row);
    m_report.SetFocus();
    return FALSE;
}

BOOL CBusPage::OnSetActive()
{
    // Takes the rows afresh from the last accepted list, so edits that never passed ValidateRows
    // are dropped. Passing the model its own list works, since the rows are a separate vector.
    m_model.LoadWorkingList(m_model.WorkingList());
    ShowRows(0);
    return CPropertyPage::OnSetActive();
}

// A FALSE result keeps the sheet on this page, so other pages never see buses that failed the
// check.
BOOL CBusPage::OnKillActive() { return ValidateRows(); }

BOOL CBusPage::OnApply()
{
    if (!ValidateRows()) return FALSE;
    return CPropertyPage::OnApply();
}
