// Command maps, update-UI and the update of menus as they open.
#include "platform/ui/CmdTarget.h"

#include "platform/ui/CWnd.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WinApp.h"

CCmdUI::~CCmdUI() = default;

// Records the answer for targets that are not menus, then applies it to whichever of the menu item
// and the window is set. m_enableChanged becomes true even when the state stays the same.
void CCmdUI::Enable(BOOL on)
{
    m_enabled = on;
    m_enableChanged = true;
    if (m_pMenu) m_pMenu->EnableMenuItem(m_nID, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    if (m_pOther) m_pOther->EnableWindow(on);
}

void CCmdUI::SetCheck(int check)
{
    m_check = check;
    // Menus have no indeterminate mark: state 2 shows as checked there.
    if (m_pMenu) m_pMenu->CheckMenuItem(m_nID, MF_BYCOMMAND | (check ? MF_CHECKED : MF_UNCHECKED));
    // Unlike the menu, the window gets the value unchanged, so state 2 reaches it as 2.
    if (m_pOther) m_pOther->SendMessage(0x00F1 /* BM_SETCHECK */, static_cast<WPARAM>(check));
}

void CCmdUI::SetRadio(BOOL on)
{
    m_radio = on != FALSE;
    m_check = on ? 1 : 0;
    if (m_pMenu) {
        // ModifyMenu replaces the item's flags, so the greyed state is read first and carried
        // over. The old check mark is left out because `on` alone decides it. 0xFFFFFFFF means the
        // menu has no such item.
        const UINT state = m_pMenu->GetMenuState(m_nID, MF_BYCOMMAND);
        if (state != 0xFFFFFFFF)
            m_pMenu->ModifyMenu(
                m_nID, MF_BYCOMMAND | (state & (MF_GRAYED | MF_DISABLED)) | (on ? MF_CHECKED | MFT_RADIOCHECK : 0),
                m_nID);
    }
    if (m_pOther) m_pOther->SendMessage(0x00F1 /* BM_SETCHECK */, on ? 1 : 0);
}

void CCmdUI::SetText(LPCTSTR text)
{
    m_text = text ? text : "";
    m_textSet = true;
    if (m_pMenu) {
        // A new text must not alter the item's look, so here the check and radio marks are carried
        // over along with the greyed state.
        const UINT state = m_pMenu->GetMenuState(m_nID, MF_BYCOMMAND);
        if (state != 0xFFFFFFFF)
            m_pMenu->ModifyMenu(m_nID, MF_BYCOMMAND | (state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MFT_RADIOCHECK)),
                                m_nID, text);
    }
    if (m_pOther) m_pOther->SetWindowText(text);
}

// Returns TRUE only when an update handler ran. Otherwise, if asked to, it enables the item
// exactly when a command handler exists, and still returns FALSE.
BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler)
{
    if (!target) return FALSE;
    if (target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr)) return TRUE;
    if (disableIfNoHandler) {
        AFX_CMDHANDLERINFO info;
        // Passing `info` makes this a question only: OnCmdMsg reports a handler without running
        // the command.
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, nullptr, &info));
    }
    return FALSE;
}

CCmdTarget::CCmdTarget() = default;
CCmdTarget::~CCmdTarget() = default;

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    if (code == CN_UPDATE_COMMAND_UI) {
        // The latest mapping wins: a derived class maps after its base and overrides it.
        for (auto it = m_updates.rbegin(); it != m_updates.rend(); ++it) {
            const Entry& e = *it;
            // Ranges include both ends. With 100 to 110 mapped first and 105 later, 105 finds the
            // later entry and 104 the range.
            if (id < e.first || id > e.last) continue;
            if (handlerInfo) {
                handlerInfo->pTarget = this;
                return TRUE;
            }
            // Runs a copy, since a handler that maps another entry can make m_updates reallocate
            // and destroy the function being run.
            auto handler = e.update;
            handler(static_cast<CCmdUI*>(extra));
            return TRUE;
        }
        return FALSE;
    }
    if (code != CN_COMMAND) return FALSE;
    for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it) {
        const Entry& e = *it;
        if (id < e.first || id > e.last) continue;
        if (handlerInfo) {
            handlerInfo->pTarget = this;
            return TRUE;
        }
        auto handler = e.command;  // the handler may change the map
        handler(id);
        return TRUE;
    }
    return FALSE;
}

void CCmdTarget::MapCommand(UINT id, std::function<void()> handler)
{
    // A single id is stored as a range of one, and the wrapper drops the id that OnCmdMsg passes.
    m_commands.push_back({id, id, [h = std::move(handler)](UINT) { h(); }, {}});
}

void CCmdTarget::MapCommandRange(UINT firstId, UINT lastId, std::function<void(UINT)> handler)
{
    m_commands.push_back({firstId, lastId, std::move(handler), {}});
}

void CCmdTarget::MapUpdateCommandUI(UINT id, std::function<void(CCmdUI*)> handler)
{
    m_updates.push_back({id, id, {}, std::move(handler)});
}

void CCmdTarget::MapUpdateCommandUIRange(UINT firstId, UINT lastId, std::function<void(CCmdUI*)> handler)
{
    m_updates.push_back({firstId, lastId, {}, std::move(handler)});
}

void CWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL)
{
    if (!popup) return;
    // The recent files as they are now: a document saved or opened since the menu was made shows.
    if (const CWinApp* app = AfxGetApp(); app && app->GetRecentFileList()) app->GetRecentFileList()->UpdateMenu(*popup);
    // Runs after the recent files are updated, as that may change the items. The count is read
    // again on each pass because handlers may change the menu too.
    for (int i = 0; i < popup->GetMenuItemCount(); ++i) {
        const UINT id = popup->GetMenuItemID(i);
        if (id == 0 || id == 0xFFFFFFFF) continue;  // separators and sub-menus
        CCmdUI ui;
        ui.m_nID = id;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.m_pMenu = popup;
        // Routing starts at this window. Unless AutoMenuEnable is overridden to return true, items
        // without an update handler keep their state.
        ui.DoUpdate(this, AutoMenuEnable());
    }
}
