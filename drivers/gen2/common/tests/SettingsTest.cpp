// The settings records' archive forms, byte for byte, and the checks on loaded records.
#include <gtest/gtest.h>

#include <cstring>

#include "CaptureSettings.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

namespace {

using namespace gen2;

// Pins the stored layout of both settings records and the repair of bad loaded values. The archive
// tests build the expected bytes field by field with Put, compare them with what the store code
// wrote through Bytes, then load them into a fresh record. Field order and width are therefore
// part of the contract: a change to either breaks these tests and the reading of documents already
// saved.
template <class Write>
std::vector<uint8_t> Bytes(Write write)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        // The archive buffers its output, so it is closed before the file's bytes are read.
        ar.Close();
    }
    return {file.Data().begin(), file.Data().end()};
}

// The argument's type sets the width written: 1.55f gives 4 bytes, 1.55 gives 8. Bytes go out in
// the host's order.
template <class T>
void Put(std::vector<uint8_t>& out, T v)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

TEST(Gen2Settings, K8322AArchiveForm)
{
    K8322ASettings s;
    s.Compressed = 1;
    s.ChannelMode = 2;
    s.Depth = 0x10000;
    s.SoftFilter = 3;
    s.TriggerPercent = 39;
    s.Rate = 5e9;
    const auto bytes = Bytes([&](CArchive& ar) { Serialize(ar, s); });
    std::vector<uint8_t> expected;
    for (int v : {1, 0, 0})
        Put(expected, v);
    // Bit 31 on top of ChannelMode 2 marks a record that carries a format tag; loading strips it
    // again.
    Put(expected, uint32_t(0x80000002));
    for (int v : {0, 0x10000, 0, 0, 3, 39, 0, 0, 0x20101220})
        Put(expected, v);
    for (double v : {1.55, 1.55, 5e9})
        Put(expected, v);
    // 13 four-byte fields and 3 doubles: 52 + 24 = 76.
    EXPECT_EQ(bytes.size(), 76u);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(s.FormatTag, kK8322AFormatTag);

    K8322ASettings back;
    CMemFile file(const_cast<uint8_t*>(bytes.data()), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    Serialize(ar, back);
    EXPECT_EQ(back.ChannelMode, 2);
    EXPECT_EQ(back.Depth, 0x10000u);
    EXPECT_EQ(back.TriggerPercent, 39);
    EXPECT_EQ(back.FormatTag, kK8322AFormatTag);
    EXPECT_EQ(back.Rate, 5e9);
}

TEST(Gen2Settings, K8322AUntaggedRecordLoads)
{
    // Bit 31 is clear in the fourth field, so no tag follows the 12 integers and the doubles come
    // next; expecting a tag would shift them by 4 bytes.
    std::vector<uint8_t> old;
    for (int v : {0, 1, 0, 1, 0, 4096, 1, 0, 0, 50, 1, 0})
        Put(old, v);
    for (double v : {0.9, 2.5, 1e8})
        Put(old, v);
    K8322ASettings s;
    CMemFile file(old.data(), UINT(old.size()));
    CArchive ar(&file, CArchive::load);
    Serialize(ar, s);
    EXPECT_EQ(s.ChannelMode, 1);
    EXPECT_EQ(s.Depth, 4096u);
    EXPECT_EQ(s.FormatTag, 0);
    EXPECT_EQ(s.ThresholdA, 0.9);
    EXPECT_EQ(s.Rate, 1e8);
}

TEST(Gen2Settings, QX8351ArchiveForm)
{
    QX8351Settings s;
    s.Online = 1;
    s.Compressed = 3;
    s.Rate = 123456789.0f;
    const auto bytes = Bytes([&](CArchive& ar) { Store(ar, s); });
    ASSERT_EQ(bytes.size(), 60u);
    std::vector<uint8_t> expected;
    Put(expected, 0);
    Put(expected, 123456789.0f);
    for (int v : {2, 0, 0, 3})
        Put(expected, v);
    Put(expected, 1.55f);
    Put(expected, 1.55f);
    for (int v : {8388608, 10, 1, 0, 0, 0, 0})
        Put(expected, v);
    EXPECT_EQ(bytes, expected);

    QX8351Settings back;
    CMemFile file(const_cast<uint8_t*>(bytes.data()), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    Load(ar, back);
    EXPECT_EQ(back.Compressed, 3);
    EXPECT_EQ(back.Online, 0);  // not stored
    // Floats of this size are 8 apart, so 123456789 becomes 123456792.
    EXPECT_EQ(back.Rate, 123456792.0f);
}

TEST(Gen2Settings, LoadedValuesOutOfRangeAreRepaired)
{
    K8322ASettings k;
    k.TriggerPercent = 100;
    k.Depth = 0;
    k.Rate = -1;
    EXPECT_TRUE(SanitizeLoaded(k));
    EXPECT_EQ(k.TriggerPercent, 10);
    EXPECT_EQ(k.Depth, 16777216u);
    EXPECT_EQ(k.Rate, 2e8);
    K8322ASettings fine;
    EXPECT_FALSE(SanitizeLoaded(fine));

    QX8351Settings q;
    // 3000 is not a multiple of 1024; 3072, used below, is 3 * 1024 and is kept.
    q.Depth = 3000;
    q.TriggerPercent = 0;
    q.FreqUnitIndex = 9;
    EXPECT_TRUE(SanitizeLoaded(q));
    EXPECT_EQ(q.Depth, 8388608);
    EXPECT_EQ(q.TriggerPercent, 10);
    EXPECT_EQ(q.FreqUnitIndex, 2);
    q.Depth = 3072;
    // False also shows that the values put in by the first repair pass the check themselves.
    EXPECT_FALSE(SanitizeLoaded(q));
}

}  // namespace
