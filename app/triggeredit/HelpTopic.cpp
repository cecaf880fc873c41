#include "HelpTopic.h"

#include "platform/core/Paths.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Help.h"

void ShowHelpTopic(CWnd* caller, const char* page)
{
    CString file;
    file.Format("%s\\vynTrace.chm::/xiangxishuom/%s", vyn::GetProgramFolder().GetString(), page);
    HtmlHelp(caller ? caller->m_hWnd : nullptr, file, HH_DISPLAY_TOPIC, 0);
}
