#pragma once
// Whether a window takes the mouse, as the window system delivers it.
#include <memory>

#include "platform/ui/CWnd.h"

namespace vyn::testkit {

// A click (press and release of the left button) that comes in as the window system's would, so
// the toolkit keeps it from a window a modal one holds; true when the press reached `window`.
bool ClickReaches(CWnd& window, CPoint clientPoint);

// How a click is given: through the toolkit's entry for the window system's input (any platform),
// or as real pointer input to the X server (ScreenInput.h) with press and release together (as
// `xdotool click` sends them) or a moment apart (as a hand does).
enum class ClickWay { Toolkit, ScreenTogether, ScreenApart };

// While it lives, clicks the item `id` of the first popup menu that opens (the real menu, from
// inside its own loop), once the window system shows it. Menus left showing once the click was
// handled (the click went elsewhere: the menu stayed, or another opened over it) are closed, so the
// test goes on, and noted.
class PopupItemClicker {
public:
    explicit PopupItemClicker(UINT id, ClickWay way = ClickWay::Toolkit);
    ~PopupItemClicker();
    PopupItemClicker(const PopupItemClicker&) = delete;
    PopupItemClicker& operator=(const PopupItemClicker&) = delete;
    bool Clicked() const;         // a menu opened with the item, and the click was given
    bool MenuStayedOpen() const;  // a menu still showed once the click was handled
    bool Settled() const;         // the click was given and no menu shows any more

private:
    struct Watch;
    std::unique_ptr<Watch> m_watch;
};

}  // namespace vyn::testkit
