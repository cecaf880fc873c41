#pragma once
// The menu bar of a frame as the user's mouse meets it.
#include "platform/core/Types.h"

class CWnd;

namespace vyn::testkit {

// Presses and releases the left button on the title of the menu bar's popup at `position`, as a
// mouse does; true when its menu opened (it is closed again).
bool ClickMenuBarTitle(CWnd& frame, int position);

// Opens the popup at `position` by a click on its title and clicks its item `id`, as a mouse
// does (the command runs from inside the popup's handling of the click); true when the item was
// there to click. A popup deleted before its handling of the click returned fails the test.
bool ChooseMenuBarItem(CWnd& frame, int position, UINT id);

}  // namespace vyn::testkit
