// A fake analyzer driver library: its CreateDevice makes the fake device of the name it was built
// for, scripted by the test through FakeDevice.h.
#include "testing/FakeDevice.h"

#ifndef VYN_FAKE_DEVICE_NAME
#error "VYN_FAKE_DEVICE_NAME names the fake device this library makes"
#endif

VYN_EXPORT ILogicDevice* CreateDevice(int deviceIndex)
{
    return vyn::testing::MakeFakeDevice(VYN_FAKE_DEVICE_NAME, deviceIndex);
}
