// VYN_SIM_ANALYZERS names the simulated analyzers a program run attaches.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ILogicDevice.h"
#include "SimulatorLibrary.h"
#include "platform/core/Paths.h"
#include "platform/usb/UsbPort.h"
#include "platform/usb/UsbSimBus.h"

namespace {

// What the program does at start-up.
void NameTheSimulatorLibrary()
{
    CSimUsbBus::Instance().SetSimulatorLibrary({kSimulatorLibraryFile, kSimulatorAttachExport});
}

TEST(SimEnvironment, NamedAnalyzersAttachAtFirstUse)
{
    setenv("VYN_SIM_ANALYZERS", "QX5532,QX9999,QX5332,QX5532,QXK8322A,QX8351", 1);
    NameTheSimulatorLibrary();
    testing::internal::CaptureStderr();
    const auto paths = UsbEnumerateInterfaces("{CCC0AE75-D46F-4065-9AFF-A03C014C3D61}");
    const std::string said = testing::internal::GetCapturedStderr();
    // the unknown name is reported with the names that are known
    EXPECT_NE(said.find("\"QX9999\" is no simulated analyzer"), std::string::npos) << said;
    EXPECT_NE(said.find("QX5532, QX5632, QX5332"), std::string::npos) << said;
    EXPECT_EQ(paths, (std::vector<std::string>{"sim-QX5332-0", "sim-QX5532-0", "sim-QX5532-1", "sim-QX8351-0",
                                               "sim-QXK8322A-0"}));
    DWORD error = 0;
    UsbPipe* pipe = UsbOpenPipe("sim-QX5532-1\\PIPE01", &error);
    EXPECT_NE(pipe, nullptr);
    UsbClosePipe(pipe);
}

// As a program run with only this analyzer named: the driver finds it, loads its image and
// brings it to ready (its captures are tested where the tests attach the model themselves).
// Ends the process: 0 when all went well, else the step that failed.
[[noreturn]] void RunDriverAlone(const char* model, const char* library)
{
    setenv("VYN_SIM_ANALYZERS", model, 1);
    NameTheSimulatorLibrary();
    vyn::SetProgramFolderForTesting(VYN_BIN_DIR);  // where a program run has its images
    auto fail = [](const char* step) {
        std::fprintf(stderr, "failed: %s\n", step);
        _exit(1);  // no leak check of a process that ends half-way
    };
    void* module = dlopen((std::string(VYN_HARDWARE_DIR) + "/" + library).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) fail(dlerror());
    auto create = reinterpret_cast<CreateDeviceProc>(dlsym(module, kCreateDeviceSymbol));
    ILogicDevice* device = create ? create(0) : nullptr;
    if (!device) fail("CreateDevice");
    DeviceInfo info{};
    if (!device->VLI_GetDevInf(&info)) fail("VLI_GetDevInf");
    DeviceStatus status{};
    for (int i = 0; i < 3 && status.State != kDeviceReady; ++i) {
        device->VLI_GetDevStatus(&status);
        if (status.State == kDeviceUnconfigured) device->VLI_Configure();
    }
    if (status.State != kDeviceReady) fail("the analyzer never became ready");
    delete device;
    _exit(0);
}

TEST(SimEnvironment, SecondGenerationDriversRunTheirSimulatedAnalyzers)
{
    // Each in a process of its own: the environment is read once per process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunDriverAlone("QXK8322A", "libQXK8322A.so"), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(RunDriverAlone("QX8351", "libQX8351.so"), testing::ExitedWithCode(0), "");
}

// As a program run with these analyzers named: the driver finds its analyzer online (a driver that
// talked to another model's analyzer would find it offline). Ends the process: 0 when online.
[[noreturn]] void RunDriverOnline(const char* models, const char* library)
{
    setenv("VYN_SIM_ANALYZERS", models, 1);
    NameTheSimulatorLibrary();
    vyn::SetProgramFolderForTesting(VYN_BIN_DIR);
    void* module = dlopen((std::string(VYN_HARDWARE_DIR) + "/" + library).c_str(), RTLD_NOW | RTLD_LOCAL);
    auto create = module ? reinterpret_cast<CreateDeviceProc>(dlsym(module, kCreateDeviceSymbol)) : nullptr;
    ILogicDevice* device = create ? create(0) : nullptr;
    if (!device) _exit(2);
    DeviceStatus status{};
    for (int i = 0; i < 3 && (i == 0 || status.State == kDeviceOffline); ++i)
        device->VLI_GetDevStatus(&status);
    _exit(status.State == kDeviceOffline ? 1 : 0);  // no leak check of a process ended half-way
}

// Analyzers of two families attached at once, some under one interface class: each family's
// driver finds its own analyzer online, whichever of the two the bus lists first.
TEST(SimEnvironment, EachDriverOpensOnlyItsOwnModelBesideAnyOtherFamily)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* families[] = {"QX5532", "QX4332", "QX4124", "QX7134", "QXK8322A", "QX8351"};
    for (const char* first : families) {
        for (const char* second : families) {
            if (first == second) continue;
            const std::string models = std::string(second) + "," + first;
            const std::string library = std::string("lib") + first + ".so";
            EXPECT_EXIT(RunDriverOnline(models.c_str(), library.c_str()), testing::ExitedWithCode(0), "")
                << first << "'s driver beside a " << second;
        }
    }
}

// With no analyzer attached, every driver reports its analyzer offline, so that the device picker
// does not offer a missing analyzer as the attached one.
TEST(SimEnvironment, NoDriverReportsAnAnalyzerThatIsNotAttached)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* library : {"libDemo.so", "libQX5532.so", "libQX4332.so", "libQX4124.so", "libQX7134.so",
                                "libQXK8322A.so", "libQX8351.so"})
        EXPECT_EXIT(RunDriverOnline("", library), testing::ExitedWithCode(1), "") << library;
}

}  // namespace
