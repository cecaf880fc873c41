/*
 * Checks that GUIDs survive the trip to text and back, that refused text leaves the output
 * untouched, and that new GUIDs carry the version 4 marks.
 */
#include <gtest/gtest.h>

#include "platform/core/Guid.h"

namespace {

// The device-interface GUID the first-generation analyzers are found by.
constexpr GUID kInterface = {0xCCC0AE75, 0xD46F, 0x4065, {0x9A, 0xFF, 0xA0, 0x3C, 0x01, 0x4C, 0x3D, 0x61}};

TEST(Guid, PrintsAndParsesTheBracedForm)
{
    EXPECT_EQ(vyn::GuidToString(kInterface), "{CCC0AE75-D46F-4065-9AFF-A03C014C3D61}");
    GUID parsed{};
    ASSERT_TRUE(vyn::GuidFromString("{ccc0ae75-d46f-4065-9aff-a03c014c3d61}", parsed));
    EXPECT_TRUE(parsed == kInterface);
    const GUID fresh = vyn::NewGuid();
    ASSERT_TRUE(vyn::GuidFromString(vyn::GuidToString(fresh), parsed));
    EXPECT_TRUE(parsed == fresh);
}

TEST(Guid, RefusesMalformedText)
{
    // In order: empty, no braces, a digit short, a digit too many, a plus for a hyphen, a G among
    // hex digits, the last hyphen one place late.
    for (const char* bad : {"", "CCC0AE75-D46F-4065-9AFF-A03C014C3D61", "{CCC0AE75-D46F-4065-9AFF-A03C014C3D6}",
                            "{CCC0AE75-D46F-4065-9AFF-A03C014C3D611}", "{CCC0AE75+D46F-4065-9AFF-A03C014C3D61}",
                            "{CCC0AE7G-D46F-4065-9AFF-A03C014C3D61}", "{CCC0AE75-D46F-4065-9AFFA-03C014C3D61}"}) {
        GUID g = kInterface;
        EXPECT_FALSE(vyn::GuidFromString(bad, g)) << bad;
        EXPECT_TRUE(g == kInterface) << "left unchanged";
    }
}

TEST(Guid, NewGuidsAreRandomVersionFour)
{
    const GUID a = vyn::NewGuid();
    const GUID b = vyn::NewGuid();
    EXPECT_FALSE(a == b);
    // The top four bits of Data3 hold the version.
    EXPECT_EQ(a.Data3 >> 12, 4);
    EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
}

TEST(Guid, TemporaryFileNameTakesTheFourthNumberLittleEndian)
{
    const GUID g = {0x0A0B0C0D, 0x00EF, 0x1234, {0x01, 0x02, 0x03, 0x04, 0xAA, 0xBB, 0xCC, 0xDD}};
    // Bytes 01 02 03 04 read as 0x04030201, printed without its leading zero; AA to DD do not
    // appear.
    EXPECT_EQ(vyn::GuidTempFileName(g), "a0b0c0d-ef-1234-4030201");
    EXPECT_EQ(vyn::GuidTempFileName(GUID{}), "0-0-0-0");
}

}  // namespace
