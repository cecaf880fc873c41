// The framing of the plug-in section: count, then id, settings size and settings per plug-in in
// use. The section ends the file. Settings of plug-ins not installed are kept and written back in
// their place; a plug-in that refuses or misreads its block costs the others nothing; a damaged
// frame loses as little as it can and names every plug-in it loses.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "document/tests/FakePlugList.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/ArchiveBytes.h"

namespace {

std::vector<BYTE> Store(FakePlugList& list)
{
    return vyn::testkit::ArchiveBytes([&](CArchive& ar) { list.SerializePlugList(ar); });
}

void Load(FakePlugList& list, const std::vector<BYTE>& bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    list.SerializePlugList(ar);
}

std::vector<BYTE> Written(const std::function<void(CArchive&)>& write)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        ar.Close();
    }
    return file.Data();
}

// The plug-ins of `list` and their values, in list order.
std::vector<std::pair<CString, int>> InUse(FakePlugList& list)
{
    std::vector<std::pair<CString, int>> used;
    for (const auto& entry : list.entries)
        used.emplace_back(entry->GetId(), entry->value);
    return used;
}

// A list of installed fakes with `ints` settings ints each, in this order.
std::unique_ptr<FakePlugList> Installed(const std::vector<std::pair<const char*, int>>& plugs)
{
    auto list = std::make_unique<FakePlugList>();
    for (const auto& [id, ints] : plugs)
        list->entries.push_back(std::make_unique<FakeEntry>(id, ints));
    return list;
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
    Load(read, bytes);
    EXPECT_EQ(read.discovered, 1);
    EXPECT_EQ(read.removed, 1);
    EXPECT_EQ(read.entries[0]->value, 33);
    EXPECT_EQ(read.entries[1]->value, 11);
    EXPECT_TRUE(read.entries[0]->used && read.entries[1]->used);
    EXPECT_FALSE(read.LoadDamage().Any());
    EXPECT_EQ(read.LoadDamage().notInstalled, std::vector<CString>{"Gone"});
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
        bool partlyRead;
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
        Load(read, bytes);
        EXPECT_FALSE(read.entries[0]->used);
        EXPECT_EQ(read.entries[1]->loads, 1);
        EXPECT_EQ(read.entries[1]->value, 7);
        EXPECT_TRUE(read.entries[1]->used);
        const PlugSectionDamage& damage = read.LoadDamage();
        EXPECT_EQ(damage.refusedPlugs, c.partlyRead ? std::vector<CString>{} : std::vector<CString>{"A"});
        EXPECT_EQ(damage.partlyReadPlugs, c.partlyRead ? std::vector<CString>{"A"} : std::vector<CString>{});
        EXPECT_TRUE(damage.Any());
        EXPECT_TRUE(damage.unreadPlugs.empty());
        EXPECT_FALSE(damage.sectionCut);
        read.dropUnused = true;
        EXPECT_EQ(Store(read), bytes) << "A's block is written back as it was read";
    }
}

// The program writes a plug-in once, so a second block of one id is damage (one changed byte turns
// SSI into SPI): the first is read, the second kept and written back in its place behind the first
// block of its id, so that the next open reads the same block, whatever the user changes.
TEST(PlugList, ASecondBlockOfOneIdIsNamedAndTravelsWithTheFirst)
{
    const std::vector<BYTE> section = Written([](CArchive& ar) {
        ar << 4 << CString("A") << 4 << 1 << CString("B") << 4 << 9 << CString("A") << 8 << 2 << 3;
        ar << CString("B") << 4 << 8;
    });
    for (const bool refuseFirst : {false, true}) {
        SCOPED_TRACE(refuseFirst ? "the first refused" : "the first read");
        auto read = Installed({{"A", 1}, {"B", 1}});
        read->dropUnused = true;
        read->entries[0]->refuse = refuseFirst;
        Load(*read, section);
        const PlugSectionDamage& damage = read->LoadDamage();
        EXPECT_EQ(damage.repeatedPlugs, (std::vector<CString>{"A", "B"}));
        EXPECT_EQ(damage.refusedPlugs, refuseFirst ? std::vector<CString>{"A"} : std::vector<CString>{});
        EXPECT_TRUE(damage.Any());
        ASSERT_EQ(read->entries.size(), refuseFirst ? 1u : 2u);
        EXPECT_EQ(read->entries.back()->value, 9);
        if (!refuseFirst) {
            EXPECT_EQ(read->entries[0]->value, 1);
            EXPECT_EQ(read->entries[0]->loads, 1);
        }
        EXPECT_EQ(Store(*read), section) << "nothing changed: written back as read";

        // A put in use again by the user: its settings take the place of its first block, which it
        // refused or read, never of the repeated one, which stays in its place.
        if (refuseFirst) read->entries.insert(read->entries.begin(), std::make_unique<FakeEntry>("A", 1));
        read->entries[0]->value = 6;
        read->entries[0]->used = true;
        const std::vector<BYTE> expected = Written([](CArchive& ar) {
            ar << 4 << CString("A") << 4 << 6 << CString("B") << 4 << 9 << CString("A") << 8 << 2 << 3;
            ar << CString("B") << 4 << 8;
        });
        EXPECT_EQ(Store(*read), expected);
    }
}

