#pragma once
// What a user would find wrong with a dialog's layout, for tests that open every dialog.
#include <string>
#include <vector>

class CWnd;

namespace vyn::testkit {

// A window larger than the screen (top-level windows only), a shown control reaching outside the
// window's client area, two shown controls over each other (a group box may hold others; a
// control inside a scrolling area is measured within it). Each fault is one line naming the
// controls by id and text.
std::vector<std::string> LayoutFaults(CWnd& window, int screenWidth, int screenHeight);

}  // namespace vyn::testkit
