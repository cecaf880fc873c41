/*
 * Keeps the one theme in force for the program and turns its palette into what the bars show: a
 * painted background for code with a device context, and style sheets for the toolkit's own
 * widgets. Both read the current palette when called, so nothing derived from a theme is stored
 * here. SetCommandBarTheme stores the new theme first and then calls the registered listeners, so
 * a listener that asks for a sheet gets the new look.
 */
#include "platform/ui/CommandBarTheme.h"

#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>

#include "platform/ui/internal/BarStyle.h"

namespace vyn::ui {
namespace {

// Index = CommandBarTheme.
constexpr CommandBarPalette kPalettes[kCommandBarThemeCount] = {
    // Classic: the grey of old desktops; buttons rise under the pointer and sink when pressed.
    {RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(0, 0, 0), RGB(212, 208, 200), RGB(255, 255, 255),
     RGB(228, 226, 222), RGB(128, 128, 128), RGB(128, 128, 128), 0, true},
    // Flat: light bars; hot buttons pale blue framed in dark blue.
    {RGB(246, 245, 242), RGB(236, 234, 228), RGB(200, 196, 186), RGB(0, 0, 0), RGB(193, 210, 238), RGB(49, 106, 197),
     RGB(152, 181, 226), RGB(49, 106, 197), RGB(160, 156, 148), 0, false},
    // Gradient: blue bars fading downwards; hot buttons orange framed in navy.
    {RGB(221, 236, 254), RGB(129, 169, 226), RGB(59, 97, 156), RGB(0, 0, 0), RGB(255, 238, 194), RGB(0, 0, 128),
     RGB(254, 145, 78), RGB(0, 0, 128), RGB(39, 65, 118), 0, false},
    // Native: the desktop's warm grey with rounded, softly framed hot buttons.
    {RGB(250, 249, 245), RGB(236, 233, 216), RGB(172, 168, 153), RGB(0, 0, 0), RGB(255, 255, 255), RGB(206, 199, 174),
     RGB(226, 223, 210), RGB(156, 150, 128), RGB(193, 190, 179), 3, false},
};

std::atomic<int> g_theme{static_cast<int>(CommandBarTheme::Native)};

}  // namespace

// A value outside the four themes gets the Native palette, so the index stays within the table.
// The reference is to static data and remains valid.
const CommandBarPalette& PaletteOf(CommandBarTheme theme)
{
    const int index = static_cast<int>(theme);
    return kPalettes[index >= 0 && index < kCommandBarThemeCount ? index : static_cast<int>(CommandBarTheme::Native)];
}

std::map<const void*, std::function<void()>>& Listeners()
{
    static std::map<const void*, std::function<void()>> listeners;
    return listeners;
}

void SetCommandBarTheme(CommandBarTheme theme)
{
    g_theme = static_cast<int>(theme);
    // Bars read the palette when they paint; those that style their buttons are told.
    const auto listeners = Listeners();
    // The loop runs over a copy, so a callback may add or remove listeners without upsetting the
    // iteration; such changes count from the next theme switch.
    for (const auto& [key, restyle] : listeners)
        restyle();
}

// There is one callback per key: registering a key again replaces its earlier callback.
void AddThemeListener(const void* key, std::function<void()> restyle) { Listeners()[key] = std::move(restyle); }
void RemoveThemeListener(const void* key) { Listeners().erase(key); }

CommandBarTheme GetCommandBarTheme() { return static_cast<CommandBarTheme>(g_theme.load()); }

}  // namespace vyn::ui

namespace vyn::ui {

QColor QColorOf(COLORREF colour) { return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }

bool IsRightToLeft() { return QGuiApplication::layoutDirection() == Qt::RightToLeft; }

// Moves a colour channel step/steps of the way. The difference is signed, so falling gradients
// work too: 221 to 129 at step 10 of 23 gives 221 - 920 / 23 = 181. The lower bound of 1 avoids
// dividing by zero when the gradient is a single row.
static BYTE Blend(BYTE from, BYTE to, int step, int steps)
{
    return static_cast<BYTE>(from + (static_cast<int>(to) - from) * step / std::max(steps, 1));
}

void PaintBarBackground(CDC& dc, const CRect& area)
{
    const CommandBarPalette& p = CurrentCommandBarPalette();
    // The last row is kept for the edge line. A bar 25 high has 24 gradient rows, numbered 0 to
    // 23, and blending over 23 steps makes the last one reach barBottom exactly.
    const int lines = area.Height() - 1;
    for (int i = 0; i < lines; ++i) {
        const COLORREF colour = RGB(Blend(GetRValue(p.barTop), GetRValue(p.barBottom), i, lines - 1),
                                    Blend(GetGValue(p.barTop), GetGValue(p.barBottom), i, lines - 1),
                                    Blend(GetBValue(p.barTop), GetBValue(p.barBottom), i, lines - 1));
        dc.FillSolidRect(area.left, area.top + i, area.Width(), 1, colour);
    }
    dc.FillSolidRect(area.left, area.bottom - 1, area.Width(), 1, p.barEdge);
}

static QString Css(COLORREF colour) { return QColorOf(colour).name(); }

QString ToolBarStyleSheet()
{
    const CommandBarPalette& p = CurrentCommandBarPalette();
    const QString radius = QString::number(p.buttonRadius);
    QString hot = "background:" + Css(p.hotFill) + ";";
    QString pressed = "background:" + Css(p.pressedFill) + ";";
    if (p.raisedButtons) {
        // Three-dimensional: light top-left, shadow bottom-right; pressed the other way round.
        hot += "border-style:solid;border-width:1px;border-color:" + Css(p.hotEdge) + " " + Css(p.pressedEdge) + " " +
               Css(p.pressedEdge) + " " + Css(p.hotEdge) + ";";
        // The four border colours are listed as top, right, bottom, left.
        pressed += "border-style:solid;border-width:1px;border-color:" + Css(p.pressedEdge) + " " + Css(p.hotEdge) +
                   " " + Css(p.hotEdge) + " " + Css(p.pressedEdge) + ";";
    } else {
        hot += "border:1px solid " + Css(p.hotEdge) + ";";
        pressed += "border:1px solid " + Css(p.pressedEdge) + ";";
    }
    // At rest a button has a transparent border as wide as the hot one, so its text does not shift
    // when the frame appears. The pressed rule comes after the hover rule because a pressed button
    // is usually under the pointer too, and of two equally specific rules the later one wins.
    return "QPushButton{background:transparent;border:1px solid transparent;border-radius:" + radius +
           "px;padding:1px 3px;color:" + Css(p.text) + ";}QPushButton:hover{" + hot + "}QPushButton:pressed," +
           "QPushButton:checked{" + pressed + "}QPushButton:disabled{color:" + Css(p.barEdge) +
           ";}QLabel{color:" + Css(p.text) + ";background:transparent;}";
}

QString MenuBarStyleSheet()
{
    const CommandBarPalette& p = CurrentCommandBarPalette();
    return "QMenuBar{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 " + Css(p.barTop) + ",stop:1 " +
           Css(p.barBottom) + ");color:" + Css(p.text) + ";}QMenuBar::item{background:transparent;padding:3px 8px;}" +
           "QMenuBar::item:selected{background:" + Css(p.hotFill) + ";border:1px solid " + Css(p.hotEdge) + ";}";
}

void SetStyleSheetIfChanged(QWidget* widget, const QString& sheet)
{
    // Qt restyles a widget and its children whenever a sheet is set, so setting an equal one would
    // be wasted work.
    if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

}  // namespace vyn::ui
