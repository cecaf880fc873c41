#pragma once
// CWaitSplashDlg: the threshold calibration's progress window (templates 2015 Chinese, 2016
// English): the request's text and a bar from 1 to 100, centred over the set-up page. It lives on
// the UI thread beside the page, which stays usable; the calibration worker reports through
// Progress(), the platform's worker-to-window channel, so the sweep never waits for the window
// and a fast sweep never floods the UI thread with stale values.
#include <memory>

#include "platform/ui/CDialog.h"
#include "platform/ui/WorkerProgress.h"

namespace gen1 {

class CWaitSplashDlg : public CDialog {
public:
    // Shows the window with `text` over `owner`; false when it cannot be made.
    BOOL Open(bool chinese, const char* text, CWnd* owner);
    // For the worker: Post(percent) from any thread. Nothing reaches the window once it has ended.
    std::shared_ptr<CWorkerProgress> Progress() const { return m_progress; }
    int Position() const;

    static void RegisterTemplates(HINSTANCE module);

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnDestroy() override;

private:
    CString m_text;
    std::shared_ptr<CWorkerProgress> m_progress;
};

}  // namespace gen1
