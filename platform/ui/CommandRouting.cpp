// Command maps of command targets and the update-UI record.
#include "platform/ui/CommandRouting.h"

#include "platform/ui/CWnd.h"
#include "platform/ui/Menu.h"
#include "platform/ui/internal/MenuImpl.h"

CCmdTarget::CCmdTarget() = default;
CCmdTarget::~CCmdTarget() = default;

void CCmdTarget::MapCommand(UINT id, std::function<void()> handler)
{
    // Stored as a range of one id whose wrapper drops the argument, so dispatch deals with one
    // kind of entry.
    m_commands.push_back({id, id, [h = std::move(handler)](UINT) { h(); }});
}

void CCmdTarget::MapCommandRange(UINT firstId, UINT lastId, std::function<void(UINT)> handler)
{
    m_commands.push_back({firstId, lastId, std::move(handler)});
}

void CCmdTarget::MapUpdateCommandUI(UINT id, std::function<void(CCmdUI*)> handler)
{
    m_updates.push_back({id, id, std::move(handler)});
}

void CCmdTarget::MapUpdateCommandUIRange(UINT firstId, UINT lastId, std::function<void(CCmdUI*)> handler)
{
    m_updates.push_back({firstId, lastId, std::move(handler)});
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    return DispatchOwnCmdMsg(id, code, extra, handlerInfo);
}

// Ranges include both ends, and the newest match ends the search. With 100-199 mapped first and
// 150 later, id 150 runs the later handler and 151 the range's.
BOOL CCmdTarget::DispatchOwnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    if (code == CN_UPDATE_COMMAND_UI) {
        // Later entries first: a derived class maps after its base and overrides it.
        for (auto it = m_updates.rbegin(); it != m_updates.rend(); ++it) {
            const UpdateRange& entry = *it;
            if (id < entry.first || id > entry.last) continue;
            if (handlerInfo) {
                handlerInfo->pTarget = this;
                return TRUE;
            }
            auto* state = static_cast<CCmdUI*>(extra);
            if (!state) return FALSE;
            // Cleared before the handler runs because one record can pass through several targets;
            // a TRUE left by an earlier one would make this update look unhandled.
            state->m_bContinueRouting = FALSE;
            auto handler = entry.handler;  // the handler may change the map
            handler(state);
            // A handler that asked for the rest of the routing has not handled the update.
            return !state->m_bContinueRouting;
        }
        return FALSE;
    }
    if (code != CN_COMMAND) return FALSE;
    for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it) {
        const CommandRange& entry = *it;
        if (id < entry.first || id > entry.last) continue;
        if (handlerInfo) {
            handlerInfo->pTarget = this;
            return TRUE;
        }
        // Copied because the handler may map further commands, which can reallocate the vector and
        // leave entry dangling while it runs.
        auto handler = entry.handler;
        handler(id);
        return TRUE;
    }
    return FALSE;
}

// ---- CCmdUI -----------------------------------------------------------------------------------
CCmdUI::CCmdUI() = default;
CCmdUI::~CCmdUI() = default;

void CCmdUI::Enable(BOOL on)
{
    if (m_pMenu) {
        m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_GRAYED | MF_DISABLED)));
    } else if (m_pOther) {
        m_pOther->EnableWindow(on);
    }
    // Set even without a menu or window, since it tells DoUpdate that a handler has decided the
    // state.
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check)
{
    if (m_pMenu) {
        if (vyn::ui::MenuItem* item = vyn::ui::FindItem(vyn::ui::NodeOf(m_pMenu->m_hMenu), m_nIndex, MF_BYPOSITION)) {
            vyn::ui::SetItemCheck(*item, check);
            item->flags &= ~MFT_RADIOCHECK;
        }
    }
}

void CCmdUI::SetRadio(BOOL on)
{
    // The check comes first: SetCheck clears MFT_RADIOCHECK, so a flag set before it would be
    // lost.
    SetCheck(on ? 1 : 0);
    if (m_pMenu && on) {
        if (vyn::ui::MenuItem* item = vyn::ui::FindItem(vyn::ui::NodeOf(m_pMenu->m_hMenu), m_nIndex, MF_BYPOSITION))
            item->flags |= MFT_RADIOCHECK;
    }
}

void CCmdUI::SetText(LPCTSTR text)
{
    if (m_pMenu) {
        if (vyn::ui::MenuItem* item = vyn::ui::FindItem(vyn::ui::NodeOf(m_pMenu->m_hMenu), m_nIndex, MF_BYPOSITION))
            item->text = text ? CString(text) : CString();
    } else if (m_pOther) {
        m_pOther->SetWindowText(text);
    }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler)
{
    // Separators carry id 0 and count as handled, so they are neither routed nor disabled.
    if (!target || m_nID == 0) return TRUE;
    // Reset first, or a change left from an earlier update would hide a missing handler now.
    m_bEnableChanged = FALSE;
    const BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    // A handler that set the state and then asked to continue routing can leave the update
    // unhandled; m_bEnableChanged keeps its choice from being overwritten.
    if (!handled && disableIfNoHandler && !m_bEnableChanged) {
        // Nobody updates it: enabled exactly when some target would handle the command.
        AFX_CMDHANDLERINFO info;
        // Passing info makes this a query; without it the command itself would run during the
        // update.
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return handled;
}

void CCmdUIState::Enable(BOOL on)
{
    enabled = on;
    // The base class does this too, and an override must repeat it, or DoUpdate would apply its
    // default over the handler's choice.
    m_bEnableChanged = TRUE;
}
void CCmdUIState::SetCheck(int value) { check = value; }
void CCmdUIState::SetRadio(BOOL on)
{
    radio = on;
    check = on ? 1 : 0;
}
void CCmdUIState::SetText(LPCTSTR value)
{
    text = value ? CString(value) : CString();
    // Tells a handler that set an empty text from one that set none.
    textSet = TRUE;
}
