#include "framework-old/HelpTopics.h"

#include "ILogicPlug.h"
#include "platform/core/Paths.h"

CString GetAppFolder() { return vyn::GetProgramFolder(); }

CString HelpTopicPath(const CString& appFolder, int language, const char* topic)
{
    const char* file =
        language == kPlugLanguageChinese ? "Language\\Chinese\\vynTrace.chm" : "Language\\English\\vynTrace.chm";
    return vyn::JoinPath(appFolder, file) + "::" + topic;
}
