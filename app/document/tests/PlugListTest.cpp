// The framing of the plug-in section: count, then id, settings size and settings per plug-in in
// use; settings of plug-ins not installed, and of a plug-in that refuses or misreads its block,
// are passed over by their size; a frame that cannot be right ends the section, told as damage.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "document/tests/FakePlugList.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

namespace {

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

TEST(PlugList, APluginReadsOnlyItsOwnBlockAndARefusalCostsTheOthersNothing)
{
    FakePlugList written;
    written.entries.push_back(std::make_unique<FakeEntry>("A", 2));
    written.entries.push_back(std::make_unique<FakeEntry>("B", 1));
    written.entries[1]->value = 7;
    const std::vector<BYTE> bytes = Store(written);
    struct Case {
        const char* name;
        bool refuse;
        bool raise;
        int extraReads;  // beyond its two ints: -1 reads fewer, 1 reads past its block
        bool firstUsed;
    };
    for (const Case& c :
         {Case{"refused", true, false, 0, false}, Case{"raised an error", false, true, 0, false},
          Case{"read past its block", false, false, 1, false}, Case{"read short", false, false, -1, true}}) {
        SCOPED_TRACE(c.name);
        FakePlugList read;
        read.entries.push_back(std::make_unique<FakeEntry>("A", 2));
        read.entries.push_back(std::make_unique<FakeEntry>("B", 1));
        read.entries[0]->refuse = c.refuse;
        read.entries[0]->raise = c.raise;
        read.entries[0]->extraReads = c.extraReads;
        EXPECT_EQ(Load(read, bytes), "after");  // the rest of the file stays framed
        EXPECT_EQ(read.entries[0]->used, c.firstUsed);
        EXPECT_EQ(read.entries[1]->loads, 1);
        EXPECT_EQ(read.entries[1]->value, 7);
        EXPECT_TRUE(read.entries[1]->used);
        const PlugSectionDamage& damage = read.LoadDamage();
        EXPECT_EQ(damage.unreadPlugs, c.firstUsed ? std::vector<CString>{} : std::vector<CString>{"A"});
        EXPECT_FALSE(damage.sectionCut);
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

TEST(PlugList, ADamagedFrameEndsTheSectionAndSaysWhatWasLost)
{
    struct Case {
        const char* name;
        std::function<void(CArchive&)> write;
        std::vector<CString> unread;
    } cases[] = {
        {"a plug-in not installed claims bytes past the end",
         [](CArchive& ar) { ar << 1 << CString("Gone") << 0x7FFFFFFF; },
         {}},
        {"an installed plug-in's settings cut by the end",
         [](CArchive& ar) { ar << 2 << CString("A") << 8 << 5; },
         {"A"}},
        {"an id cut by the end",
         [](CArchive& ar) { ar << 2 << CString("Gone") << 4 << 5 << BYTE{9} << BYTE{'B'}; },
         {}},
        {"a count the file cannot hold", [](CArchive& ar) { ar << 0x40000000 << CString("A") << 4 << 5; }, {}},
        {"no count at all", [](CArchive&) {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            c.write(ar);
            ar.Close();
        }
        FakePlugList read;
        read.entries.push_back(std::make_unique<FakeEntry>("A", 1));
        Load(read, file.Data());
        EXPECT_EQ(read.removed, 1);
        EXPECT_FALSE(read.entries[0]->used);
        EXPECT_TRUE(read.LoadDamage().sectionCut);
        EXPECT_EQ(read.LoadDamage().unreadPlugs, c.unread);
    }
    // An entry read before the damage stays in use.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << 2 << CString("A") << 4 << 5 << CString("B");
        ar.Close();
    }
    FakePlugList read;
    read.entries.push_back(std::make_unique<FakeEntry>("A", 1));
    Load(read, file.Data());
    EXPECT_TRUE(read.entries[0]->used);
    EXPECT_EQ(read.entries[0]->value, 5);
    EXPECT_TRUE(read.LoadDamage().sectionCut);
}

}  // namespace
