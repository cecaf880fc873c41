/*
 * Checks how raw device information becomes the text fields, and which installed driver the
 * detection settles on. The second test is a table: each row builds a fake installation from
 * scripted drivers and compares the detected model.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "mail/DeviceDetection.h"
#include "testing/FakeDevice.h"
#include "testing/FakeInstallation.h"

using namespace vyn::testing;

TEST(DeviceDetection, VersionTexts)
{
    DeviceInfo info{};
    // Each version has its own format: 0x20 splits into hex digits as "2.0", 0x0A03 into unpadded
    // hex bytes as "a.3", and 0x0105 pads the low byte to two digits as "1.05".
    info.UsbVersion = 0x20;
    info.FirmwareVersion = 0x0A03;
    info.AlgorithmVersion = 0x0105;
    std::memset(info.SerialNumber, 'S', sizeof info.SerialNumber);  // no terminator
    const DeviceDetails details = DeviceDetailsFromInfo("QX5532", info);
    EXPECT_STREQ(details.fields[kDevType], "QX5532");
    EXPECT_STREQ(details.fields[kUsbVersion], "2.0");
    EXPECT_STREQ(details.fields[kFirmVersion], "a.3");
    EXPECT_STREQ(details.fields[kArithmeticVersion], "1.05");
    EXPECT_EQ(details.fields[kSerialNum].GetLength(), static_cast<int>(sizeof info.SerialNumber));
    // Left counts UTF-8 bytes: 1 for the tab, 12 for the label, 1 for the colon and 18 for the
    // value make 32.
    EXPECT_STREQ(DeviceNotConnectedDetails().InfoText(true).Left(32), "\t设备类型:设备没有连接");
}

// A sole driver is read even when its device is offline; with two drivers, exactly one device must
// be present.
TEST(DeviceDetection, OneDriverOrOnePresentAnalyzerIsRead)
{
    const struct {
        const char* name;
        std::vector<std::string> drivers;
        std::vector<std::string> offline;
        const char* model;  // nullptr: detection fails
    } cases[] = {
        {"one driver, offline", {"FakeA"}, {"FakeA"}, "FakeA"},
        {"one of two present", {"FakeA", "FakeB"}, {"FakeA"}, "FakeB"},
        {"two present", {"FakeA", "FakeB"}, {}, nullptr},
        {"none installed", {}, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the scripted states, so an offline FakeA from one row doesn't carry into the
        // next.
        ResetFakeDevices();
        std::vector<DeviceEntry> entries;
        for (const std::string& driver : c.drivers)
            entries.push_back({driver, FakeDriverFile(driver)});
        for (const std::string& driver : c.offline)
            Script(driver).state = kDeviceOffline;
        FakeInstallation install(entries);
        DeviceDetails details;
        EXPECT_EQ(DetectDevice(&details), c.model != nullptr);
        if (c.model) {
            EXPECT_STREQ(details.fields[kDevType], c.model);
            EXPECT_STREQ(details.fields[kSerialNum], "FAKE-0001");
            EXPECT_STREQ(details.fields[kFirmVersion], "1.2");
        }
    }
    ResetFakeDevices();
}
