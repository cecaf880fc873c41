#pragma once
// CColorButton: a button showing a colour; pressing it opens a palette popup to pick another
// from a grid, from any pixel with the eyedropper, or from the colour dialog.
#include <memory>

#include "platform/core/Export.h"
#include "platform/ui/Button.h"
#include "platform/ui/CDC.h"

class CColorPalette;

// Messages between the button and its palette.
constexpr UINT WM_PALETTE_SETCOLOR = WM_USER + 1;    // palette: current and starting colour (wParam)
constexpr UINT WM_PALETTE_MORECOLORS = WM_USER + 2;  // button: close, then the colour dialog

class PLATFORM_API CColorButton : public CButton {
public:
    CColorButton();
    ~CColorButton() override;

    void SetColor(COLORREF colour);
    COLORREF GetColor() const { return m_colour; }
    CString GetColorText() const;
    // A window whose text shows the colour as "#RRGGBB" (none at first).
    void SetBuddy(CWnd* buddy) { m_buddy = buddy ? buddy->m_hWnd : nullptr; }
    BOOL IsPaletteOpen() const { return m_paletteOpen; }
    CColorPalette* GetPalette() const { return m_palette.get(); }
    HCURSOR GetEyedropperCursor() const { return m_eyedropper; }

    void ShowPalette();
    void ClosePalette(COLORREF colour);

protected:
    // The button always draws itself, made by Create or taken over from a template.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PreSubclassWindow() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void RunColourDialog();
    HWND m_buddy = nullptr;
    COLORREF m_colour;
    std::unique_ptr<CColorPalette> m_palette;
    BOOL m_paletteOpen = FALSE;
    HCURSOR m_eyedropper = nullptr;
};

// The palette popup. Its layout is fixed: a 19 x 12 grid of 10-pixel cells over a band with the
// preview, the colour text and the more-colours button.
class PLATFORM_API CColorPalette : public CWnd {
public:
    static constexpr int kWidth = 191;
    static constexpr int kHeight = 150;
    static constexpr int kColumns = 19;
    static constexpr int kRows = 12;
    static constexpr int kCell = 10;
    static constexpr int kGridBottom = kRows * kCell;  // 120
    static constexpr UINT kMoreColorsId = 100;
    static constexpr RECT kPreview{5, 125, 40, 143};
    static constexpr POINT kTextAt{80, 127};
    static constexpr RECT kMoreColors{167, 126, 183, 142};

    explicit CColorPalette(CColorButton* owner);
    ~CColorPalette() override;
    static COLORREF CellColour(int index);  // index = column + 19 x row
    COLORREF GetCurrentColor() const { return m_current; }
    COLORREF GetStartColor() const { return m_start; }
    int GetHoveredCell() const { return m_hovered; }
    bool HasMoved() const { return m_moved; }
    // True once the palette has posted its pick (WM_LBUTTONUP carrying the colour) to the button.
    bool HasPostedPick() const { return m_pickPosted; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnDrawItem(int id, LPDRAWITEMSTRUCT dis) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void Release(CPoint screenPoint);
    void InvalidateCell(int cell);
    void InvalidatePreview();
    CColorButton* m_owner;
    COLORREF m_current;
    COLORREF m_start;
    int m_hovered = -1;
    CPoint m_pressPoint;
    bool m_moved = false;
    bool m_pickPosted = false;
    bool m_awaitingForwardedPress = true;
    CFont m_font;
    CButton m_moreColors;
};
