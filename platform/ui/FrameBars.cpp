// A frame's command bars: tool bars docked in rows under the menu bar or floating, the status bar
// at the bottom, their update at idle, popup menus that need a document, and the whole layout kept
// in the profile.
#include <QAction>
#include <QMenuBar>

#include <algorithm>
#include <sstream>

#include "platform/core/Profile.h"
#include "platform/core/Trace.h"
#include "platform/ui/Frame.h"
#include "platform/ui/internal/BarStyle.h"
#include "platform/ui/internal/WndImpl.h"

using namespace vyn::ui;

// Keeps a frame's bars, menus and client area in step. Adding a bar, or showing or hiding one,
// ends in RecalcLayout, which cuts the client rectangle down from menu bar to tool bars, status
// bar and layout hook and gives the client what is left. The idle update refreshes buttons, panes
// and document menus, and lays out again when a menu's visibility changed. SaveBarState and
// LoadBarState share profile keys built from each bar's control id; loading works on bars that
// already exist, and needs the menu in place to restore added buttons.
CToolBar* CFrameWnd::CreateToolBar(const UINT* ids, int count, const std::vector<CString>& texts)
{
    if (CToolBar* standard = FindToolBar(AFX_IDW_TOOLBAR)) {
        // The vector owns the bars, so erasing destroys the old standard bar and pointers from an
        // earlier call die with it.
        std::erase_if(m_toolBars, [&](const auto& bar) { return bar.get() == standard; });
    }
    // AddToolBar appends, so the new bar S ends up last, as in A, B, S; the rotation makes that S,
    // A, B, and GetToolBar, which returns the front, finds it.
    CToolBar* bar = AddToolBar(AFX_IDW_TOOLBAR, nullptr, ids, count, texts);
    // The standard bar stays the first.
    std::rotate(m_toolBars.begin(), m_toolBars.end() - 1, m_toolBars.end());
    return bar;
}

CToolBar* CFrameWnd::AddToolBar(UINT barId, LPCTSTR title, const UINT* ids, int count,
                                const std::vector<CString>& texts)
{
    auto bar = std::make_unique<CToolBar>();
    // A bar whose window cannot be made never enters m_toolBars; the unique_ptr frees it on
    // return.
    if (!bar->Create(this, WS_CHILD | WS_VISIBLE, barId)) return nullptr;
    bar->SetTitle(title);
    bar->SetButtons(ids, count, texts);
    m_toolBars.push_back(std::move(bar));
    RecalcLayout();
    return m_toolBars.back().get();
}

CToolBar* CFrameWnd::FindToolBar(UINT barId) const
{
    // Bars without a window are passed over, as the id compared is the window's own control id.
    for (const auto& bar : m_toolBars)
        if (bar->m_hWnd && static_cast<UINT>(bar->GetDlgCtrlID()) == barId) return bar.get();
    return nullptr;
}

// With a width of 800 and bars 300, 400 and 200 wide, the first two share a row (300 + 400 = 700)
// and the third would end at 900, so it starts the next row at x = 0.
int CFrameWnd::ArrangeToolBars(int top, int width)
{
    // Bars keep their order and sit side by side while they fit; a bar that does not fit starts
    // a new row. A row is as high as its highest bar.
    int x = 0;
    int rowHeight = 0;
    for (const auto& bar : m_toolBars) {
        if (!bar->m_hWnd || bar->IsFloating() || !(bar->GetStyle() & WS_VISIBLE)) continue;
        const CSize size = bar->CalcSize();
        // The x > 0 test lets a bar wider than the frame stay at the start of its row instead of
        // leaving an empty row above it.
        if (x > 0 && x + size.cx > width) {
            top += rowHeight;
            x = 0;
            rowHeight = 0;
        }
        // The last bar of a row reaches to the frame's edge, so the row reads as one strip.
        const int barWidth = std::max<int>(size.cx, width - x);
        bar->MoveWindow(LeadingX(x, barWidth, width), top, barWidth, size.cy);
        bar->SendMessage(WM_SIZE, 0, MAKELPARAM(barWidth, size.cy));  // now, not when the toolkit gets to it
        // Advances by the bar's own size, not by the stretched barWidth, which would leave no room
        // for a next bar.
        x += size.cx;
        rowHeight = std::max<int>(rowHeight, size.cy);
    }
    // Earlier bars of a row end where the next begins.
    return top + rowHeight;
}

