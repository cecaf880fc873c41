/*
 * Checks a bus's defaults and its stored form, in which the flag is left out and comes back as 1.
 */
#include <gtest/gtest.h>

#include "BusDef.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

TEST(BusDef, NewBusDefaults)
{
    const BusDef bus;
    EXPECT_EQ(bus.Name, "MyBus");
    EXPECT_TRUE(bus.Mask.none());
    EXPECT_EQ(bus.Flag, 1);
}

TEST(BusDef, StoredAsNameThenMaskWithoutFlag)
{
    BusDef bus;
    bus.Name = "CLK";
    bus.Mask.set(3).set(40);
    bus.Flag = 7;
    CMemFile file;
    {
        // The inner scope ends the storing archive before the file's bytes are examined.
        CArchive ar(&file, CArchive::store);
        bus.Serialize(ar);
    }
    const std::vector<BYTE>& bytes = file.Data();
    ASSERT_EQ(bytes.size(), 1u + 3u + 32u);  // length byte, "CLK", 8 words
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[4], 0x08);  // channel 3 in word 0

    file.Seek(0, CFile::begin);
    BusDef loaded;
    // Zero differs from the default, so reading 1 afterwards shows that loading sets the flag.
    loaded.Flag = 0;
    CArchive ar(&file, CArchive::load);
    loaded.Serialize(ar);
    EXPECT_EQ(loaded.Name, "CLK");
    EXPECT_EQ(loaded.Mask, bus.Mask);
    EXPECT_EQ(loaded.Flag, 1);
}