// B's block first holds the user's settings, then comes a damaged copy. Whatever the order of the
// blocks in the file, and whatever the user changes between the open and the save (a plug-in put in
// use that lists before B, B's settings, B taken out of use), the save opens to the user's
// settings, names the copy as repeated while B is in use, and a second save equals the first.
TEST(PlugList, ARepeatedBlockNeverBecomesThePluginsSettings)
{
    enum class Change { Nothing, APutInUseAndBChanged, BTakenOut };
    using Section = std::function<void(CArchive&)>;
    const struct {
        const char* name;
        Section write;
    } files[] = {
        {"in the program's order",
         [](CArchive& ar) { ar << 3 << CString("B") << 4 << 5 << CString("B") << 4 << 99 << CString("C") << 4 << 7; }},
        {"the copy after another block",
         [](CArchive& ar) { ar << 3 << CString("B") << 4 << 5 << CString("C") << 4 << 7 << CString("B") << 4 << 99; }},
        {"not in the program's order",
         [](CArchive& ar) { ar << 3 << CString("C") << 4 << 7 << CString("B") << 4 << 5 << CString("B") << 4 << 99; }},
    };
    for (const auto& file : files) {
        for (const Change change : {Change::Nothing, Change::APutInUseAndBChanged, Change::BTakenOut}) {
            SCOPED_TRACE(std::string(file.name) + ", change " + std::to_string(static_cast<int>(change)));
            auto read = Installed({{"A", 1}, {"B", 1}, {"C", 1}});
            read->dropUnused = true;
            Load(*read, Written(file.write));
            ASSERT_EQ(read->entries.size(), 2u);
            EXPECT_EQ(read->entries[0]->value, 5);
            EXPECT_EQ(read->LoadDamage().repeatedPlugs, std::vector<CString>{"B"});
            if (change == Change::APutInUseAndBChanged) {
                read->entries[0]->value = 6;
                read->entries.insert(read->entries.begin(), std::make_unique<FakeEntry>("A", 1));
                read->entries[0]->value = 1;
                read->entries[0]->used = true;
            }
            if (change == Change::BTakenOut) read->entries.erase(read->entries.begin());
            const std::vector<BYTE> first = Store(*read);

            auto again = Installed({{"A", 1}, {"B", 1}, {"C", 1}});
            again->dropUnused = true;
            Load(*again, first);
            std::vector<std::pair<CString, int>> inUse;
            for (const auto& entry : again->entries)
                inUse.emplace_back(entry->GetId(), entry->value);
            const std::vector<std::pair<CString, int>> expected =
                change == Change::Nothing ? std::vector<std::pair<CString, int>>{{"B", 5}, {"C", 7}}
                : change == Change::APutInUseAndBChanged
                    ? std::vector<std::pair<CString, int>>{{"A", 1}, {"B", 6}, {"C", 7}}
                    : std::vector<std::pair<CString, int>>{{"C", 7}};
            EXPECT_EQ(inUse, expected);
            EXPECT_EQ(again->LoadDamage().repeatedPlugs,
                      change == Change::BTakenOut ? std::vector<CString>{} : std::vector<CString>{"B"});
            EXPECT_EQ(Store(*again), first);
        }
    }
}

