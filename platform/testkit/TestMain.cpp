// Shared main of every test executable: headless Qt before anything can create a window.
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Test discovery and direct runs do not get CTest's environment, so set it here.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
