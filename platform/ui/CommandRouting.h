#pragma once
// Command targets and update-UI: command maps per object, and the CCmdUI that update handlers
// fill (enable, check with the indeterminate state 2, radio, text). Windows route commands
// view -> document -> child frame -> main frame -> application (see Frame.h).
#include <functional>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/core/Types.h"

class CMenu;
class CWnd;
class CCmdUI;
class CCmdTarget;

// Codes of OnCmdMsg
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

// Filled when OnCmdMsg is asked only whether a handler exists (it then runs nothing).
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget = nullptr;
};

class PLATFORM_API CCmdTarget {
public:
    CCmdTarget();
    virtual ~CCmdTarget();
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // The command map. The latest entry for an id wins, so a derived class's constructor
    // overrides what its base mapped.
    void MapCommand(UINT id, std::function<void()> handler);
    void MapCommandRange(UINT firstId, UINT lastId, std::function<void(UINT)> handler);
    void MapUpdateCommandUI(UINT id, std::function<void(CCmdUI*)> handler);
    void MapUpdateCommandUIRange(UINT firstId, UINT lastId, std::function<void(CCmdUI*)> handler);

    // Handles the command (CN_COMMAND) or its update (CN_UPDATE_COMMAND_UI, extra = CCmdUI*)
    // when this target or one it routes to has a handler. With handlerInfo given, nothing runs:
    // the answer only tells whether a handler exists (and which target holds it).
    virtual BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);

protected:
    // This object's own maps only, without routing further.
    BOOL DispatchOwnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);

private:
    struct CommandRange {
        UINT first, last;
        std::function<void(UINT)> handler;
    };
    struct UpdateRange {
        UINT first, last;
        std::function<void(CCmdUI*)> handler;
    };
    std::vector<CommandRange> m_commands;
    std::vector<UpdateRange> m_updates;
};

// What an update handler fills; kinds of user-interface items derive from it.
class PLATFORM_API CCmdUI {
public:
    CCmdUI();
    virtual ~CCmdUI();

    UINT m_nID = 0;
    UINT m_nIndex = 0;              // position in the menu or bar
    CMenu* m_pMenu = nullptr;       // the menu of a menu item
    CMenu* m_pSubMenu = nullptr;
    CWnd* m_pOther = nullptr;       // the window of a control item
    UINT m_nIndexMax = 0;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;

    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);  // 0 unchecked, 1 checked, 2 indeterminate
    virtual void SetRadio(BOOL on = TRUE);
    virtual void SetText(LPCTSTR text);
    // Lets the next target in the routing handle the update too.
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Routes the update through `target`; an item that nobody updates is disabled when
    // `disableIfNoHandler` holds and no command handler exists either. Returns whether handled.
    BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);
};

// The state an update leaves, for items that keep it themselves (bars, panes, tests).
class PLATFORM_API CCmdUIState : public CCmdUI {
public:
    BOOL enabled = TRUE;
    int check = 0;
    BOOL radio = FALSE;
    CString text;
    BOOL textSet = FALSE;

    void Enable(BOOL on = TRUE) override;
    void SetCheck(int value = 1) override;
    void SetRadio(BOOL on = TRUE) override;
    void SetText(LPCTSTR value) override;
};
