#include "AppCommandsLink.h"

std::unique_ptr<CCmdTarget> MakeAppCommands(CSettingFile&, CWnd*) { return nullptr; }
