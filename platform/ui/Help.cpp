// Help topics as installed HTML pages, opened with the desktop's opener through the process
// service; the default handling of the framework's help commands.
#include "platform/ui/Help.h"

#include <mutex>
#include <utility>

#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/core/Trace.h"
#include "platform/ui/FrameStrings.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"
#include "platform/ui/UiApp.h"

namespace vyn::ui {
namespace {

constexpr const char* kTopicSeparator = "::";
constexpr const char* kStartPage = "index.htm";
constexpr const char* kDesktopOpener = "xdg-open";
// The opener says within this time when nothing on the desktop can show a page; once it has
// handed the page over it may stay as long as the browser does.
constexpr DWORD kOpenerVerdictMs = 10000;
constexpr int kOpenerFoundNoTool = 3;  // the opener's exit code when no program to show the page is found

CString Slashed(CString path)
{
    path.Replace('\\', '/');
    return path;
}

// A topic may name sub-folders, never a way out of its help folder.
bool StaysInside(const CString& topic)
{
    const CString path = "/" + topic + "/";
    return path.Find("/../") < 0 && path.Find("/./") < 0;
}

// Why the page could not be opened, in the words of the help's message.
void TellHelpNotOpened(const CString& reason)
{
    CString text = FrameText(AFX_IDP_FAILED_TO_LAUNCH_HELP, "The help page could not be opened:");
    text += CString("\n") + kDesktopOpener + ": " + reason;
    AfxMessageBox(text, MB_OK | MB_ICONWARNING);
}

// The opener started but gave up: the user learns it, as when it cannot start.
void TellOpenerFailed(const CString& page, int exitCode)
{
    VYN_TRACE("help", "'%s' ended with %d for %s", kDesktopOpener, exitCode, page.GetString());
    CString reason;
    reason.Format(exitCode == kOpenerFoundNoTool ? "found no program to show the page (exit status %d)"
                                                 : "the page was not shown (exit status %d)",
                  exitCode);
    PostToUiThread([reason] { TellHelpNotOpened(reason); });
}

class DesktopHelp final : public IHelpService {
public:
    bool ShowTopic(HWND, const CString& file, const CString& topic) override
    {
        const CString page = InstalledHelpPage(file, topic);
        if (page.IsEmpty() || !PathExists(page)) {
            VYN_TRACE("help", "no installed page for '%s' topic '%s'", file.GetString(), topic.GetString());
            // The path is for the trace, not the user.
            AfxMessageBox(FrameText(AFX_IDP_HELP_NOT_INSTALLED, "Help is not installed."), MB_OK | MB_ICONINFORMATION);
            return false;
        }
        CString error;
        const auto failed = [page](int exitCode) { TellOpenerFailed(page, exitCode); };
        if (!GetProcessLauncher().LaunchWatched({kDesktopOpener, page.GetString()}, false, kOpenerVerdictMs, failed,
                                                &error)) {
            VYN_TRACE("help", "'%s' did not start for %s: %s", kDesktopOpener, page.GetString(), error.GetString());
            // The page is there but nothing shows it: the user learns which program is missing.
            TellHelpNotOpened(error);
            return false;
        }
        return true;
    }
};

DesktopHelp g_desktopHelp;
IHelpService* g_help = &g_desktopHelp;
std::mutex g_fileLock;
CString g_applicationHelpFile;

}  // namespace

IHelpService::~IHelpService() = default;

IHelpService* SetHelpService(IHelpService* service)
{
    return std::exchange(g_help, service ? service : &g_desktopHelp);
}
IHelpService& HelpService() { return *g_help; }

CString InstalledHelpPage(const CString& file, const CString& topic)
{
    CString relative = Slashed(topic);
    while (relative.Left(1) == "/")
        relative = relative.Mid(1);
    if (relative.IsEmpty()) relative = kStartPage;
    if (!StaysInside(relative)) return CString();
    // "<folder>/<name>.chm" is installed as the folder "<folder>/<name>".
    CString folder = Slashed(file);
    const int dot = folder.ReverseFind('.');
    if (dot > folder.ReverseFind('/')) folder = folder.Left(dot);
    return JoinPath(folder, relative);
}

void SetApplicationHelpFile(const CString& file)
{
    std::lock_guard guard(g_fileLock);
    g_applicationHelpFile = file;
}

CString GetApplicationHelpFile()
{
    std::lock_guard guard(g_fileLock);
    return g_applicationHelpFile;
}

BOOL HandleDefaultHelpCommand(HWND caller, UINT id)
{
    if (id != ID_HELP_FINDER && id != ID_CONTEXT_HELP && id != ID_HELP && id != ID_DEFAULT_HELP) return FALSE;
    const CString file = GetApplicationHelpFile();
    if (file.IsEmpty()) {
        VYN_TRACE("help", "help command %u with no help file set", id);
        return TRUE;
    }
    HtmlHelp(caller, file, HH_DISPLAY_TOPIC, 0);
    return TRUE;
}

void ShowApplicationHelpTopic(HWND caller, const char* topic)
{
    const CString file = GetApplicationHelpFile();
    if (file.IsEmpty()) {
        VYN_TRACE("help", "help topic %s with no help file set", topic ? topic : "");
        return;
    }
    HtmlHelp(caller, file + "::/" + (topic ? topic : ""), HH_DISPLAY_TOPIC, 0);
}

}  // namespace vyn::ui

HWND HtmlHelp(HWND caller, LPCTSTR file, UINT command, DWORD_PTR)
{
    if (!file || command != HH_DISPLAY_TOPIC) return nullptr;
    const CString whole = file;
    const int split = whole.Find(vyn::ui::kTopicSeparator);
    const CString helpFile = split < 0 ? whole : whole.Left(split);
    const CString topic = split < 0 ? CString() : whole.Mid(split + 2);
    // The help window is the desktop's: the caller gets its own handle back when it showed.
    return vyn::ui::HelpService().ShowTopic(caller, helpFile, topic) ? caller : nullptr;
}
