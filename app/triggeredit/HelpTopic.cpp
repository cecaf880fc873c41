#include "triggeredit/HelpTopic.h"

#include "platform/core/CString.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Help.h"

// In the help of the language in force, as every other help button of the program.
void ShowHelpTopic(CWnd* caller, const char* page)
{
    const CString topic = CString("xiangxishuom/") + page;
    vyn::ui::ShowApplicationHelpTopic(caller ? caller->m_hWnd : nullptr, topic);
}
