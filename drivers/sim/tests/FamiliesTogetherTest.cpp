// Analyzers of two families on the simulated bus at once, each served by its own driver in one
// process, as the program serves them: every driver finds its own analyzer, never the other
// family's under a shared interface class, and captures from it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FamilyFixture.h"

namespace {

using FamiliesTogether = simtest::FamilyFixture;

TEST_F(FamiliesTogether, EveryPairOfFamiliesCapturesFromBoth)
{
    // The QX4100 family and the QX7134 share one interface class, the QXK8322A and the QX8351
    // another, the QX5200 and QX4300 families a third.
    const char* families[] = {"QX5532", "QX4332", "QX4124", "QX7134", "QXK8322A", "QX8351"};
    constexpr DWORD kBusMask = 0xFFFF;
    for (size_t i = 0; i < std::size(families); ++i) {
        for (size_t j = i + 1; j < std::size(families); ++j) {
            SCOPED_TRACE(std::string(families[i]) + " with " + families[j]);
            simtest::Attached pair[] = {simtest::Attach(families[i]), simtest::Attach(families[j])};
            std::unique_ptr<vynsim::CDriverHarness> drivers[2];
            for (size_t k = 0; k < 2; ++k) {
                ASSERT_NE(pair[k].usb, nullptr);
                const char* name = k == 0 ? families[i] : families[j];
                drivers[k] = std::make_unique<vynsim::CDriverHarness>(name, pair[k].capture);
                ASSERT_NE(drivers[k]->device, nullptr) << name;
            }
            for (size_t k = 0; k < 2; ++k) {
                const char* name = k == 0 ? families[i] : families[j];
                vynsim::CDriverHarness& driver = *drivers[k];
                driver.OpenDocument();
                EXPECT_EQ(PollUntilReady(driver, 2000).State, kDeviceReady) << name;
                ASSERT_TRUE(driver.Capture(vynsim::ImmediateTrigger(), kBusMask)) << name;
                driver.device->VLI_GetDataManager(0, &driver.store);
                EXPECT_GT(driver.store->GetEnd(), 0) << name;
                std::string first;
                if (pair[k].capture) {
                    EXPECT_EQ(driver.Mismatches(kBusMask, &first), 0) << name << ": " << first;
                }
            }
            for (auto& driver : drivers)
                driver.reset();  // the driver, then its analyzer
            CSimUsbBus::Instance().DetachAll();
        }
    }
}

}  // namespace
