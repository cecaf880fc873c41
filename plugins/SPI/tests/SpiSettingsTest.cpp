// The settings record's archive form: byte for byte, version 1 only, damage changes nothing.
#include <gtest/gtest.h>

#include <vector>

#include "SpiPlug.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

namespace {

std::vector<BYTE> Stored(CSpiSettings& settings)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        EXPECT_TRUE(settings.Serialize(ar));
    }
    const auto length = static_cast<size_t>(file.GetLength());
    std::vector<BYTE> bytes(length);
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(length));
    return bytes;
}

BOOL Loaded(const std::vector<BYTE>& bytes, CSpiSettings& settings)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    return settings.Serialize(ar);
}

TEST(SpiSettings, DefaultsInTheirArchiveOrder)
{
    CSpiSettings defaults;
    const std::vector<BYTE> bytes = Stored(defaults);
    // version 1, CS choice 0, clock 1, MOSI 2, MISO 3, positions 2 and 3, then "MOSI", "MISO".
    const std::vector<BYTE> head = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,   0,   2,   0,   0, 0,   3,   0,   0,
                                    0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 'M', 'O', 'S', 'I', 4, 'M', 'I', 'S', 'O'};
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);
    // 19 ints after the version and 5 strings ("MOSI", "MISO", "E:\SPI.csv", and the empty text).
    EXPECT_EQ(bytes.size(), 4u + 19 * 4 + (1 + 4) + (1 + 4) + (1 + 10) + 1);
}

TEST(SpiSettings, RoundTripsByteForByte)
{
    CSpiSettings s;
    s.chipSelectChoice = 3, s.clockBus = 7, s.mosiName = "主机输出", s.mode = kSpiMode2, s.frameLength = 12;
    s.triggerText = "0x1F", s.frameNumber = 9, s.csvPath = "/tmp/spi words.csv", s.misoColour = 0x123456;
    const std::vector<BYTE> first = Stored(s);
    CSpiSettings loaded;
    ASSERT_TRUE(Loaded(first, loaded));
    EXPECT_EQ(Stored(loaded), first);
    EXPECT_EQ(loaded.mosiName, "主机输出");
    EXPECT_EQ(loaded.frameLength, 12);
}

TEST(SpiSettings, OtherVersionsAndDamagedRecordsChangeNothing)
{
    CSpiSettings s;
    s.clockBus = 5;
    std::vector<BYTE> bytes = Stored(s);
    CSpiSettings target;
    target.clockBus = 9;
    bytes[0] = 2;  // version 2
    EXPECT_FALSE(Loaded(bytes, target));
    EXPECT_EQ(target.clockBus, 9);
    bytes[0] = 1;
    bytes.resize(bytes.size() - 6);  // cut inside the record
    EXPECT_FALSE(Loaded(bytes, target));
    EXPECT_EQ(target.clockBus, 9);
}

TEST(SpiSettings, PlugSerializeAppliesLoadedSettings)
{
    CSpiSettings s;
    s.clockBus = 6;
    const std::vector<BYTE> bytes = Stored(s);
    CSpiPlug plug;
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    EXPECT_TRUE(plug.Serialize(&ar));
    EXPECT_EQ(plug.Decoder().clock.busIndex, 6);
}

}  // namespace
