#include "AppCommandsLink.h"

#include "AppCommands.h"

std::unique_ptr<CCmdTarget> MakeAppCommands(CSettingFile& settings, CWnd* mainWindow)
{
    return std::make_unique<CAppCommands>(settings, mainWindow);
}
