// VYN_SIM_ANALYZERS names the simulated analyzers a program run attaches.
#include <gtest/gtest.h>

#include <cstdlib>

#include "drivers/gen1/QX5200/InterfaceClass.h"
#include "platform/usb/UsbPort.h"

namespace {

TEST(SimEnvironment, NamedAnalyzersAttachAtFirstUse)
{
    setenv("VYN_SIM_ANALYZERS", "QX5532,QX9999,QX5332,QX5532", 1);
    const auto paths = UsbEnumerateInterfaces(vyn::GuidToString(kQX5200InterfaceClass).GetString());
    EXPECT_EQ(paths, (std::vector<std::string>{"sim-QX5332-0", "sim-QX5532-0", "sim-QX5532-1"}));
    DWORD error = 0;
    UsbPipe* pipe = UsbOpenPipe("sim-QX5532-1\\PIPE01", &error);
    EXPECT_NE(pipe, nullptr);
    UsbClosePipe(pipe);
}

}  // namespace
