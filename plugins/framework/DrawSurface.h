#pragma once
// What the decoded-item drawing paints on: the host's device context in the program, a recorder
// in tests and in the plug-in runner (so Draw can be checked without pixels). Every shape carries
// the sample span and the full label of the item it belongs to.
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Types.h"

struct DrawnItemInfo {
    LONGLONG start = 0;
    LONGLONG end = 0;
    CString label;  // the item's whole label (empty for shapes without one)
};

class IDrawSurface {
public:
    virtual ~IDrawSurface() = default;
    // A 1-pixel outline through the points in the colour.
    virtual void Polyline(const POINT* points, int count, COLORREF colour, const DrawnItemInfo& item) = 0;
    // A shape filled with the colour.
    virtual void Polygon(const POINT* points, int count, COLORREF colour, const DrawnItemInfo& item) = 0;
    // Width in pixels of a text in the label font.
    virtual int TextWidth(const CString& text) = 0;
    // A label centred in the rectangle on one line, in the colour.
    virtual void Text(const CString& text, const RECT& rect, COLORREF colour, const DrawnItemInfo& item) = 0;
};

// One shape as a recorder saw it.
struct DrawRecord {
    enum Kind { kOutline, kFill, kText };
    Kind kind = kOutline;
    COLORREF colour = 0;
    std::vector<POINT> points;
    RECT rect{};
    CString text;
    DrawnItemInfo item;
};

// Keeps every shape; a label is as wide as kCharWidth pixels per character.
class CDrawRecorder : public IDrawSurface {
public:
    static constexpr int kCharWidth = 6;
    std::vector<DrawRecord> records;

    void Polyline(const POINT* points, int count, COLORREF colour, const DrawnItemInfo& item) override;
    void Polygon(const POINT* points, int count, COLORREF colour, const DrawnItemInfo& item) override;
    int TextWidth(const CString& text) override;
    void Text(const CString& text, const RECT& rect, COLORREF colour, const DrawnItemInfo& item) override;
};

// An object whose Draw a tool can take as shapes instead of pixels: a plug-in object of this
// framework or of the older one.
class IDrawRecording {
public:
    virtual ~IDrawRecording() = default;
    // This object's shapes go to `recorder` instead of the host's device context while it is set
    // (null: back to the device context). Other objects, of the same library too, draw as before.
    virtual void SetDrawRecorder(IDrawSurface* recorder) = 0;
};

class ILogicPlug;

// Every plug-in library of these frameworks exports this, so a host that runs plug-ins by itself
// (the plug-in runner) can take the shapes of one plug-in object's Draw instead of pixels. Returns
// 1, or 0 (with a trace line) when `plug` is no object of the library that draws through it.
extern "C" typedef int (*SetDrawRecorderProc)(ILogicPlug* plug, IDrawSurface* recorder);
inline constexpr char kSetDrawRecorderSymbol[] = "VynPlugSetDrawRecorder";
