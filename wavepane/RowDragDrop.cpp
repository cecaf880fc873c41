/*
 * Runs a drag as a small state machine: a press leads from idle to pressed, a far enough move to
 * dragging, and the release back to idle. PreTranslate feeds it the mouse messages, and the owner
 * steers it through its answers to the registered messages. m_info is shared with the owner by
 * pointer for the length of one drag.
 */
#include "wavepane/RowDragDrop.h"

#include <cstdlib>

#include "platform/ui/UiApp.h"

const DragMessages& RowDragMessages()
{
    // Registered once, on the first call. The numbers are known only at run time, so they cannot
    // serve as case labels.
    static const DragMessages messages{RegisterWindowMessage("WM_DD_DRAGENTER"),
                                       RegisterWindowMessage("WM_DD_DRAGOVER"), RegisterWindowMessage("WM_DD_DRAGDROP"),
                                       RegisterWindowMessage("WM_DD_DRAGABORT")};
    return messages;
}

void CRowDragDrop::Install(CWnd* owner)
{
    m_owner = owner;
    // The window handle is the key, so the owner's window must exist before this call.
    m_windows[owner->m_hWnd] = kSource | kTarget;
}

bool CRowDragDrop::IsDropTarget(HWND hwnd) const
{
    const auto it = m_windows.find(hwnd);
    return it != m_windows.end() && (it->second & kTarget) != 0;
}

bool CRowDragDrop::PreTranslate(const MSG* msg)
{
    if (!m_owner || !msg) return false;
    const auto it = m_windows.find(msg->hwnd);
    if (it == m_windows.end() || (it->second & kSource) == 0) return false;
    // The coordinates are signed: under capture the pointer can be left of or above the window.
    const CPoint point(GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam));
    switch (msg->message) {
    case WM_LBUTTONDOWN:
        // The press reaches the window too; the manager only remembers where it happened.
        Begin(point);
        return false;
    case WM_MOUSEMOVE:
        if (m_state == kIdle) return false;
        Move(point);
        // The move that starts the drag is consumed as well; moves that are still part of a click
        // reach the window.
        return m_state == kDragging;
    case WM_LBUTTONUP: {
        // Read before Release, which ends in the idle state.
        const bool dragging = m_state == kDragging;
        Release(point);
        return dragging;
    }
    default: return false;
    }
}

void CRowDragDrop::Begin(CPoint point)
{
    m_pressPoint = point;
    m_state = kPressed;
    // Capture keeps the moves and the release coming when the pointer leaves the window.
    m_owner->SetCapture();
}

void CRowDragDrop::Move(CPoint point)
{
    const DragMessages& messages = RowDragMessages();
    if (m_state == kPressed) {
        // After a press at (100, 50), a move to (104, 54) is still a click and one to (105, 50)
        // starts the drag.
        if (std::abs(point.x - m_pressPoint.x) <= kDragWidth && std::abs(point.y - m_pressPoint.y) <= kDragHeight)
            return;
        m_info = DragInfo{};
        m_info.source = m_owner->m_hWnd;
        // The enter message carries the place of the press, not the place the pointer has reached
        // by now.
        m_info.point = m_pressPoint;
        const LRESULT accepted = m_owner->SendMessage(messages.enter, static_cast<WPARAM>(m_owner->GetDlgCtrlID()),
                                                      reinterpret_cast<LPARAM>(&m_info));
        // Without the owner's consent and its data there is no drag, and later moves are ignored
        // until the next press.
        if (!accepted || !m_info.data) {
            End();
            return;
        }
        m_state = kDragging;
    }
    // Reset to the owner before each over message; the cursor then follows whatever target the
    // owner's handler leaves here.
    m_info.target = m_owner->m_hWnd;
    m_info.point = point;
    m_owner->SendMessage(messages.over, 0, reinterpret_cast<LPARAM>(&m_info));
    ::SetCursor(LoadCursor(nullptr, IsDropTarget(m_info.target) ? IDC_ARROW : IDC_NO));
}

void CRowDragDrop::Release(CPoint point)
{
    if (m_state == kDragging) {
        const DragMessages& messages = RowDragMessages();
        m_info.point = point;
        if (IsDropTarget(m_info.target))
            m_owner->SendMessage(messages.drop, static_cast<WPARAM>(m_owner->GetDlgCtrlID()),
                                 reinterpret_cast<LPARAM>(&m_info));
        else
            m_owner->SendMessage(messages.abort, 0, 0);
        ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
    }
    End();
}

void CRowDragDrop::End()
{
    if (m_state != kIdle && CWnd::GetCapture() == m_owner) CWnd::ReleaseCapture();
    // This destroys the drag data, so the owner can use it only until its drop or abort handler
    // returns.
    m_info = DragInfo{};
    m_state = kIdle;
}
