#pragma once
// A dialog template control at a place of its own, for the dialogs that are laid out by hand (or by
// a layout of their own) rather than by the layer's automatic layout.
#include "platform/ui/Resources.h"

// The rectangle of a control whose top left corner is at (x, y).
RECT PlacedRect(int x, int y, int width, int height);

vyn::ui::DialogControl PlacedControl(UINT id, vyn::ui::ControlKind kind, const char* text, int x, int y, int width,
                                     int height, DWORD style = 0);
