#pragma once
// CUiSelfTestPrompt: the self-test's notices and progress on the program's UI thread. It is
// called from the self-test's own thread: each notice is a message box that thread waits on
// (the acquisition thread never does), and the progress shows in a small window whose Cancel
// button stops the test. In a process without a UI it only traces.
#include <atomic>
#include <functional>
#include <memory>

#include "SelfTest.h"

class CWnd;
class CWorkerProgress;

namespace qx7134 {

class CSelfTestWindow;
constexpr unsigned IDC_SELF_TEST_TEXT = 1001;
constexpr unsigned IDC_SELF_TEST_PROGRESS = 1002;

class CUiSelfTestPrompt : public ISelfTestPrompt {
public:
    // chinese(): whether the window speaks the program's Chinese (asked when it opens).
    explicit CUiSelfTestPrompt(std::function<bool()> chinese);
    ~CUiSelfTestPrompt() override;

    void Notify(const char* text) override;
    void Progress(int percent) override;
    bool Cancelled() override { return m_cancelled.load(); }
    void Done() override;

    // The progress window while it is open (tests press its Cancel button).
    CWnd* Window() const;

private:
    void OpenWindow();

    std::function<bool()> m_chinese;
    std::atomic<bool> m_cancelled{false};
    std::unique_ptr<CSelfTestWindow> m_window;  // made and ended on the UI thread
    std::unique_ptr<CWorkerProgress> m_progress;
    bool m_opened = false;  // the window was asked for in this run
};

}  // namespace qx7134
