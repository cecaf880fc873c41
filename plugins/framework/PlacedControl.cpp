/*
 * Turns a position and size into the edge-based rectangle a dialog template control carries; x 10
 * and width 50 give a right edge of 60.
 */
#include "framework/PlacedControl.h"

RECT PlacedRect(int x, int y, int width, int height) { return RECT{x, y, x + width, y + height}; }

vyn::ui::DialogControl PlacedControl(UINT id, vyn::ui::ControlKind kind, const char* text, int x, int y, int width,
                                     int height, DWORD style)
{
    vyn::ui::DialogControl control;
    control.id = id;
    control.kind = kind;
    control.text = text;
    control.style = style;
    control.rect = PlacedRect(x, y, width, height);
    return control;
}
