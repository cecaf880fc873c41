#pragma once
// Tool bars: rows of command buttons, docked in a frame or floating.
#include <memory>
#include <vector>

#include "platform/ui/CWnd.h"
#include "platform/ui/StandardCommands.h"
#include "platform/ui/ToolIcons.h"

// A row of command buttons (and windows placed in it); their states follow update-UI at idle.
// A bar docks at the top of its frame or floats in a small window of its own, where its controls
// may take another size. Buttons can be hidden and shown again (the customisation of the bars).
class PLATFORM_API CToolBar : public CWnd {
public:
    CToolBar();
    ~CToolBar() override;
    using CWnd::Create;  // the window's own Create stays callable beside this one
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = AFX_IDW_TOOLBAR);
    // ID_SEPARATOR makes a gap. Texts are the buttons' captions (the tooltips too).
    BOOL SetButtons(const UINT* ids, int count, const std::vector<CString>& texts = {});
    // A button with an icon shows the icon alone; its text becomes its tooltip.
    void SetButtonIcon(UINT id, vyn::ui::ToolIcon icon);
    // A window of the program in the row (a combo box, a label), after the last item. With a
    // floating size, it takes that size while the bar floats.
    void AddControl(CWnd& control, int width, CSize floatingSize = CSize(0, 0));
    // A label; with a command id its text (and enabled state) comes from the id's update handler.
    void AddLabel(LPCTSTR text, int width);
    void AddLabel(UINT id, LPCTSTR text, int width);
    // Update-UI of buttons, labels and controls that have a command id.
    void UpdateCommandUI(CCmdTarget* target, BOOL disableIfNoHandler);
    CWnd* GetButton(UINT id) const { return GetDlgItem(static_cast<int>(id)); }
    static constexpr int kHeight = 28;

    void SetTitle(LPCTSTR title) { m_title = title ? title : ""; }
    const CString& GetTitle() const { return m_title; }
    // The commands of the bar's buttons in their order (separators left out).
    std::vector<UINT> GetButtonIds() const;
    CString GetButtonText(UINT id) const;
    // A new caption (and tooltip) for a button, e.g. in another language.
    void SetButtonText(UINT id, LPCTSTR text);
    void ShowButton(UINT id, BOOL show);
    BOOL IsButtonShown(UINT id) const;
    // A button the user adds to the bar (customising it), after the bar's own items; an icon of
    // ToolIcon::Count shows the text instead. A command already on the bar is shown, not added twice.
    void AddButton(UINT id, LPCTSTR text, vyn::ui::ToolIcon icon = vyn::ui::ToolIcon::Count);
    // The commands of the buttons the user added, in their order.
    std::vector<UINT> GetAddedButtonIds() const;
    // Every button shown again and the user's buttons gone, docked, with its controls at their
    // docked sizes.
    void Reset();

    // Floats the bar in its own window with its top-left corner at `screenPoint`.
    void Float(CPoint screenPoint);
    // Back into the frame that made it.
    void Dock();
    BOOL IsFloating() const { return m_floatHost != nullptr; }
    // The floating window's place on the screen (empty while docked).
    CRect GetFloatingRect() const;
    // The size the bar's items take: in one row while docked, at their floating sizes when floating.
    CSize CalcSize() const;

protected:
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    struct Item;
    void Arrange();
    Item* FindItem(UINT id) const;
    std::unique_ptr<Item> MakeButton(UINT id, const CString& text);
    void ApplyTheme();
    std::vector<std::unique_ptr<Item>> m_items;
    CString m_title;
    CWnd* m_dockSite = nullptr;
    std::unique_ptr<CWnd> m_floatHost;
};
