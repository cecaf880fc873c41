/*
 * Builds the path of a help topic for the chosen language and opens it.
 */
#include "framework-old/HelpTopics.h"

#include "ILogicPlug.h"
#include "platform/core/Paths.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Help.h"

CString GetAppFolder() { return vyn::GetProgramFolder(); }

CString HelpTopicPath(const CString& appFolder, int language, const char* topic)
{
    const char* file =
        language == kPlugLanguageChinese ? "Language\\Chinese\\vynTrace.chm" : "Language\\English\\vynTrace.chm";
    // The topic is added after the join because it names a page inside the .chm, not a file in the
    // folder.
    return vyn::JoinPath(appFolder, file) + "::" + topic;
}

void OpenHelpTopic(CWnd& owner, int language, const char* topic)
{
    HtmlHelp(owner.GetSafeHwnd(), HelpTopicPath(GetAppFolder(), language, topic), HH_DISPLAY_TOPIC, 0);
}
