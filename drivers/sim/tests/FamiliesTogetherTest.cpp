// Analyzers of two families on the simulated bus at once, each served by its own driver in one
// process, as the program serves them: every driver finds its own analyzer, never the other
// family's under a shared interface class, and captures from it.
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
#include "platform/core/Paths.h"
#include "platform/core/Time.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/UiApp.h"
#include "platform/usb/UsbSimBus.h"

namespace {

// One family's analyzer on the bus with its driver loaded.
struct Attached {
    std::shared_ptr<void> model;                        // keeps the analyzer attached
    std::shared_ptr<vynsim::ISimCaptureModel> capture;  // what it recorded (none for the second generation)
    std::unique_ptr<vynsim::CDriverHarness> driver;
};

Attached Attach(const std::string& name)
{
    Attached a;
    if (name == "QXK8322A" || name == "QX8351") {
        a.model =
            vynsim::CGen2Model::Attach(name == "QX8351" ? vynsim::Gen2Board::QX8351 : vynsim::Gen2Board::QXK8322A);
    } else if (name == "QX7134") {
        auto model = vynsim::CQX7134Model::Attach();
        a.model = model;
        a.capture = model;
    } else if (name == "QX4124") {
        auto model = vynsim::CQX4100Model::Attach(name.c_str());
        a.model = model;
        a.capture = model;
    } else {
        auto model = vynsim::CQX5200Model::Attach(name.c_str());
        a.model = model;
        a.capture = model;
    }
    return a;
}

// The acquisition thread's passes until the analyzer is ready; the UI thread serves what a
// driver's first use (the QX7134's self-test) sends it meanwhile.
DeviceStatus PollUntilReady(vynsim::CDriverHarness& driver)
{
    DeviceStatus status = driver.Poll();
    for (int pass = 0; pass < 2000 && status.State != kDeviceReady && status.State != kDeviceOffline; ++pass) {
        vyn::ui::WaitServingSends([] { return false; }, 1);
        status = driver.Poll();
    }
    return status;
}

class FamiliesTogether : public ::testing::Test {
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

    std::filesystem::path m_folder;
    CFakeClock m_clock;  // the drivers' waits (the QX7134's self-test) pass at once
    CScopedClock m_scopedClock{m_clock};
    vyn::testkit::FakeDialogs m_dialogs;  // answers the notices of a first use
};

TEST_F(FamiliesTogether, EveryPairOfFamiliesCapturesFromBoth)
{
    // The QX4100 family and the QX7134 share one interface class, the QXK8322A and the QX8351
    // another, the QX5200 and QX4300 families a third.
    const char* families[] = {"QX5532", "QX4332", "QX4124", "QX7134", "QXK8322A", "QX8351"};
    constexpr DWORD kBusMask = 0xFFFF;
    for (size_t i = 0; i < std::size(families); ++i) {
        for (size_t j = i + 1; j < std::size(families); ++j) {
            SCOPED_TRACE(std::string(families[i]) + " with " + families[j]);
            Attached pair[] = {Attach(families[i]), Attach(families[j])};
            for (size_t k = 0; k < 2; ++k) {
                ASSERT_NE(pair[k].model, nullptr);
                const char* name = k == 0 ? families[i] : families[j];
                pair[k].driver = std::make_unique<vynsim::CDriverHarness>(name, pair[k].capture);
                ASSERT_NE(pair[k].driver->device, nullptr) << name;
            }
            for (size_t k = 0; k < 2; ++k) {
                const char* name = k == 0 ? families[i] : families[j];
                vynsim::CDriverHarness& driver = *pair[k].driver;
                driver.OpenDocument();
                EXPECT_EQ(PollUntilReady(driver).State, kDeviceReady) << name;
                ASSERT_TRUE(driver.Capture(vynsim::ImmediateTrigger(), kBusMask)) << name;
                driver.device->VLI_GetDataManager(0, &driver.store);
                EXPECT_GT(driver.store->GetEnd(), 0) << name;
                std::string first;
                if (pair[k].capture) {
                    EXPECT_EQ(driver.Mismatches(kBusMask, &first), 0) << name << ": " << first;
                }
            }
            for (Attached& a : pair)
                a.driver.reset();  // the driver, then its analyzer
            CSimUsbBus::Instance().DetachAll();
        }
    }
}

}  // namespace
