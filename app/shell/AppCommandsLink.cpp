#include "shell/AppCommandsLink.h"

#include "document/VynTraceDoc.h"
#include "mail/DeviceDetection.h"
#include "settings/AppCommands.h"
#include "shell/MainFrame.h"

std::unique_ptr<CCmdTarget> MakeAppCommands(CSettingFile& settings, CWnd* mainWindow)
{
    auto commands = std::make_unique<CAppCommands>(settings, mainWindow);
    // The display, the drivers and the plug-ins take the program's code page from here.
    commands->SetLanguageChangedHandler([](UINT codePage) { SetProgramCodePage(static_cast<int>(codePage)); });
    // The about box shows the analyzer of the document the acquisition thread serves, while it is
    // online.
    commands->SetCurrentDeviceSource([mainWindow](DeviceDetails* details) {
        auto* frame = dynamic_cast<CMainFrame*>(mainWindow);
        CVynTraceDoc* doc = frame ? frame->ServedDocument() : nullptr;
        if (!doc || !doc->DeviceHolder() || doc->RunState().GetStatus().State == kDeviceOffline) return false;
        *details = DeviceDetailsFromInfo(doc->DeviceHolder()->Name(), doc->GetDeviceInfo());
        return true;
    });
    return commands;
}
