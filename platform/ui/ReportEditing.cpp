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

void CReportControl::AllowEdit(BOOL allow)
{
    m_allowEdit = allow != FALSE;
    if (!m_allowEdit) CommitEdit();
}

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
    if (!m_allowEdit || !item || !item->IsEditable() || item->GetHasCheckbox()) return FALSE;
    CommitEdit();
    if (auto* colour = dynamic_cast<CReportRecordItemColour*>(item)) return EditColour(row, column, colour);
    auto edit = std::make_unique<CEdit>();
    if (!edit->Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, GetCellRect(row, column), this, kEditId)) return FALSE;
    edit->SetWindowText(item->GetCaption());
    edit->SetSel(0, -1);
    edit->SetFocus();
    m_editRecord = record;
    m_editColumn = column;
    // Leaving the field keeps the text (Enter and Escape are taken in PreTranslateMessage).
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

void CReportControl::CommitEdit() { EndEdit(true); }

void CReportControl::CancelEdit() { EndEdit(false); }

BOOL CReportControl::PreTranslateMessage(MSG* msg)
{
    // Enter and Escape in the edit field end the editing; the dialog around never sees them, so
    // they neither press its default button nor close it.
    if (!msg || msg->message != WM_KEYDOWN || !m_editing || msg->hwnd != m_editing->m_hWnd) return FALSE;
    if (msg->wParam == VK_RETURN) {
        CommitEdit();
        return TRUE;
    }
    if (msg->wParam == VK_ESCAPE) {
        CancelEdit();
        return TRUE;
    }
    return FALSE;
}

void CReportControl::EndEdit(bool keep)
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
    auto* colourItem = dynamic_cast<CReportRecordItemColour*>(item);
    if (keep && colour && colourItem) {
        const COLORREF chosen = m_readPicker(*editor);
        changed = chosen != colourItem->GetColour();
        colourItem->SetColour(chosen);
    } else if (keep && item && !colour) {
        CString text;
        editor->GetWindowText(text);
        changed = item->GetCaption() != text;
        if (changed) item->OnEdited(text);
    }
    if (changed) Notify(NM_REPORT_VALUECHANGED, row, column, CPoint());
    // The keys go on to the list where they went to the field.
    const bool hadFocus = editor->m_hWnd && CWnd::GetFocus() == editor.get();
    if (editor->m_hWnd) editor->DestroyWindow();
    if (hadFocus && m_hWnd) SetFocus();
    Invalidate();
}
