// The display section of the capture document: round trip, a section laid out byte by byte as the
// file format has it, and hostile sections.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "wavepane/DisplaySection.h"

namespace {

// Little-endian bytes of the archive's forms, for writing a section by hand.
struct Bytes {
    std::vector<BYTE> data;
    Bytes& Int(int v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<BYTE>((static_cast<unsigned>(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& Long(long long v)
    {
        for (int i = 0; i < 8; ++i)
            data.push_back(static_cast<BYTE>((static_cast<unsigned long long>(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& Float(float v)
    {
        unsigned u;
        std::memcpy(&u, &v, 4);
        return Int(static_cast<int>(u));
    }
    Bytes& Str(const char* s)  // short strings: one length byte
    {
        data.push_back(static_cast<BYTE>(std::strlen(s)));
        data.insert(data.end(), s, s + std::strlen(s));
        return *this;
    }
    Bytes& Mask(DWORD word0)
    {
        Int(static_cast<int>(word0));
        for (int w = 1; w < 8; ++w)
            Int(0);
        return *this;
    }
    // The head of a section up to the mark count.
    Bytes& Head()
    {
        Int(0x000000).Int(0xC0C0C0).Int(0x5A5A5A).Int(0xFFFFFF).Int(0x404040);
        return Int(0x5).Float(2e8f).Int(32).Int(140).Int(6).Int(-3);
    }
};

DisplaySection Read(const std::vector<BYTE>& bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    DisplaySection section;
    section.Serialize(ar);
    return section;
}

std::vector<BYTE> Write(DisplaySection section)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        section.Serialize(ar);
    }
    std::vector<BYTE> bytes = file.Data();
    bytes.resize(static_cast<size_t>(file.GetLength()));
    return bytes;
}

}  // namespace

TEST(DisplaySection, AHandWrittenSectionReadsBack)
{
    Bytes bytes;
    bytes.Head().Int(2);
    bytes.Int(0x0000FF).Long(1234).Str(" T ");
    bytes.Int(0xFF00FF).Long(-5).Str("M1");
    bytes.Int(1);  // one bus row: DATA of channels 0 and 2, expanded, with its two channel rows
    bytes.Int(2).Int(30).Str("DATA").Int(1).Mask(0x5).Int(1).Int(0x00FFFF).Int(0);
    bytes.Int(0).Int(25).Str("DATA[0]").Int(2).Int(0x112233);
    bytes.Int(7).Int(26).Str("CLK").Int(2).Int(0x445566);
    const DisplaySection section = Read(bytes.data);
    EXPECT_EQ(section.background, 0u);
    EXPECT_EQ(section.grid, 0x5A5A5Au);
    EXPECT_EQ(section.gridFlags, 5);
    EXPECT_FLOAT_EQ(section.rate, 2e8f);
    EXPECT_EQ(section.treeWidth, 140);
    EXPECT_EQ(section.zoom, -3);
    ASSERT_EQ(section.marks.size(), 2u);
    EXPECT_EQ(section.marks[1].position, -5);
    EXPECT_EQ(section.marks[1].name, "M1");
    ASSERT_EQ(section.rows.size(), 1u);
    const BusRowRecord& row = section.rows[0];
    EXPECT_EQ(row.row.format, 2);
    EXPECT_EQ(row.row.height, 30);
    EXPECT_EQ(row.colour, 0x00FFFFu);
    ASSERT_EQ(row.channels.size(), 2u);
    EXPECT_EQ(row.channels[1].row.name, "CLK");
    EXPECT_EQ(row.channels[1].row.tag, 7);     // a format beyond 3 stays the tag
    EXPECT_EQ(row.channels[1].row.format, 0);  // and reads as hexadecimal
    EXPECT_EQ(row.channels[1].colour, 0x445566u);
    // Written again, the same bytes come out (the format 7 now stored as 0).
    std::vector<BYTE> again = Write(section);
    std::vector<BYTE> expected = bytes.data;
    const size_t clkFormat = expected.size() - (4 + 4 + 1 + 3 + 4 + 4);
    expected[clkFormat] = 0;
    EXPECT_EQ(again, expected);
}

TEST(DisplaySection, ABusRowWritesTheChannelRecordsItsMaskPromises)
{
    DisplaySection section;
    section.marks.push_back(MakeTriggerMark(10));
    BusRowRecord one;  // one channel, but holding a stale channel record
    one.row.name = "ONE";
    one.mask.set(3);
    one.channels.push_back(BusRowRecord::DefaultChannel("ONE", 0));
    BusRowRecord three;  // three channels, one record only
    three.row.name = "THREE";
    three.mask.set(0).set(1).set(2);
    three.channels.push_back(BusRowRecord::DefaultChannel("THREE", 0));
    section.rows = {one, three};
    const DisplaySection back = Read(Write(section));
    ASSERT_EQ(back.rows.size(), 2u);
    EXPECT_EQ(back.rows[0].channels.size(), 0u);
    ASSERT_EQ(back.rows[1].channels.size(), 3u);
    EXPECT_EQ(back.rows[1].channels[2].row.name, "THREE[2]");
}

TEST(DisplaySection, HostileSectionsFailCleanly)
{
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"truncated head", Bytes().Int(0).Int(0)},
        {"negative mark count", Bytes().Head().Int(-1)},
        {"mark count beyond the bytes", Bytes().Head().Int(100'000'000)},
        {"row count beyond the bytes", Bytes().Head().Int(0).Int(50'000'000)},
        {"bus row cut short", Bytes().Head().Int(0).Int(1).Int(0).Int(25).Str("X").Int(1).Mask(0x3)},
        {"string longer than the file", Bytes().Head().Int(1).Int(0).Long(0).Int(0x20)},
    };
    for (const auto& c : cases)
        EXPECT_THROW(Read(c.bytes.data), CArchiveException) << c.what;
}
