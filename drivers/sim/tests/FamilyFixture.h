#pragma once
// What the tests of several driver families in one process share: one family's simulated analyzer
// attached by its driver's name, and a fixture that lays out what the drivers look for (the
// program folder with the build's images, a data folder, a fake clock, answered notices).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "drivers/sim/QX4100Model.h"
#include "drivers/sim/QX5200Model.h"
#include "drivers/sim/QX7134Model.h"
#include "drivers/sim/gen2/Gen2Model.h"
#include "drivers/sim/harness/DriverHarness.h"
#include "drivers/sim/qxk4164/Qxk4164CaptureModel.h"
#include "platform/core/Paths.h"
#include "platform/core/Time.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/UiApp.h"
#include "platform/usb/UsbSimBus.h"

namespace simtest {

// One family's analyzer on the simulated bus, attached for the driver of that name.
struct Attached {
    std::shared_ptr<ISimUsbDevice> usb;                 // what answers the transfers; keeps it attached
    std::shared_ptr<vynsim::ISimCaptureModel> capture;  // what it recorded (none for the second generation)
    const char* guid = nullptr;                         // its interface class
};

inline Attached Attach(const std::string& driver)
{
    // The QX5200 and QX4300 families and the second generation share one interface class, the
    // QX7134 and the QX4100 family another.
    static constexpr char kFamiliesGuid[] = "{CCC0AE75-D46F-4065-9AFF-A03C014C3D61}";
    static constexpr char kQX7134Guid[] = "{77F49320-16EF-11D2-AD51-006097B514DD}";
    if (driver == "QXK8322A" || driver == "QX8351") {
        const auto board = driver == "QX8351" ? vynsim::Gen2Board::QX8351 : vynsim::Gen2Board::QXK8322A;
        return {vynsim::CGen2Model::Attach(board), nullptr, kFamiliesGuid};
    }
    if (driver == "QX7134") {
        auto model = vynsim::CQX7134Model::Attach();
        return {model, model, kQX7134Guid};
    }
    if (driver == "QX4124" || driver == "QX4116") {
        auto model = vynsim::CQX4100Model::Attach(driver.c_str());
        return {model, model, kQX7134Guid};
    }
    if (driver == "Demo") {
        const std::string path = "sim-QXK4164-" + std::to_string(::getpid());
        auto model = sim::CQxk4164CaptureModel::Attach(path);
        return {CSimUsbBus::Instance().Find(path), model, "{3F228271-58D9-46A7-9EA9-42C0FED232A9}"};
    }
    auto model = vynsim::CQX5200Model::Attach(driver.c_str());
    return {model, model, kFamiliesGuid};
}

class FamilyFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() / ("families-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        ::setenv("XDG_DATA_HOME", m_folder.c_str(), 1);  // the QX7134's calibration file
        vyn::SetProgramFolderForTesting(VYN_BIN_DIR);    // where the analyzers' images lie
        vyn::ui::EnsureApplication();
    }
    void TearDown() override
    {
        CSimUsbBus::Instance().DetachAll();
        vyn::SetProgramFolderForTesting("");
        std::filesystem::remove_all(m_folder);
    }

    // The acquisition thread's passes until the analyzer is ready or offline, at most `passes`;
    // the UI thread serves what a driver's first use (the QX7134's self-test) sends it meanwhile.
    static DeviceStatus PollUntilReady(vynsim::CDriverHarness& driver, int passes)
    {
        DeviceStatus status = driver.Poll();
        for (int pass = 0; pass < passes && status.State != kDeviceReady && status.State != kDeviceOffline; ++pass) {
            vyn::ui::WaitServingSends([] { return false; }, 1);
            status = driver.Poll();
        }
        return status;
    }

    std::filesystem::path m_folder;
    CFakeClock m_clock;  // the drivers' waits (the QX7134's self-test) pass at once
    CScopedClock m_scopedClock{m_clock};
    vyn::testkit::FakeDialogs m_dialogs;  // answers the notices of a first use
};

}  // namespace simtest
