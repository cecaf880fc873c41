#pragma once
// Decoded-item drawing: the context of one Draw call, positions to pixels, the item shapes, the
// fitted labels and the value texts. Position p maps to x = (p - first) * width / (last - first).
// A Draw call makes its context from the host's area (CDrawTarget::MakeDrawContext of the plug-in
// object that draws) and hands it to every drawing function and draw item it calls.
#include <memory>
#include <vector>

#include "framework/DrawSurface.h"
#include "platform/core/CString.h"
#include "platform/core/Export.h"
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

class CDcSurface;

// What one plug-in object draws on and in: the host's device context, through an adapter of its
// own that keeps its label font from call to call, or the recorder a tool gave this object; and
// the display format its rows were last drawn in. A plug-in object (or the analyzer that draws for
// it) is one, so two objects of one library, in two documents, never share a recorder or a format.
class CDrawTarget : public IDrawRecording {
public:
    CDrawTarget();
    ~CDrawTarget() override;
    CDrawTarget(const CDrawTarget&) = delete;
    CDrawTarget& operator=(const CDrawTarget&) = delete;

    void SetDrawRecorder(IDrawSurface* recorder) override { m_recorder = recorder; }
    // The context of one Draw call in `area`: it paints on the host's device context, or on the
    // recorder while one is set. The display format stays in force for FormatItemValue (also in
    // exports) until this object makes its next context.
    DrawContext MakeDrawContext(const DrawArea& area, int format);
    // What paints on the host's device context: the recorder while one is set, else this object's
    // adapter of dc (the older framework's rows draw through it).
    IDrawSurface* DeviceSurface(CDC* dc);
    // The format of this object's last context (hexadecimal before any).
    int LastDrawnFormat() const { return m_lastFormat; }
    // The value in that format: labels and exports formed outside a Draw call show values as the
    // rows were last drawn.
    CString FormatItemValue(int value, int bits) const;

private:
    std::unique_ptr<CDcSurface> m_dcSurface;  // made on the first draw on a device context
    IDrawSurface* m_recorder = nullptr;
    int m_lastFormat = kFormatHex;
};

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

// The value in a display format given by the caller (CDrawTarget::FormatItemValue gives it the
// format the rows were last drawn in).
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

// The library's export of SetDrawRecorderProc (DrawSurface.h), for plug-in objects that are
// IDrawRecording.
VYN_EXPORT int VynPlugSetDrawRecorder(ILogicPlug* plug, IDrawSurface* recorder);