// Settings of a plug-in not installed are written back as they were read, in their place, so a
// document saved on a machine without it keeps them; once a plug-in of that id is in use, its own
// settings are written instead.
TEST(PlugList, SettingsOfAPluginNotInstalledAreWrittenBackInTheirPlace)
{
    // The second block of "Gone" is damage of a kind a save of this program never writes.
    const std::vector<BYTE> bytes = Written([](CArchive& ar) {
        ar << 4 << CString("I2C") << 8 << 0 << 1 << CString("Gone") << 12 << 40 << 41 << 42;
        ar << CString("SPI") << 4 << 0 << CString("Gone") << 4 << 50;
    });

    auto read = Installed({{"I2C", 2}, {"SPI", 1}});
    Load(*read, bytes);
    EXPECT_EQ(read->LoadDamage().notInstalled, std::vector<CString>{"Gone"});
    EXPECT_EQ(read->LoadDamage().repeatedPlugs, std::vector<CString>{"Gone"});
    EXPECT_EQ(Store(*read), bytes);

    read->entries.push_back(std::make_unique<FakeEntry>("Gone", 1));
    read->entries.back()->value = 60;
    auto again = Installed({{"I2C", 2}, {"SPI", 1}, {"Gone", 1}});
    Load(*again, Store(*read));
    EXPECT_EQ(again->entries[2]->value, 60);
    EXPECT_EQ(again->entries[2]->loads, 1);
}

// A plug-in that refuses its settings (a newer record, a value out of its range) loses nothing for
// it: its block is written back as it was read, in its place, until the plug-in is put in use
// again.
TEST(PlugList, ARefusedBlockIsWrittenBackAsReadUntilThePluginIsPutInUseAgain)
{
    auto written = Installed({{"I2C", 2}, {"SPI", 3}, {"UART", 1}});
    written->entries[1]->value = 40;
    const std::vector<BYTE> bytes = Store(*written);

    auto read = Installed({{"I2C", 2}, {"SPI", 3}, {"UART", 1}});
    read->dropUnused = true;
    read->entries[1]->refuse = true;
    Load(*read, bytes);
    EXPECT_EQ(read->LoadDamage().refusedPlugs, std::vector<CString>{"SPI"});
    EXPECT_TRUE(read->LoadDamage().Any());
    ASSERT_EQ(read->entries.size(), 2u);
    EXPECT_EQ(Store(*read), bytes);

    read->entries.push_back(std::make_unique<FakeEntry>("SPI", 3));  // put in use again by the user
    read->entries.back()->value = 60;
    read->entries.back()->used = true;
    auto again = Installed({{"I2C", 2}, {"SPI", 3}, {"UART", 1}});
    Load(*again, Store(*read));
    EXPECT_FALSE(again->LoadDamage().Any());
    EXPECT_EQ(again->entries[1]->value, 60);
    EXPECT_EQ(again->entries[1]->loads, 1);
}

