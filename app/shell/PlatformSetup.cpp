/*
 * Hands the simulator library's names, the program's drag format and a message-box error reporter
 * to the USB, bar and XML layers, which thus need not depend on the shell.
 */
#include "shell/PlatformSetup.h"

#include "CXmlDoc.h"
#include "SimulatorLibrary.h"
#include "platform/ui/CustomizeBars.h"
#include "platform/ui/Services.h"
#include "platform/usb/UsbSimBus.h"

namespace {

void ShowParseError(const CString& reason) { AfxMessageBox(reason, MB_OK | MB_ICONERROR); }

}  // namespace

void ConnectProgramToPlatform()
{
    CSimUsbBus::Instance().SetSimulatorLibrary({kSimulatorLibraryFile, kSimulatorAttachExport});
    vyn::ui::SetCommandDragFormat(kProgramCommandDragFormat);
    xmldoc::SetParseErrorReporter(&ShowParseError);
}
