#pragma once
// Command targets: WM_COMMAND ids and their update-UI handlers (enable, check incl. the
// indeterminate state 2, radio, text), routed from the view through document and frames to the
// application.
#include <functional>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/core/Types.h"

class CMenu;
class CWnd;
class CCmdTarget;

constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

// Asks only whether a handler exists (OnCmdMsg's last argument).
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget = nullptr;
};

class PLATFORM_API CCmdUI {
public:
    virtual ~CCmdUI();
    UINT m_nID = 0;
    UINT m_nIndex = 0;
    CMenu* m_pMenu = nullptr;  // a menu item being updated
    CWnd* m_pOther = nullptr;  // a tool-bar button, status pane or other window
    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);  // 0, 1, or 2 for indeterminate
    virtual void SetRadio(BOOL on = TRUE);
    virtual void SetText(LPCTSTR text);
    // Runs the update through `target`'s routing; without a handler the item is disabled when
    // `disableIfNoHandler` and no command handler exists either.
    BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);

    // What the handlers said, for targets that are not menus.
    BOOL m_enabled = TRUE;
    int m_check = 0;
    bool m_radio = false;
    bool m_textSet = false;
    CString m_text;
    bool m_enableChanged = false;
};

class PLATFORM_API CCmdTarget {
public:
    CCmdTarget();
    virtual ~CCmdTarget();
    // CN_COMMAND runs the handler of `id`; CN_UPDATE_COMMAND_UI runs its update handler with the
    // CCmdUI in `extra`. Frames and views extend the routing by overriding this.
    virtual BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);

    // For one id the latest mapping wins, so a derived class's constructor overrides its base's.
    void MapCommand(UINT id, std::function<void()> handler);
    void MapCommandRange(UINT firstId, UINT lastId, std::function<void(UINT)> handler);
    void MapUpdateCommandUI(UINT id, std::function<void(CCmdUI*)> handler);
    void MapUpdateCommandUIRange(UINT firstId, UINT lastId, std::function<void(CCmdUI*)> handler);

private:
    struct Entry {
        UINT first = 0;
        UINT last = 0;
        std::function<void(UINT)> command;
        std::function<void(CCmdUI*)> update;
    };
    std::vector<Entry> m_commands;
    std::vector<Entry> m_updates;
};
