// VYN_SIM_ANALYZERS names the simulated analyzers a program run attaches.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/usb/UsbPort.h"

namespace {

TEST(SimEnvironment, NamedAnalyzersAttachAtFirstUse)
{
    setenv("VYN_SIM_ANALYZERS", "QX5532,QX9999,QX5332,QX5532", 1);
    testing::internal::CaptureStderr();
    const auto paths = UsbEnumerateInterfaces("{CCC0AE75-D46F-4065-9AFF-A03C014C3D61}");
    const std::string said = testing::internal::GetCapturedStderr();
    // the unknown name is reported with the names that are known
    EXPECT_NE(said.find("\"QX9999\" is no simulated analyzer"), std::string::npos) << said;
    EXPECT_NE(said.find("QX5532, QX5632, QX5332"), std::string::npos) << said;
    EXPECT_EQ(paths, (std::vector<std::string>{"sim-QX5332-0", "sim-QX5532-0", "sim-QX5532-1"}));
    DWORD error = 0;
    UsbPipe* pipe = UsbOpenPipe("sim-QX5532-1\\PIPE01", &error);
    EXPECT_NE(pipe, nullptr);
    UsbClosePipe(pipe);
}

}  // namespace
