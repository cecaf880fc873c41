#pragma once
// Help: topics of the program's help shown with the desktop's browser, through a service that
// tests replace. A help file is named as the class library's HTML help names it
// ("<language folder>\<name>.chm::/<topic path>"); it is installed as HTML pages in a folder
// beside it named after the file ("<language folder>/<name>/<topic path>").
#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/ui/Messages.h"

// The framework's help commands, with their default handling (a window that maps none of them
// opens the application's help file).
constexpr UINT ID_HELP_FINDER = 0xE143, ID_CONTEXT_HELP = 0xE145, ID_HELP = 0xE146, ID_DEFAULT_HELP = 0xE147;
// The dialogs' "帮助(&H)..." button.
constexpr UINT kHelpButton = 57670;

// What WM_HELP (F1) carries.
struct HELPINFO {
    UINT cbSize = sizeof(HELPINFO);
    int iContextType = 1;  // HELPINFO_WINDOW
    int iCtrlId = 0;
    HWND hItemHandle = nullptr;
    DWORD_PTR dwContextId = 0;
    POINT MousePos;
};
using LPHELPINFO = HELPINFO*;

constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
// Shows `file` ("...\name.chm" or "...\name.chm::/topic.htm") for HH_DISPLAY_TOPIC. Returns the
// caller's handle when the topic was shown (null otherwise); when help is not installed the user
// is told so.
PLATFORM_API HWND HtmlHelp(HWND caller, LPCTSTR file, UINT command, DWORD_PTR data);

namespace vyn::ui {

class PLATFORM_API IHelpService {
public:
    virtual ~IHelpService();
    // `file` is the help file's path, `topic` the page inside it (empty: its start page).
    virtual bool ShowTopic(HWND caller, const CString& file, const CString& topic) = 0;
};
// Installs a service and returns the previous one; nullptr restores the desktop's.
PLATFORM_API IHelpService* SetHelpService(IHelpService* service);
PLATFORM_API IHelpService& HelpService();

// Where an installed topic's page is (backslashes become slashes); empty for a topic that
// leaves its help folder.
PLATFORM_API CString InstalledHelpPage(const CString& file, const CString& topic);

// The help file the default handling of the help commands opens.
PLATFORM_API void SetApplicationHelpFile(const CString& file);
PLATFORM_API CString GetApplicationHelpFile();
// The default handling of a help command; FALSE for other ids.
PLATFORM_API BOOL HandleDefaultHelpCommand(HWND caller, UINT id);
// A topic ("xiangxishuom/find.htm") of the application's help file, in the language in force.
PLATFORM_API void ShowApplicationHelpTopic(HWND caller, const char* topic);

}  // namespace vyn::ui