// Each frame field a damaged file can get wrong: what is read, and what the user is told. A, B and C
// are installed, each with one int of settings. A damaged section is read only as far as every way
// one cut, one changed bit of a frame field or one changed byte of an id could have made it agrees;
// a plug-in they disagree on is neither read nor named, and a name inside another block's settings
// never becomes a plug-in. The user is told whenever the section does not read as written, and a
// save that changes nothing writes the section back byte for byte.
TEST(PlugList, ADamagedFrameLosesOnlyWhatItMustAndNamesIt)
{
    struct Case {
        const char* name;
        std::function<void(CArchive&)> write;
        std::vector<bool> used;  // A, B, C
        std::vector<CString> unread;
        bool cut;
        std::vector<CString> kept = {};   // not installed
        std::vector<CString> names = {};  // not read, no plug-in's here
        long long found = -1;             // blocks found against the count
    } cases[] = {
        {"a count one bit lower than the whole blocks that follow, or a size one byte off that took a block in: "
         "the blocks as written are read whole, so they are read",
         [](CArchive& ar) { ar << 2 << CString("A") << 4 << 5 << CString("B") << 4 << 6 << CString("C") << 4 << 7; },
         {true, true, true},
         {},
         true,
         {},
         {},
         3},
        {"a count two bits lower than the whole blocks that follow",
         [](CArchive& ar) { ar << 1 << CString("A") << 4 << 5 << CString("B") << 4 << 6; },
         {true, true, false},
         {},
         true,
         {},
         {},
         2},
        {"a count higher than the blocks, or a file cut after a block",
         [](CArchive& ar) { ar << 3 << CString("A") << 4 << 5 << CString("B") << 4 << 6; },
         {true, true, false},
         {},
         true,
         {},
         {},
         2},
        {"a count the file cannot hold",
         [](CArchive& ar) { ar << 0x40000000 << CString("A") << 4 << 5; },
         {true, false, false},
         {},
         true,
         {},
         {},
         1},
        {"an id length of 0 in the middle",
         [](CArchive& ar) {
             ar << 3 << CString("A") << 4 << 5 << BYTE{0} << BYTE{'B'} << 4 << 6 << CString("C") << 4 << 7;
         },
         {true, true, true},
         {},
         true},
        {"an empty id in the middle: two fields changed; A's block as written is read, and C's after the damage "
         "is named",
         [](CArchive& ar) { ar << 3 << CString("A") << 4 << 5 << CString() << 4 << 6 << CString("C") << 4 << 7; },
         {true, false, false},
         {"C"},
         true},
        {"a size one bit off in the middle",
         [](CArchive& ar) { ar << 3 << CString("A") << 5 << 5 << CString("B") << 4 << 6 << CString("C") << 4 << 7; },
         {true, true, true},
         {},
         true},
        {"a size that takes in the next block, one byte off: A stops short of it, so both are named",
         [](CArchive& ar) { ar << 3 << CString("A") << 14 << 5 << CString("B") << 4 << 6 << CString("C") << 4 << 7; },
         {false, false, true},
         {"A", "B"},
         true,
         {},
         {},
         2},
        {"a row name and a zero in A's settings that read as a block, the count one too high: the row name is "
         "named as what may be a block",
         [](CArchive& ar) { ar << 3 << CString("A") << 12 << 5 << CString("Bus") << 0 << CString("C") << 4 << 7; },
         {false, false, true},
         {"A"},
         true,
         {},
         {"Bus"},
         2},
        {"one zeroed byte of an id, and a block before it that one size bit stretches to a row name",
         [](CArchive& ar) {
             ar << 3 << CString("A") << 4 << 5 << BYTE{3} << BYTE{'B'} << BYTE{0} << BYTE{'B'} << 16 << 6 << 6
                << CString("Bus") << 0 << CString("C") << 4 << 7;
         },
         {true, false, true},
         {},
         true,
         {},
         {"B?B", "Bus"}},
        {"bytes after the last block, which one bit of A's size would take in: A reads its block as written "
         "whole, and would stop short of them, so it is read and the bytes are told",
         [](CArchive& ar) { ar << 1 << CString("A") << 4 << 5 << BYTE{1} << BYTE{2}; },
         {true, false, false},
         {},
         true},
        {"bytes after the block counted, A's size one bit short of its settings: A does not read its block "
         "as written whole, so the size is in doubt and A is named",
         [](CArchive& ar) { ar << 1 << CString("A") << 0 << 5; },
         {false, false, false},
         {"A"},
         true},
        {"a size in the middle past the end, as a cut would leave it: C after it is whole, and named",
         [](CArchive& ar) {
             ar << 3 << CString("A") << 4 << 5 << CString("B") << 0x7FFFFFFF << 6 << CString("C") << 4 << 7;
         },
         {true, false, false},
         {"B", "C"},
         true},
        {"a plug-in not installed whose size runs past the end: named as its bytes hold it",
         [](CArchive& ar) { ar << 1 << CString("Gone") << 0x7FFFFFFF; },
         {false, false, false},
         {},
         true,
         {},
         {"Gone"}},
        {"the last settings cut by the end, one plug-in more named",
         [](CArchive& ar) { ar << 2 << CString("A") << 8 << 5; },
         {false, false, false},
         {"A"},
         true},
        {"an id cut by the end",
         [](CArchive& ar) { ar << 2 << CString("Gone") << 4 << 5 << BYTE{9} << BYTE{'B'}; },
         {false, false, false},
         {},
         true,
         {"Gone"}},
        {"a size cut by the end after a whole id",
         [](CArchive& ar) { ar << 2 << CString("A") << 4 << 5 << CString("B"); },
         {true, false, false},
         {"B"},
         true},
        {"a size and the count changed together: A's block takes in B's whole, and A leaves it unread",
         [](CArchive& ar) { ar << 1 << CString("A") << 14 << 5 << CString("B") << 4 << 6; },
         {false, false, false},
         {"B"},
         false},
        {"a size and the count changed together: A's block takes in the whole block of a plug-in not "
         "installed, which goes with A's once A is put in use, so it is named",
         [](CArchive& ar) { ar << 1 << CString("A") << 17 << 5 << CString("Gone") << 4 << 6; },
         {false, false, false},
         {"Gone"},
         false},
        {"A's size taken into a text and a zero of its settings: what frames as a block with no settings is "
         "no plug-in's, and is not named",
         [](CArchive& ar) { ar << 1 << CString("A") << 12 << 5 << CString("Out") << 0; },
         {false, false, false},
         {},
         false},
        {"no count at all", [](CArchive&) {}, {false, false, false}, {}, true},
        {"a count cut after two bytes",
         [](CArchive& ar) { ar << BYTE{3} << BYTE{0}; },
         {false, false, false},
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = Installed({{"A", 1}, {"B", 1}, {"C", 1}});
        read->dropUnused = true;
        const std::vector<BYTE> section = Written(c.write);
        Load(*read, section);
        EXPECT_EQ(read->removed, 1);
        std::vector<std::pair<CString, int>> expected;
        for (size_t i = 0; i < c.used.size(); ++i)
            if (c.used[i]) expected.emplace_back(CString(std::string(1, static_cast<char>('A' + i)).c_str()), 5 + i);
        EXPECT_EQ(InUse(*read), expected);
        const PlugSectionDamage& damage = read->LoadDamage();
        EXPECT_EQ(damage.unreadPlugs, c.unread);
        EXPECT_EQ(damage.sectionCut, c.cut);
        EXPECT_EQ(damage.notInstalled, c.kept);
        EXPECT_EQ(damage.unreadNames, c.names);
        EXPECT_EQ(damage.blocksFound, c.found);
        const std::vector<BYTE> saved = Store(*read);
        EXPECT_EQ(saved, section);
        auto again = Installed({{"A", 1}, {"B", 1}, {"C", 1}});  // the save opens to what was read
        Load(*again, saved);
        for (size_t i = 0; i < c.used.size(); ++i)
            EXPECT_EQ(again->entries[i]->used, c.used[i]) << i;
        EXPECT_EQ(again->LoadDamage().unreadPlugs, c.unread);
    }
}

// Blocks of plug-ins not installed are kept as the file's bytes, in their places: an id that is not
// text in the file's code page comes back byte for byte, in a section as written and in one whose
// count is one bit off (where the blocks of plug-ins not installed are in doubt and named, the
// installed one that reads its block whole is read, and a save that changes nothing is the file).
TEST(PlugList, KeptBlocksComeBackByteForByteInTheirPlaces)
{
    for (const int count : {3, 2}) {
        SCOPED_TRACE(count);
        const std::vector<BYTE> section = Written([&](CArchive& ar) {
            ar << count << BYTE{3} << BYTE{'X'} << BYTE{0x81} << BYTE{0x20} << 4 << 9;
            ar << CString("Gone") << 4 << 8 << CString("A") << 4 << 5;
        });
        auto read = Installed({{"A", 1}});
        read->dropUnused = true;
        Load(*read, section);
        const bool asWritten = count == 3;
        EXPECT_EQ(read->LoadDamage().notInstalled.size(), asWritten ? 2u : 0u);
        EXPECT_EQ(read->LoadDamage().unreadNames.size(), asWritten ? 0u : 2u);
        EXPECT_EQ(read->entries.size(), 1u);
        EXPECT_EQ(Store(*read), section);
    }
}

// A save after the user changed the plug-ins in use is a well-formed section: the true count, each
// plug-in in use once, every kept block whole in its place and the plug-ins new to the document
// after them. The next open reads exactly the plug-ins in use with their settings and nothing
// else, and a second save equals the first, whatever damage the file held. I2C, SPI, UART and CAN
// are installed; "Gone" is not.
TEST(PlugList, AChangedListSavesASectionThatReadsBackAsTheUserLeftIt)
{
    enum class Change { PutInUse, TakeOut, Settings };
    using Section = std::function<void(CArchive&)>;
    const struct {
        const char* name;
        Section write;
        Change change;
        const char* plug;  // put in use, taken out, or whose settings change
        std::vector<std::pair<CString, int>> reopened;
        std::vector<CString> keptIds;  // the blocks of the save, in order
    } cases[] = {
        {"a count of 0 over one block, a plug-in put in use",
         [](CArchive& ar) { ar << 0 << CString("I2C") << 4 << 7; },
         Change::PutInUse,
         "SPI",
         {{"I2C", 7}, {"SPI", 0}},
         {"I2C", "SPI"}},
        {"a count of 0 over four blocks, one taken out",
         [](CArchive& ar) {
             ar << 0 << CString("I2C") << 4 << 1 << CString("CAN") << 4 << 2 << CString("SPI") << 4 << 3;
             ar << CString("UART") << 4 << 4;
         },
         Change::TakeOut,
         "CAN",
         {{"I2C", 1}, {"SPI", 3}, {"UART", 4}},
         {"I2C", "SPI", "UART"}},
        {"a count one bit off over the blocks, a plug-in put in use that lists before them",
         [](CArchive& ar) { ar << 3 << CString("SPI") << 4 << 3 << CString("UART") << 4 << 4; },
         Change::PutInUse,
         "I2C",
         {{"I2C", 0}, {"SPI", 3}, {"UART", 4}},
         {"SPI", "UART", "I2C"}},
        {"a count of -1 over one whole block, a plug-in put in use",
         [](CArchive& ar) { ar << -1 << CString("I2C") << 4 << 7; },
         Change::PutInUse,
         "SPI",
         {{"I2C", 7}, {"SPI", 0}},
         {"I2C", "SPI"}},
        {"a count cut by the end, a plug-in put in use",
         [](CArchive& ar) { ar << BYTE{1} << BYTE{0}; },
         Change::PutInUse,
         "SPI",
         {{"SPI", 0}},
         {"SPI"}},
        {"a block of a plug-in not installed between two, the first taken out",
         [](CArchive& ar) {
             ar << 3 << CString("I2C") << 4 << 1 << CString("Gone") << 4 << 9 << CString("SPI") << 4 << 3;
         },
         Change::TakeOut,
         "I2C",
         {{"SPI", 3}},
         {"Gone", "SPI"}},
        {"a block of a plug-in not installed whose size one bit made longer, kept, the first taken out: it is "
         "written with the size of what was found",
         [](CArchive& ar) {
             ar << 3 << CString("I2C") << 4 << 1 << CString("Gone") << 12 << 9 << CString("SPI") << 4 << 3;
         },
         Change::TakeOut,
         "I2C",
         {{"SPI", 3}},
         {"Gone", "SPI"}},
        {"a repeated block, its plug-in's settings changed",
         [](CArchive& ar) {
             ar << 3 << CString("SPI") << 4 << 3 << CString("UART") << 4 << 4 << CString("SPI") << 4 << 8;
         },
         Change::Settings,
         "SPI",
         {{"SPI", 4}, {"UART", 4}},
         {"SPI", "UART", "SPI"}},
        {"a repeated block, its plug-in taken out",
         [](CArchive& ar) {
             ar << 3 << CString("SPI") << 4 << 3 << CString("UART") << 4 << 4 << CString("SPI") << 4 << 8;
         },
         Change::TakeOut,
         "SPI",
         {{"UART", 4}},
         {"UART"}},
    };
    const std::vector<std::pair<const char*, int>> installed = {{"CAN", 1}, {"I2C", 1}, {"SPI", 1}, {"UART", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = Installed(installed);
        read->dropUnused = true;
        Load(*read, Written(c.write));
        if (c.change == Change::PutInUse) {
            read->entries.push_back(std::make_unique<FakeEntry>(c.plug, 1));
            read->entries.back()->used = true;
        }
        for (auto entry = read->entries.begin(); entry != read->entries.end(); ++entry) {
            if ((*entry)->GetId() != c.plug) continue;
            if (c.change == Change::Settings) ++(*entry)->value;
            if (c.change == Change::TakeOut) {
                read->entries.erase(entry);
                break;
            }
        }
        const std::vector<BYTE> first = Store(*read);
        std::vector<CString> ids;
        int count = 0;
        {
            CMemFile file(first.data(), static_cast<UINT>(first.size()));
            CArchive ar(&file, CArchive::load);
            ar >> count;
            for (int i = 0; i < count; ++i) {
                CString id;
                int size = 0;
                ar >> id >> size;
                std::vector<BYTE> skipped(static_cast<size_t>(size));
                if (size > 0) ar.ReadExact(skipped.data(), static_cast<UINT>(size));
                ids.push_back(id);
            }
            EXPECT_EQ(ar.RemainingBytes(), 0u);
        }
        EXPECT_EQ(ids, c.keptIds);

        auto again = Installed(installed);
        again->dropUnused = true;
        Load(*again, first);
        auto reopened = InUse(*again);
        std::sort(reopened.begin(), reopened.end());
        EXPECT_EQ(reopened, c.reopened);
        EXPECT_FALSE(again->LoadDamage().sectionCut);
        EXPECT_TRUE(again->LoadDamage().unreadPlugs.empty());
        EXPECT_EQ(Store(*again), first);
        // Saved once more after a change that it undoes, the section is the same again.
        ++again->entries.front()->value;
        const std::vector<BYTE> changed = Store(*again);
        --again->entries.front()->value;
        EXPECT_NE(changed, first);
        EXPECT_EQ(Store(*again), first);
    }
}

}  // namespace
