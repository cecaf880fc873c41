#pragma once
// The look of the command bars (menu bar, tool bars, status bar): four themes, each a palette and
// a button style. One theme holds for the whole program; bars repaint when it changes.
#include "platform/core/Export.h"
#include "platform/core/Types.h"

namespace vyn::ui {

enum class CommandBarTheme {
    Classic = 0,   // grey, three-dimensional raised buttons
    Flat = 1,      // light bars, hot buttons framed in blue
    Gradient = 2,  // blue gradient bars, orange hot buttons
    Native = 3,    // the desktop's warm grey, rounded hot buttons
};
constexpr int kCommandBarThemeCount = 4;

struct CommandBarPalette {
    COLORREF barTop;     // bar background, top of the gradient
    COLORREF barBottom;  // bar background, bottom (equal to barTop for a plain bar)
    COLORREF barEdge;    // the line under a bar and around the status panes
    COLORREF text;       // labels, pane texts
    COLORREF hotFill;    // a button under the pointer
    COLORREF hotEdge;
    COLORREF pressedFill;  // a button pressed or checked
    COLORREF pressedEdge;
    COLORREF gripper;    // the dots at a bar's left end
    int buttonRadius;    // rounded corners of hot buttons, in pixels
    bool raisedButtons;  // hot buttons drawn raised (three-dimensional) instead of framed
};

PLATFORM_API const CommandBarPalette& PaletteOf(CommandBarTheme theme);

// The program's theme (Native until set). Setting it repaints every bar.
PLATFORM_API void SetCommandBarTheme(CommandBarTheme theme);
PLATFORM_API CommandBarTheme GetCommandBarTheme();
inline const CommandBarPalette& CurrentCommandBarPalette() { return PaletteOf(GetCommandBarTheme()); }

}  // namespace vyn::ui
