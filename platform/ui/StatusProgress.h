#pragma once
// A progress bar in a pane of a status bar that exists only while it is shown: showing adds the
// pane (of a fixed width, at a place among the others), hiding removes pane and bar again.
#include <memory>

#include "platform/core/Export.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Frame.h"

class PLATFORM_API CStatusBarProgress {
public:
    CStatusBarProgress();
    ~CStatusBarProgress();
    CStatusBarProgress(const CStatusBarProgress&) = delete;
    CStatusBarProgress& operator=(const CStatusBarProgress&) = delete;

    // Adds pane `paneId` at `index` (when missing) with a bar of range low..high at low.
    BOOL Show(CStatusBar& bar, int index, UINT paneId, int width, int low, int high);
    void Hide();
    BOOL IsShown() const;
    // Clamped to the range; also puts the bar back over its pane if the status bar changed size.
    void SetPos(int position);
    int GetPos() const;

private:
    void Place();
    HWND m_bar = nullptr;
    UINT m_paneId = 0;
    std::unique_ptr<CProgressCtrl> m_progress;
    int m_low = 0, m_high = 100;
};

namespace vyn::ui {
// Inserts or removes one pane of a status bar, keeping the other panes' ids, styles, widths
// and texts.
PLATFORM_API BOOL InsertStatusPane(CStatusBar& bar, int index, UINT id, int width);
PLATFORM_API BOOL RemoveStatusPane(CStatusBar& bar, UINT id);
}  // namespace vyn::ui
