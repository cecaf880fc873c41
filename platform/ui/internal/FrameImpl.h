#pragma once
// Inside the UI layer only: the toolkit widgets of frames.
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "platform/ui/CWnd.h"

class CCmdTarget;
class CFrameWnd;

namespace vyn::ui {

// A frame's window: the toolkit's main window (menu bar, tool bars, dock areas, status bar,
// central widget). Closing asks the frame (WM_CLOSE); dropped files become WM_DROPFILES.
class FrameWidget : public QMainWindow {
public:
    FrameWidget(CWnd* frame, QWidget* parent, Qt::WindowFlags flags);
    HWND hwnd = nullptr;
    bool acceptFiles = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// The routing target that update-UI and commands of `wnd` start from: its frame (which routes
// to its active view first), or the window itself when it is a command target.
CCmdTarget* CommandTargetFor(CWnd* wnd);
// The frame's client area of a multi-document main frame.
QMdiArea* MdiAreaOf(CFrameWnd* frame);

}  // namespace vyn::ui
