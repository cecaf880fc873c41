#pragma once
// CContainerDlg, dialog 194: a scrolling child window that hosts exactly one window (the driver's
// set-up window, the simple trigger form, the state-machine editor or a plug-in's trigger page).
#include "platform/ui/CDialog.h"

inline constexpr UINT IDD_CONTAINER = 194;
inline constexpr int kContainerLineStep = 20;

// Where a scroll request moves the position: lines of 20 pixels, pages of the visible size, the
// ends, or the thumb; always within 0 to the largest position that still fills the view.
int ContainerScrollPosition(UINT code, int position, int thumb, int page, int contentSize);

class CContainerDlg : public CDialog {
public:
    CContainerDlg();
    // Made as a child of `parent` over the rectangle of its placeholder control, which hides.
    BOOL CreateOver(CWnd* parent, UINT placeholderId);
    // Hides the window shown so far and shows `window` (null: none) at the top left.
    void Host(CWnd* window);
    CWnd* Hosted() const { return m_hosted; }
    // Both scroll ranges from the hosted window's size (message 0x468).
    void RecalcScroll();
    // Scrolls until `inner`, a window inside the hosted one, shows whole (its top left when it is
    // larger than the view).
    void ScrollIntoView(CWnd& inner);
    int ScrollX() const { return m_x; }
    int ScrollY() const { return m_y; }

protected:
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnSize(UINT type, int cx, int cy) override;
    // Help reaches the hosted window, which knows its topic.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Scroll(int bar, UINT code, UINT pos);
    void PlaceHosted();
    CSize HostedSize() const;

    CWnd* m_hosted = nullptr;
    int m_x = 0;
    int m_y = 0;
};
