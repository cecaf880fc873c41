#pragma once
// The program's commands that need no document (languages, tools, help topics, update options,
// about box, support mail), made for the main frame, which routes to them after its own.
#include <memory>

#include "platform/ui/CmdTarget.h"

class CSettingFile;
class CWnd;

// The program-wide commands, routed after the frame's own.
std::unique_ptr<CCmdTarget> MakeAppCommands(CSettingFile& settings, CWnd* mainWindow);
