// In-place editing of the report control's cells: an edit field over a text cell, and the
// owner's colour picker over a colour cell.
#include <QLineEdit>

#include <utility>

#include "platform/ui/Controls.h"
#include "platform/ui/ReportControl.h"
#include "platform/ui/internal/ControlHelpers.h"

using namespace vyn::ui;

namespace {
constexpr UINT kEditId = 0xE920;
}  // namespace

void CReportControl::SetColourPicker(ColourPickerFactory make, ColourPickerReader read)
{
    m_makePicker = std::move(make);
    m_readPicker = std::move(read);
}

BOOL CReportControl::EditItem(int row, int column)
{
    CReportRecord* record = GetRecord(row);
    CReportColumn* c = GetColumn(column);
    CReportRecordItem* item = record && c ? record->GetItem(c->GetItemIndex()) : nullptr;
    if (!item || !item->IsEditable() || item->GetHasCheckbox()) return FALSE;
    CommitEdit();
    if (auto* colour = dynamic_cast<CReportRecordItemColour*>(item)) return EditColour(row, column, colour);
    auto edit = std::make_unique<CEdit>();
    if (!edit->Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, GetCellRect(row, column), this, kEditId)) return FALSE;
    edit->SetWindowText(item->GetCaption());
    edit->SetSel(0, -1);
    edit->SetFocus();
    m_editRecord = record;
    m_editColumn = column;
    // Enter and leaving the field keep the text; Escape drops it.
    if (auto* line = As<QLineEdit>(edit.get())) {
        QObject::connect(line, &QLineEdit::editingFinished, line, [this] { CommitEdit(); });
    }
    m_editing = std::move(edit);
    return TRUE;
}

BOOL CReportControl::EditColour(int row, int column, CReportRecordItemColour* item)
{
    if (!m_makePicker || !m_readPicker) return FALSE;  // nobody gave the control a picker
    CRect cell = GetCellRect(row, column);
    cell.DeflateRect(1, 1);
    std::unique_ptr<CWnd> picker = m_makePicker(this, cell, item->GetColour());
    if (!picker || !picker->m_hWnd) return FALSE;
    m_editRecord = GetRecord(row);
    m_editColumn = column;
    m_editingColour = true;
    m_editing = std::move(picker);
    return TRUE;
}

void CReportControl::CommitEdit()
{
    if (!m_editing) return;
    std::unique_ptr<CWnd> editor = std::move(m_editing);
    const bool colour = std::exchange(m_editingColour, false);
    CReportRecord* record = m_editRecord;
    const int row = RowOf(record), column = m_editColumn;
    m_editRecord = nullptr;
    m_editColumn = -1;
    CReportColumn* c = GetColumn(column);
    CReportRecordItem* item = record && c ? record->GetItem(c->GetItemIndex()) : nullptr;
    bool changed = false;
    if (auto* colourItem = dynamic_cast<CReportRecordItemColour*>(item); colour && colourItem) {
        const COLORREF chosen = m_readPicker(*editor);
        changed = chosen != colourItem->GetColour();
        colourItem->SetColour(chosen);
    } else if (item && !colour) {
        CString text;
        editor->GetWindowText(text);
        changed = item->GetCaption() != text;
        if (changed) item->OnEdited(text);
    }
    if (changed) Notify(NM_REPORT_VALUECHANGED, row, column, CPoint());
    if (editor->m_hWnd) editor->DestroyWindow();
    Invalidate();
}