void CFrameWnd::RecalcLayout()
{
    CRect client;
    GetClientRect(&client);
    int top = 0;
    if (auto* bar = static_cast<QMenuBar*>(m_menuBar)) {
        const int h = bar->sizeHint().height();
        bar->setGeometry(0, 0, client.Width(), h);
        top += h;
    }
    top = ArrangeToolBars(top, client.Width());
    int bottom = client.bottom;
    if (m_statusBar && m_statusBar->m_hWnd && m_statusBar->IsWindowVisible()) {
        bottom -= CStatusBar::kHeight;
        m_statusBar->MoveWindow(0, bottom, client.Width(), CStatusBar::kHeight);
    }
    // When the bars need more height than the frame has, say top 60 and bottom 40, the area gets
    // height 0 rather than a negative one.
    CRect area(0, top, client.Width(), std::max(bottom, top));
    // The hook takes the area by reference and may shrink it, so it has to run before the client
    // is placed.
    if (m_layoutHook) m_layoutHook(area);
    if (m_client && m_client->m_hWnd) m_client->MoveWindow(area);
}

void CFrameWnd::OnUpdateFrameUI()
{
    for (const auto& bar : m_toolBars)
        if (bar->m_hWnd) bar->UpdateCommandUI(this, TRUE);
    UpdateDocumentMenus();
    if (m_statusBar && m_statusBar->m_hWnd) {
        for (int i = 0; i < m_statusBar->GetCount(); ++i) {
            UINT id = 0, style = 0;
            int width = 0;
            m_statusBar->GetPaneInfo(i, id, style, width);
            if (id == ID_SEPARATOR) continue;
            CCmdUI ui;
            ui.m_nID = id;
            ui.m_nIndex = static_cast<UINT>(i);
            // A pane changes when a handler both answered and set a text; otherwise it keeps the
            // text it had.
            if (ui.DoUpdate(this, FALSE) && ui.m_textSet) m_statusBar->SetPaneText(i, ui.m_text, FALSE);
        }
    }
}

void CFrameWnd::SetMenuNeedsDocument(int position, BOOL needs)
{
    // Removing the position first keeps it listed at most once however often this is called, and
    // is the whole job when needs is FALSE.
    std::erase(m_documentMenus, position);
    if (needs) m_documentMenus.push_back(position);
    UpdateDocumentMenus();
}

void CFrameWnd::UpdateDocumentMenus()
{
    auto* bar = static_cast<QMenuBar*>(m_menuBar);
    if (!bar) return;
    const bool hasDocument = GetActiveDocument() != nullptr;
    const QList<QAction*> menus = bar->actions();
    bool changed = false;
    // Positions index the menu bar's full action list, in which hidden popups still count, so
    // hiding one does not shift the others.
    for (int position = 0; position < menus.size(); ++position) {
        const bool needsDocument =
            std::find(m_documentMenus.begin(), m_documentMenus.end(), position) != m_documentMenus.end();
        const bool visible = !needsDocument || hasDocument;
        if (menus[position]->isVisible() == visible) continue;
        menus[position]->setVisible(visible);
        changed = true;
    }
    // Hiding or showing popups can change the menu bar's height; skipping the layout when nothing
    // changed keeps the idle call cheap.
    if (changed) RecalcLayout();
}

void CFrameWnd::ShowControlBar(CWnd* bar, BOOL show)
{
    if (!bar || !bar->m_hWnd) return;
    // ArrangeToolBars and SaveBarState read the WS_VISIBLE style bit, so it is set here along with
    // the actual showing.
    bar->ModifyStyle(show ? 0 : WS_VISIBLE, show ? WS_VISIBLE : 0);
    bar->ShowWindow(show ? SW_SHOW : SW_HIDE);
    if (auto* toolBar = dynamic_cast<CToolBar*>(bar); toolBar && toolBar->IsFloating()) {
        // A floating bar sits in a window of its own, which must show and hide with it; showing it
        // without activation leaves the focus where it was.
        toolBar->GetParent()->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
    }
    RecalcLayout();
}

namespace {

// A bar with id 500 gets keys such as "Bar500.Visible", so changing a bar's id loses its saved
// layout.
CString BarKey(const CToolBar& bar, const char* what)
{
    CString key;
    key.Format("Bar%u.%s", static_cast<UINT>(bar.GetDlgCtrlID()), what);
    return key;
}

CString IdList(const std::vector<UINT>& ids)
{
    CString list;
    for (UINT id : ids) {
        CString item;
        item.Format(list.IsEmpty() ? "%u" : ",%u", id);
        list += item;
    }
    return list;
}

// Storing the hidden ids rather than the shown ones means a button the profile has never heard of
// appears on load.
CString HiddenButtons(const CToolBar& bar)
{
    std::vector<UINT> hidden;
    for (UINT id : bar.GetButtonIds())
        if (!bar.IsButtonShown(id)) hidden.push_back(id);
    return IdList(hidden);
}

// The ids of a list "1,2,3" kept in the profile; anything but a command id in it is ignored.
std::vector<UINT> ReadIdList(LPCTSTR section, const CString& key)
{
    constexpr unsigned long kLastCommandId = 0xFFFF;
    std::stringstream list(vyn::GetProfileString(section, key, "").GetString());
    std::vector<UINT> ids;
    for (std::string item; std::getline(list, item, ',');) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(item.c_str(), &end, 10);
        // An item must be a number to its last character and lie in 1 to 65535: "12,,x7,70000"
        // yields just 12.
        if (end != item.c_str() && *end == '\0' && id > 0 && id <= kLastCommandId) ids.push_back(static_cast<UINT>(id));
    }
    return ids;
}

}  // namespace

