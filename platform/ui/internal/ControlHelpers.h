#pragma once
// Inside the UI layer only: how controls tell their parents what happened.
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/internal/WndImpl.h"

namespace vyn::ui {

// Where list, combo and tree items keep their data value.
constexpr int kDataRole = Qt::UserRole + 1;

// WM_COMMAND (id, code) with the control's handle, to the control's parent.
inline void NotifyParent(CWnd* control, UINT code)
{
    if (!control || !control->m_hWnd) return;
    if (CWnd* parent = control->GetParent()) {
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(control->GetDlgCtrlID(), code),
                            reinterpret_cast<LPARAM>(control->m_hWnd));
    }
}

// The same from a control's widget, for the toolkit's signals: through the window bound to the
// widget when the signal comes, which after DDX_Control subclassed the control is no longer the
// window that made the widget (an editable drop-down's typing goes this way).
inline void NotifyParentOf(const QObject* widget, UINT code) { NotifyParent(WndFromWidget(widget), code); }

// WM_NOTIFY with the header filled in; returns the parent's answer.
template <typename Record>
LRESULT NotifyParentRecord(CWnd* control, UINT code, Record& record)
{
    if (!control || !control->m_hWnd) return 0;
    NMHDR& header = reinterpret_cast<NMHDR&>(record);
    header.hwndFrom = control->m_hWnd;
    header.idFrom = static_cast<UINT_PTR>(control->GetDlgCtrlID());
    header.code = code;
    CWnd* parent = control->GetParent();
    return parent ? parent->SendMessage(WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&record)) : 0;
}

// UpdateData of dialogs and form views: runs their exchange; a failed one (the user was told)
// answers FALSE.
BOOL RunDataExchange(CWnd* window, BOOL saveAndValidate, const std::function<void(CDataExchange*)>& exchange);

// The text a tooltip's owner put into its answer to TTN_NEEDTEXT.
CString TipText(NMTTDISPINFO& info);
// Shows a tip below a point of a window (an empty text hides the tip); maxWidth < 0: no limit.
void ShowTip(CWnd* wnd, POINT clientPoint, const CString& text, int maxWidth);

// Owner-drawn list rows (LVS_OWNERDRAWFIXED): each row is drawn by the list's parent.
void DrawRowsByParent(CListCtrl* list, QWidget* view);

template <typename W>
W* As(const CWnd* wnd)
{
    return qobject_cast<W*>(WidgetOf(wnd));
}

}  // namespace vyn::ui
