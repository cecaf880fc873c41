// The first-generation command layer's family mutex.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "CommandLayer.h"
#include "platform/core/Trace.h"

namespace {

// When the system cannot make the family's named mutex (for example a mutex file that another
// user could write, which the platform refuses), the command layer is still serialised.
TEST(FamilyMutex, WithoutTheNamedMutexTransfersStillTakeTurns)
{
    const std::string name = "gen1-test-refused-" + std::to_string(getpid());
    const std::string file =
        "/dev/shm/vyn-" + std::to_string(geteuid()) + "-m-N" + name;  // the platform's encoding of a plain name
    std::ofstream(file) << "x";
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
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
