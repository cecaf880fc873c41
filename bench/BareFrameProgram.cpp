// The floor of the program's start-up, as a whole process: a bare tabbed main frame made, shown
// maximised and updated the way the program makes its own, with nothing in it. bench/startup_process.sh
// starts it beside vynTrace, each from exec until the window is shown and usable.
#include <memory>

#include "platform/ui/CommandLine.h"
#include "platform/ui/Frame.h"

namespace {

class CBareFrameApp : public CWinApp {
public:
    BOOL InitInstance() override
    {
        m_frame = std::make_unique<CMDIFrameWnd>();
        if (!m_frame->Create(nullptr, "vynTrace")) return FALSE;
        m_pMainWnd = m_frame.get();
        m_frame->ShowWindow(SW_SHOWMAXIMIZED);
        m_frame->UpdateWindow();
        return TRUE;
    }

private:
    std::unique_ptr<CMDIFrameWnd> m_frame;
};

}  // namespace

int main(int argc, char** argv)
{
    vyn::ui::SetProgramArguments(argc, argv);
    CBareFrameApp app;
    if (!app.InitInstance()) return 1;
    return app.Run();
}
