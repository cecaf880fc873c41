#pragma once
// A bar of a frame (status bar, toolbar, docking pane host): its items take part in the
// frame's update-UI at idle and when the frame asks.
#include "platform/core/Export.h"
#include "platform/ui/CWnd.h"

class CFrameWnd;
class CCmdTarget;

class PLATFORM_API CControlBar : public CWnd {
public:
    CControlBar();
    ~CControlBar() override;

    // Runs update-UI of the bar's items through `target` (the frame's routing).
    virtual void OnUpdateCmdUI(CCmdTarget* target, BOOL disableIfNoHandler) = 0;
    CFrameWnd* GetDockingFrame() const { return m_frame; }

protected:
    // Registers the bar with the frame that owns it (done by the bars' Create).
    void AttachToFrame(CFrameWnd* frame);
    void OnDestroy() override;

    CFrameWnd* m_frame = nullptr;
};
