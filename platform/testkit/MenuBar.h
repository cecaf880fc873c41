#pragma once
// The menu bar of a frame as the user's mouse meets it.
class CWnd;

namespace vyn::testkit {

// Presses and releases the left button on the title of the menu bar's popup at `position`, as a
// mouse does; true when its menu opened (it is closed again).
bool ClickMenuBarTitle(CWnd& frame, int position);

}  // namespace vyn::testkit
