// The framing of the plug-in section: count, then id, settings size and settings per plug-in in
// use; settings of plug-ins not installed are passed over by their size, and a plug-in that fails
// or reads other than its block ends the section.
#include <gtest/gtest.h>

#include <memory>

#include "PlugList.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

namespace {

// A plug-in whose settings are `bytes` ints.
class FakeEntry : public IPlugSectionEntry {
public:
    FakeEntry(const char* id, int ints) : m_id(id), m_ints(ints) {}
    CString GetId() override { return m_id; }
    int MeasureSettings() override { return 4 * m_ints; }
    BOOL SerializeSettings(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            for (int i = 0; i < m_ints; ++i)
                ar << value + i;
            return TRUE;
        }
        if (refuse) return FALSE;
        ar >> value;
        for (int i = 1; i < m_ints + extraReads; ++i) {
            int ignored = 0;
            ar >> ignored;
        }
        ++loads;
        return TRUE;
    }
    void SetUsed() override { used = true; }
    int value = 0;
    int loads = 0;
    int extraReads = 0;
    bool refuse = false;
    bool used = false;

private:
    CString m_id;
    int m_ints;
};

class FakePlugList : public CPlugList {
public:
    std::vector<std::unique_ptr<FakeEntry>> entries;
    int discovered = 0;
    int removed = 0;

protected:
    void DiscoverPlugs() override { ++discovered; }
    void RemoveUnused() override { ++removed; }
    std::vector<IPlugSectionEntry*> Entries() override
    {
        std::vector<IPlugSectionEntry*> list;
        for (auto& e : entries)
            list.push_back(e.get());
        return list;
    }
};

std::vector<BYTE> Store(FakePlugList& list)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    list.SerializePlugList(ar);
    ar << CString("after");
    ar.Close();
    return file.Data();
}

// Loads and returns what follows the section ("after" when the section was framed right).
CString Load(FakePlugList& list, const std::vector<BYTE>& bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    list.SerializePlugList(ar);
    CString rest;
    try {
        ar >> rest;
    } catch (const CArchiveException&) {}
    return rest;
}

TEST(PlugList, TheSectionReadsBackIntoTheInstalledPlugins)
{
    FakePlugList written;
    written.entries.push_back(std::make_unique<FakeEntry>("I2C", 2));
    written.entries.push_back(std::make_unique<FakeEntry>("Gone", 3));
    written.entries.push_back(std::make_unique<FakeEntry>("SPI", 1));
    written.entries[0]->value = 11;
    written.entries[2]->value = 33;
    const std::vector<BYTE> bytes = Store(written);
    EXPECT_EQ(written.removed, 1);

    FakePlugList read;  // "Gone" is not installed here
    read.entries.push_back(std::make_unique<FakeEntry>("SPI", 1));
    read.entries.push_back(std::make_unique<FakeEntry>("I2C", 2));
    EXPECT_EQ(Load(read, bytes), "after");
    EXPECT_EQ(read.discovered, 1);
    EXPECT_EQ(read.removed, 1);
    EXPECT_EQ(read.entries[0]->value, 33);
    EXPECT_EQ(read.entries[1]->value, 11);
    EXPECT_TRUE(read.entries[0]->used && read.entries[1]->used);
}

TEST(PlugList, APluginReadsOnlyItsOwnBlock)
{
    FakePlugList written;
    written.entries.push_back(std::make_unique<FakeEntry>("A", 2));
    written.entries.push_back(std::make_unique<FakeEntry>("B", 1));
    written.entries[1]->value = 7;
    const std::vector<BYTE> bytes = Store(written);
    struct Case {
        bool refuse;
        int extraReads;  // beyond its two ints: -1 reads fewer, 1 reads past its block
        bool firstUsed;
        int secondLoads;
    };
    for (const Case& c : {Case{true, 0, false, 0}, Case{false, 1, false, 0}, Case{false, -1, true, 1}}) {
        FakePlugList read;
        read.entries.push_back(std::make_unique<FakeEntry>("A", 2));
        read.entries.push_back(std::make_unique<FakeEntry>("B", 1));
        read.entries[0]->refuse = c.refuse;
        read.entries[0]->extraReads = c.extraReads;
        const CString rest = Load(read, bytes);
        EXPECT_EQ(read.entries[0]->used, c.firstUsed);
        EXPECT_EQ(read.entries[1]->loads, c.secondLoads);
        if (c.secondLoads) {  // a short read leaves the rest of the file framed
            EXPECT_EQ(read.entries[1]->value, 7);
            EXPECT_EQ(rest, "after");
        }
    }
}

TEST(PlugList, APluginNamedTwiceReadsBothBlocksTheSecondWinning)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << 2 << CString("A") << 4 << 1 << CString("A") << 4 << 2;
        ar.Close();
    }
    FakePlugList read;
    read.entries.push_back(std::make_unique<FakeEntry>("A", 1));
    Load(read, file.Data());
    EXPECT_EQ(read.entries[0]->loads, 2);
    EXPECT_EQ(read.entries[0]->value, 2);
}

TEST(PlugList, SizesPastTheEndStopWithoutReadingThem)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << 1 << CString("Gone") << 0x7FFFFFFF;
        ar.Close();
    }
    FakePlugList read;
    EXPECT_EQ(Load(read, file.Data()), "");
    EXPECT_EQ(read.removed, 1);
}

}  // namespace
