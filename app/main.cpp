// vynTrace: the program's entry point. Until the main frame is built, the program shows an
// empty frame window; closing it ends the program.
#include <memory>

#include "platform/core/Paths.h"
#include "platform/ui/Frame.h"
#include "platform/ui/UiApp.h"

namespace {

class CStartApp : public CWinApp {
public:
    CStartApp() : CWinApp("vynTrace") {}

    BOOL InitInstance() override
    {
        vyn::ui::EnsureApplication();
        m_frame = std::make_unique<CFrameWnd>();
        if (!m_frame->Create(nullptr, "vynTrace")) return FALSE;
        m_pMainWnd = m_frame.get();
        m_frame->ShowWindow(SW_SHOW);
        return TRUE;
    }

private:
    std::unique_ptr<CFrameWnd> m_frame;
};

}  // namespace

int main(int /*argc*/, char** /*argv*/)
{
    vyn::SetApplicationName("vyntrace");  // names the user-data and temporary folders
    CStartApp app;
    if (!app.InitInstance()) return 1;
    return app.Run();
}
