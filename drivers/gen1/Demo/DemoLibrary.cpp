// The driver library Hardware/libDemo.so: CreateDevice and the driver-wide state of the process.
#include <memory>
#include <new>
#include <string>

#include "DemoDevice.h"
#include "TriggerCheck.h"
#include "TriggerPlan.h"
#include "UsbPipeDevice.h"
#include "drivers/gen1/common/Gen1Device.h"
#include "platform/core/Export.h"
#include "platform/core/Time.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"
#include "platform/ui/UiApp.h"

namespace {

// The driver asks from the acquisition thread while it holds its lock: the box is queued for the
// UI thread rather than waited for, so a UI thread waiting for the driver cannot deadlock.
void ShowAlert(const char* text)
{
    std::string copy = text;
    vyn::ui::PostToUiThread([copy] { AfxMessageBox(copy.c_str(), MB_ICONEXCLAMATION); });
}

demo::CDemoDriver& Driver()
{
    static demo::CDemoDriver driver(demo::DriverEnvironment{
        .deviceFactory = [] { return std::make_unique<demo::CUsbPipeDevice>(); },
        .ticks = [] { return uint64_t(GetTickCount64()); },
        .programFolder = gen1::LibraryFolderOf(reinterpret_cast<const void*>(&Driver)) + "/..",
        .alert = ShowAlert,
    });
    return driver;
}

}  // namespace

VYN_EXPORT ILogicDevice* CreateDevice(int) { return new (std::nothrow) demo::CDemoDevice(Driver()); }

// The same plan as VLI_SetTrigger makes, asked before the table is confirmed; the reason in the
// language the driver's messages are in.
VYN_EXPORT int CheckTrigger(ILogicDevice*, const TriggerStep* steps, int count, char* text, int size)
{
    if (steps == nullptr || count < 1) return 1;
    const demo::TriggerPlan plan = demo::PlanTriggerTable(steps, count);
    const bool chinese = vyn::ui::GetResourceLanguage() != vyn::ui::kLangEnglish;
    return GiveTriggerCheck(demo::TriggerRefusalText(plan.refusal, chinese).c_str(), text, size);
}
