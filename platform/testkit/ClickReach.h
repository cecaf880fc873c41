#pragma once
// Whether a window takes the mouse, as the window system delivers it.
#include <memory>

#include "platform/ui/CWnd.h"

namespace vyn::testkit {

// A click (press and release of the left button) that comes in as the window system's would, so
// the toolkit keeps it from a window a modal one holds; true when the press reached `window`.
bool ClickReaches(CWnd& window, CPoint clientPoint);

// While it lives, clicks the item `id` of the first popup menu that opens (the real menu, from
// inside its own loop), as the window system delivers a click. A menu left showing after that click
// (the click went elsewhere) is closed, so the test goes on, and noted.
class PopupItemClicker {
public:
    explicit PopupItemClicker(UINT id);
    ~PopupItemClicker();
    PopupItemClicker(const PopupItemClicker&) = delete;
    PopupItemClicker& operator=(const PopupItemClicker&) = delete;
    bool Clicked() const;         // a menu opened with the item, and the click was given
    bool MenuStayedOpen() const;  // that menu still showed after the click

private:
    struct Watch;
    std::unique_ptr<Watch> m_watch;
};

}  // namespace vyn::testkit
