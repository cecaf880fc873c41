#pragma once
// CCymometerControl: the frequency meter in its tool bar. Two texts side by side on black, in
// green: the left half shows the second count's text, the right half the first's, each half with
// a small coloured bar at its left edge. Floating, the bar gives it a larger size and a larger font.
#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/ToolTips.h"

class CCymometerControl : public CWnd {
public:
    static constexpr int kDockedWidth = 200, kDockedHeight = 20;
    static constexpr int kFloatingWidth = 400, kFloatingHeight = 40;
    static constexpr COLORREF kTextColour = RGB(0, 255, 0);
    static constexpr COLORREF kLeftBarColour = 3368598;
    static constexpr COLORREF kRightBarColour = 12237498;

    CCymometerControl();
    // The texts of the first and the second count (both "0 Hz" at first).
    void SetTexts(const CString& first, const CString& second);
    const CString& FirstText() const { return m_first; }
    const CString& SecondText() const { return m_second; }
    // What the pointer over the readings shows: what the two readings are.
    void SetTip(const CString& text);
    const CString& TipText() const { return m_tipText; }

    // Draws both halves into `dc` over `client` (what OnPaint shows).
    void Draw(CDC& dc, const CRect& client);

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    void DrawHalf(CDC& dc, const CRect& half, const CString& text, COLORREF barColour);
    CString m_first = "0 Hz";
    CString m_second = "0 Hz";
    CFont m_floatingFont;
    CToolTipCtrl m_tip;
    CString m_tipText;
};