void CFrameWnd::SaveBarState(LPCTSTR section) const
{
    // The hold lasts until the function returns, so it is declared ahead of the first write.
    const CProfile::CSaveHold oneSave(vyn::AppProfile());  // the batch replaces the file once
    for (const auto& bar : m_toolBars) {
        if (!bar->m_hWnd) continue;
        vyn::WriteProfileInt(section, BarKey(*bar, "Visible"), (bar->GetStyle() & WS_VISIBLE) ? 1 : 0);
        vyn::WriteProfileInt(section, BarKey(*bar, "Floating"), bar->IsFloating() ? 1 : 0);
        const CRect floating = bar->GetFloatingRect();
        vyn::WriteProfileInt(section, BarKey(*bar, "FloatX"), floating.left);
        vyn::WriteProfileInt(section, BarKey(*bar, "FloatY"), floating.top);
        vyn::WriteProfileString(section, BarKey(*bar, "Hidden"), HiddenButtons(*bar));
        vyn::WriteProfileString(section, BarKey(*bar, "Added"), IdList(bar->GetAddedButtonIds()));
    }
    if (m_statusBar && m_statusBar->m_hWnd)
        vyn::WriteProfileInt(section, "StatusBar", (m_statusBar->GetStyle() & WS_VISIBLE) ? 1 : 0);
    vyn::WriteProfileInt(section, "AlwaysShowFullMenus", m_menuUsage.alwaysShowFullMenus ? 1 : 0);
    vyn::WriteProfileInt(section, "ShowFullMenusAfterDelay", m_menuUsage.showFullMenusAfterDelay ? 1 : 0);
    vyn::WriteProfileString(section, "UsedCommands", IdList(m_menuUsage.Used()));
}

void CFrameWnd::LoadBarState(LPCTSTR section)
{
    for (const auto& bar : m_toolBars) {
        if (!bar->m_hWnd) continue;
        // Added buttons come back first, because the hidden list may name them and GetButtonIds
        // must already include them.
        for (UINT id : ReadIdList(section, BarKey(*bar, "Added")))
            AddCommandButton(*bar, id);
        const std::vector<UINT> hiddenIds = ReadIdList(section, BarKey(*bar, "Hidden"));
        for (UINT id : bar->GetButtonIds())
            bar->ShowButton(id, std::find(hiddenIds.begin(), hiddenIds.end(), id) == hiddenIds.end());
        if (vyn::GetProfileInt(section, BarKey(*bar, "Floating"), 0)) {
            bar->Float(CPoint(vyn::GetProfileInt(section, BarKey(*bar, "FloatX"), 100),
                              vyn::GetProfileInt(section, BarKey(*bar, "FloatY"), 100)));
        } else {
            bar->Dock();
        }
        // Comes after Float or Dock, since ShowControlBar checks IsFloating to decide whether the
        // floating window is shown or hidden too.
        ShowControlBar(bar.get(), vyn::GetProfileInt(section, BarKey(*bar, "Visible"), 1) != 0);
    }
    if (m_statusBar && m_statusBar->m_hWnd)
        ShowControlBar(m_statusBar.get(), vyn::GetProfileInt(section, "StatusBar", 1) != 0);
    m_menuUsage.alwaysShowFullMenus = vyn::GetProfileInt(section, "AlwaysShowFullMenus", 0) != 0;
    m_menuUsage.showFullMenusAfterDelay = vyn::GetProfileInt(section, "ShowFullMenusAfterDelay", 1) != 0;
    m_menuUsage.SetUsed(ReadIdList(section, "UsedCommands"));
}

void CFrameWnd::AddCommandButton(CToolBar& bar, UINT id)
{
    CString text;
    // The button's text comes from the frame's menu, so a saved id that is no longer in it is
    // dropped with a trace.
    if (!m_menu || !m_menu->GetMenuString(id, text, MF_BYCOMMAND)) {
        VYN_TRACE("ui", "command %u is in no menu of the frame: no button for it", id);
        return;
    }
    // ToolIcon::Count stands for a command without an icon and stays when m_commandIcons has no
    // entry for the id.
    ToolIcon icon = ToolIcon::Count;
    for (const auto& [command, commandIcon] : m_commandIcons)
        if (command == id) icon = commandIcon;
    bar.AddButton(id, StripMenuText(text), icon);
    RecalcLayout();
}
