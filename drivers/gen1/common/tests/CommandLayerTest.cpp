// The first-generation command layer's family mutex.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "CommandLayer.h"
#include "platform/core/Trace.h"

namespace {

// When the system cannot make the family's named mutex (for example a mutex file that another
// user could write, which the platform refuses), the command layer is still serialised.
TEST(FamilyMutex, WithoutTheNamedMutexTransfersStillTakeTurns)
{
    std::vector<std::string> lines;
    vyn::SetTraceSinkForTesting([&](const char* line) { lines.emplace_back(line); });
    gen1::CFamilyMutex mutex("QX5200DeviceOpt", "gen1", [](const char*) -> HANDLE { return nullptr; });
    vyn::SetTraceSinkForTesting({});
    EXPECT_FALSE(mutex.Named());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("transfers are serialised within this process only"), std::string::npos);

    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    auto worker = [&] {
        for (int i = 0; i < 2000; ++i) {
            gen1::CFamilyLock lock(mutex);
            if (inside.fetch_add(1) != 0) ++overlaps;
            inside.fetch_sub(1);
        }
    };
    std::thread a(worker);
    std::thread b(worker);
    a.join();
    b.join();
    EXPECT_EQ(overlaps.load(), 0);
}

}  // namespace
