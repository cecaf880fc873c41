// The driver library Hardware/libDemo.so: CreateDevice and the driver-wide state of the process.
#include <new>

#include "DemoDevice.h"
#include "drivers/gen1/common/Gen1Device.h"
#include "platform/core/Export.h"
#include "platform/core/Time.h"

namespace {

demo::CDemoDriver& Driver()
{
    // The USB layer of the pipes is not on this platform yet: the server answers every request
    // with failure, and the driver reports no analyzer.
    static demo::CDemoDriver driver(demo::DriverEnvironment{
        .deviceFactory = nullptr,
        .ticks = [] { return uint64_t(GetTickCount64()); },
        .programFolder = gen1::LibraryFolderOf(reinterpret_cast<const void*>(&Driver)) + "/..",
        .alert = nullptr,
    });
    return driver;
}

}  // namespace

VYN_EXPORT ILogicDevice* CreateDevice(int) { return new (std::nothrow) demo::CDemoDevice(Driver()); }
