#pragma once
// Row drag and drop: a small manager that watches the mouse on registered windows and turns a
// press, a move beyond the system's drag rectangle and a release into four registered messages
// to its owner ("WM_DD_DRAGENTER", "WM_DD_DRAGOVER", "WM_DD_DRAGDROP", "WM_DD_DRAGABORT").
#include <map>
#include <memory>

#include "platform/core/CString.h"
#include "platform/ui/CWnd.h"
#include "wavepane/WavePaneExport.h"

// What a drag carries: the dragged row's name and index.
class WAVEPANE_API CRowDragData {
public:
    static constexpr int kMaxImageWidth = 64;
    CRowDragData(CString name, int index) : m_name(std::move(name)), m_index(index) {}
    const CString& Name() const { return m_name; }
    int Index() const { return m_index; }

private:
    CString m_name;
    int m_index;
};

struct DragInfo {
    HWND source = nullptr;
    HWND target = nullptr;
    std::unique_ptr<CRowDragData> data;  // supplied by the owner's answer to the enter message
    POINT point{};                       // owner's client coordinates; the target's at the drop
};

struct DragMessages {
    UINT enter, over, drop, abort;
};
WAVEPANE_API const DragMessages& RowDragMessages();

class WAVEPANE_API CRowDragDrop {
public:
    enum State { kIdle = 0, kPressed = 1, kDragging = 2 };
    static constexpr int kSource = 1;
    static constexpr int kTarget = 2;
    // The desktop's drag rectangle: a move within it from the press is still a click.
    static constexpr int kDragWidth = 4;
    static constexpr int kDragHeight = 4;

    // Registers the owner as drag source and drop target.
    void Install(CWnd* owner);
    // A mouse message of the owner: true when the manager consumed it.
    bool PreTranslate(const MSG* msg);
    bool IsDropTarget(HWND hwnd) const;
    State GetState() const { return m_state; }

private:
    void Begin(CPoint point);
    void Move(CPoint point);
    void Release(CPoint point);
    void End();

    CWnd* m_owner = nullptr;
    std::map<HWND, int> m_windows;
    State m_state = kIdle;
    CPoint m_pressPoint;
    DragInfo m_info;
};
