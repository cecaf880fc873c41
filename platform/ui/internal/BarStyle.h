#pragma once
// Inside the UI layer only: how bars follow the theme.
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

#include "platform/ui/CDC.h"
#include "platform/ui/CommandBarTheme.h"

namespace vyn::ui {

// Bars that style child widgets (tool-bar buttons, the menu bar) restyle when the theme changes.
void AddThemeListener(const void* key, std::function<void()> restyle);
void RemoveThemeListener(const void* key);

QColor QColorOf(COLORREF colour);
// The bar background of the current theme over `area` (a gradient where the theme has one).
void PaintBarBackground(CDC& dc, const CRect& area);
// Whether the program is laid out from right to left (SetProcessDefaultLayout).
bool IsRightToLeft();
// The left edge of an item placed at `x` (from the leading edge) in a row `rowWidth` wide.
inline int LeadingX(int x, int width, int rowWidth) { return IsRightToLeft() ? rowWidth - x - width : x; }

// Style sheet for a tool bar's buttons and labels, and for the menu bar, in the current theme.
QString ToolBarStyleSheet();
QString MenuBarStyleSheet();
// Gives the widget the sheet unless it has it already: setting even the same sheet repolishes
// the widget and all its children, and bars are restyled on every theme change and menu rebuild.
void SetStyleSheetIfChanged(QWidget* widget, const QString& sheet);

}  // namespace vyn::ui
