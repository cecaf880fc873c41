#pragma once
// Decoded-item drawing: the context of one Draw call, positions to pixels, the item shapes, the
// fitted labels and the value texts. Position p maps to x = (p - first) * width / (last - first).
// A Draw call makes its context from the host's area (MakeDrawContext) and hands it to every
// drawing function and draw item it calls.
#include <vector>

#include "framework/DrawSurface.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"

class CDC;

inline constexpr COLORREF kIdleLineColour = 0x0000FF00;  // green
inline constexpr COLORREF kLabelColour = 0x0000FFFF;     // yellow
inline constexpr int kLabelMinWidth = 20;                // narrower items get no label
inline constexpr int kCompactLabelMinWidth = 2;

// Display formats of values.
inline constexpr int kFormatHex = 0;
inline constexpr int kFormatDecimal = 1;
inline constexpr int kFormatCharacter = 2;

// What the host hands one Draw call: its device context, the row's box and the visible positions.
struct DrawArea {
    CDC* dc = nullptr;
    int width = 0;
    int height = 0;
    int top = 0;
    LONGLONG first = 0;
    LONGLONG last = 0;
};

struct DrawContext {
    IDrawSurface* surface = nullptr;
    int width = 1;
    int top = 0;
    int bottom = 0;
    LONGLONG first = 0;
    LONGLONG last = 0;
    int format = kFormatHex;
    int Mid() const { return (top + bottom) / 2; }
    // Samples per pixel, at least 1.
    LONGLONG SamplesPerPixel() const;
};

// The context of one Draw call in `area`: it paints on the host's device context, or on the
// recorder a tool installed (SetDrawRecorder). The display format stays in force for
// FormatItemValue (also in exports) until the next context is made.
DrawContext MakeDrawContext(const DrawArea& area, int format);
// What paints on the host's device context: the recorder while one is installed, else the
// library's adapter of dc (the older framework's rows draw through it).
IDrawSurface* DeviceSurface(CDC* dc);
// Shapes go to `recorder` instead of the host's dc while it is set (null: back to the dc).
void SetDrawRecorder(IDrawSurface* recorder);

BOOL IsItemVisible(const DrawContext& view, LONGLONG start, LONGLONG end);
BOOL TimeToPixel(const DrawContext& view, LONGLONG start, LONGLONG end, int* x0, int* x1);
BOOL GetPixelWidth(const DrawContext& view, LONGLONG start, LONGLONG end, int* width);

void DrawNarrowItem(const DrawContext& view, LONGLONG start, LONGLONG end, COLORREF colour);
void DrawItemOutline(const DrawContext& view, int x0, int x1, COLORREF colour, const DrawnItemInfo& item = {});
void DrawHexItem(const DrawContext& view, int x0, int x1, COLORREF colour, const DrawnItemInfo& item = {});
BOOL DrawFilledBox(const DrawContext& view, LONGLONG start, LONGLONG end, COLORREF colour);
void DrawIdleLine(const DrawContext& view, LONGLONG start, LONGLONG end);
BOOL DrawLabelledBox(const DrawContext& view, LONGLONG start, LONGLONG end, COLORREF colour, const CString& label);
void DrawItemLabel(const DrawContext& view, int x0, int x1, const CString& label, const DrawnItemInfo& item = {});
// The label when narrower than x1 - x0 - 12; else the trimmed text after its first ':' when that
// is; else empty.
CString FitItemLabel(const DrawContext& view, const CString& label, int x0, int x1);

// The value in the display format of the last context made (hexadecimal before any).
CString FormatItemValue(int value, int bits);
// The same in a display format given by the caller (tools and exports that draw nothing).
CString FormatItemValueAs(int value, int bits, int format);
CString FormatHexValue(int value, int bits);
CString FormatCharValue(int value);

// Each returns 0 when the item lies outside the visible range, else 1.
BOOL DrawValueItem(const DrawContext& view, LONGLONG start, LONGLONG end, COLORREF colour, int value, int bits);
BOOL DrawTextItem(const DrawContext& view, LONGLONG start, LONGLONG end, const CString& text, COLORREF colour);
BOOL DrawNameValueItem(const DrawContext& view, LONGLONG start, LONGLONG end, const CString& name, COLORREF colour,
                       int value, int bits);
BOOL DrawBoxItem(const DrawContext& view, LONGLONG start, LONGLONG end, COLORREF colour);
// The labelled shape from minWidth pixels up, the narrow shape below.
BOOL DrawLabelledItem(const DrawContext& view, LONGLONG start, LONGLONG end, COLORREF colour, const CString& label,
                      int minWidth = kLabelMinWidth);

struct EnumEntry {
    int value = 0;
    CString name;
};
BOOL DrawEnumValueItem(const DrawContext& view, LONGLONG start, LONGLONG end, const std::vector<EnumEntry>& list,
                       COLORREF colour, int value, int bits);
