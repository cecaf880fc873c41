#pragma once
// The whole program for a benchmark: the user's settings and profile in a folder of the
// benchmark's own, the program started with a new document on whatever analyzer is attached,
// and closed again at the end.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "app/shell/VynTraceApp.h"
#include "platform/ui/Frame.h"
#include "platform/ui/UiApp.h"

namespace vynbench {

// A single-instance name of this process's own: a benchmark run never hands its start to another
// vynTrace (or to one left behind by a run that was cut short).
inline CString InstanceName()
{
    return CString(CVynTraceApp::kInstanceName) + ".bench." + std::to_string(::getpid()).c_str();
}

// The user's settings and profile for a run: a folder of the run's own in the temporary folder
// (two runs side by side never share one), taken away with what the program wrote in it when the
// run ends.
class CScratchHome {
public:
    CScratchHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vyn-bench-home-XXXXXX").string();
        // Without it the run would change the user's own settings: it stops there.
        if (!::mkdtemp(pattern.data()))
            throw std::filesystem::filesystem_error("cannot make the settings folder of the run", pattern,
                                                    std::error_code(errno, std::generic_category()));
        m_folder = pattern;
    }
    ~CScratchHome()
    {
        std::error_code error;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, error);
    }
    CScratchHome(const CScratchHome&) = delete;
    CScratchHome& operator=(const CScratchHome&) = delete;
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
};

inline void UseScratchHome()
{
    static const CScratchHome home;
    setenv("XDG_CONFIG_HOME", home.Folder().c_str(), 1);
    setenv("XDG_DATA_HOME", home.Folder().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

// Shown and usable: what showing queued is handled (the first paint among it), and the event loop
// is free again: an event posted after that is answered.
inline void UntilUsable()
{
    vyn::ui::ProcessPendingEvents();
    bool answered = false;
    vyn::ui::PostToUiThread([&answered] { answered = true; });
    vyn::ui::ProcessEventsFor(1000, [&answered] { return answered; });
}

struct Program {
    Program()
    {
        UseScratchHome();
        started = app.InitInstance() && Frame() && Frame()->GetActiveDocument();
        UntilUsable();
    }
    ~Program()
    {
        if (Frame() && Frame()->m_hWnd) Frame()->SendMessage(WM_CLOSE);
        app.ExitInstance();
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    bool Started() const { return started; }
    // The program's main frame.
    static CFrameWnd* Frame() { return dynamic_cast<CFrameWnd*>(AfxGetMainWnd()); }

    CVynTraceApp app{InstanceName()};
    bool started = false;
};

}  // namespace vynbench
