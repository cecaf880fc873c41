#pragma once
// Decoded-item drawing: the context of one Draw call, positions to pixels, the item shapes, the
// fitted labels and the value texts. Position p maps to x = (p - first) * width / (last - first).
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

// Stores the context of one Draw call. With a recorder installed (SetDrawRecorder) the shapes go
// to it instead of dc. The display format stays in force for FormatItemValue (also in exports)
// until the next call.
void SetDrawContext(CDC* dc, int width, int height, int top, LONGLONG first, LONGLONG last, int format);
const DrawContext& CurrentDrawContext();
// Shapes go to `recorder` instead of the host's dc while it is set (null: back to the dc).
void SetDrawRecorder(IDrawSurface* recorder);

BOOL IsItemVisible(LONGLONG start, LONGLONG end);
BOOL TimeToPixel(LONGLONG start, LONGLONG end, int* x0, int* x1);
BOOL GetPixelWidth(LONGLONG start, LONGLONG end, int* width);

void DrawNarrowItem(LONGLONG start, LONGLONG end, COLORREF colour);
void DrawItemOutline(int x0, int x1, COLORREF colour, const DrawnItemInfo& item = {});
void DrawHexItem(int x0, int x1, COLORREF colour, const DrawnItemInfo& item = {});
BOOL DrawFilledBox(LONGLONG start, LONGLONG end, COLORREF colour);
void DrawIdleLine(LONGLONG start, LONGLONG end);
BOOL DrawLabelledBox(LONGLONG start, LONGLONG end, COLORREF colour, const CString& label);
void DrawItemLabel(int x0, int x1, const CString& label, const DrawnItemInfo& item = {});
// The label when narrower than x1 - x0 - 12; else the trimmed text after its first ':' when that
// is; else empty.
CString FitItemLabel(const CString& label, int x0, int x1);

CString FormatItemValue(int value, int bits);
// The same in a display format given by the caller (tools and exports that draw nothing).
CString FormatItemValueAs(int value, int bits, int format);
CString FormatHexValue(int value, int bits);
CString FormatCharValue(int value);

// Each returns 0 when the item lies outside the visible range, else 1.
BOOL DrawValueItem(LONGLONG start, LONGLONG end, COLORREF colour, int value, int bits);
BOOL DrawTextItem(LONGLONG start, LONGLONG end, const CString& text, COLORREF colour);
BOOL DrawNameValueItem(LONGLONG start, LONGLONG end, const CString& name, COLORREF colour, int value, int bits);
BOOL DrawBoxItem(LONGLONG start, LONGLONG end, COLORREF colour);
// The labelled shape from minWidth pixels up, the narrow shape below.
BOOL DrawLabelledItem(LONGLONG start, LONGLONG end, COLORREF colour, const CString& label,
                      int minWidth = kLabelMinWidth);

struct EnumEntry {
    int value = 0;
    CString name;
};
BOOL DrawEnumValueItem(LONGLONG start, LONGLONG end, const std::vector<EnumEntry>& list, COLORREF colour, int value,
                       int bits);
