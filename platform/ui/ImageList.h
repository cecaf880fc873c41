#pragma once
// Image lists: pictures of one size kept in a row, drawn with a transparent colour, and the drag
// image that follows the mouse while something is dragged.
#include <memory>
#include <vector>

#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"

constexpr UINT ILC_MASK = 0x0001, ILC_COLOR24 = 0x0018, ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000, ILD_TRANSPARENT = 0x0001;

namespace vyn::ui {
struct ImageListImpl;
}

class PLATFORM_API CImageList {
public:
    CImageList();
    ~CImageList();
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    BOOL DeleteImageList();
    // Cuts the bitmap into images of the list's width; with ILC_MASK, pixels of `transparent`
    // show what lies below.
    int Add(CBitmap* bitmap, COLORREF transparent);
    int GetImageCount() const;
    CSize GetImageSize() const;
    BOOL Draw(CDC* dc, int image, POINT point, UINT style);

    // The drag image: one per program. BeginDrag takes an image and its hot spot; DragEnter shows
    // it in a window at a point in the window's coordinates (its top-left corner: the window
    // rectangle's); DragMove moves the hot spot there; DragLeave hides it; EndDrag ends the drag.
    BOOL BeginDrag(int image, CPoint hotSpot);
    static BOOL DragEnter(CWnd* lockWindow, CPoint point);
    static BOOL DragMove(CPoint point);
    static BOOL DragLeave(CWnd* lockWindow);
    static BOOL DragShowNolock(BOOL show);
    static void EndDrag();
    // Where the drag image's top-left corner is on the screen, and whether it shows.
    static BOOL GetDragImagePlace(CPoint* screenTopLeft, BOOL* shown);

private:
    std::unique_ptr<vyn::ui::ImageListImpl> m_impl;
};

// The window under a screen point (the deepest enabled one); CWnd::ChildWindowFromPoint finds a
// parent's child.
PLATFORM_API CWnd* WindowFromPoint(POINT screenPoint);
