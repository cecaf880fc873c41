/*
 * Pins down how the arrays and the string map grow, look up and remove entries, which indexes they
 * refuse, and the exact bytes the arrays put in an archive. Editing tests compare whole contents
 * through Items. Storage tests hand a lambda that calls Serialize to Store, which returns the
 * bytes written, or to Load, which runs it over given bytes. The count precedes the elements in
 * the stored form, so a load can compare it with the data that follows.
 */
#include <gtest/gtest.h>

#include "ArchiveBytes.h"
#include "platform/core/Collections.h"

using namespace vyn::coretest;

namespace {

std::vector<int> Items(const CArray<int>& a) { return {a.begin(), a.end()}; }

CArray<int> Of(std::initializer_list<int> values)
{
    CArray<int> a;
    for (int v : values)
        a.Add(v);
    return a;
}

TEST(CArray, GrowsAndShrinksLikeTheClassLibrary)
{
    CArray<int> a;
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetUpperBound(), -1);
    EXPECT_EQ(a.Add(5), 0);
    EXPECT_EQ(a.Add(7), 1);
    a.InsertAt(1, 6);
    EXPECT_EQ(Items(a), (std::vector<int>{5, 6, 7}));
    a.InsertAt(5, 9, 2);  // past the end: grows with zeros first
    EXPECT_EQ(Items(a), (std::vector<int>{5, 6, 7, 0, 0, 9, 9}));
    a.RemoveAt(3, 2);
    EXPECT_EQ(Items(a), (std::vector<int>{5, 6, 7, 9, 9}));
    // The argument refers to storage that the insertion shifts, so the value 9 has to be taken
    // before the elements move.
    a.InsertAt(0, a[4]);  // an element of the array itself
    EXPECT_EQ(Items(a), (std::vector<int>{9, 5, 6, 7, 9, 9}));
    a.SetSize(2);
    EXPECT_EQ(Items(a), (std::vector<int>{9, 5}));
    a.SetSize(4);
    EXPECT_EQ(Items(a), (std::vector<int>{9, 5, 0, 0}));
    // Gives up the spare room, so that the next call has to move the elements in order to grow.
    a.FreeExtra();
    a.SetAtGrow(5, a[0]);  // an element of the array itself, while the array moves to grow
    EXPECT_EQ(a[5], 9);
    EXPECT_EQ(a.GetSize(), 6);
    EXPECT_EQ(a.GetCount(), 6);
    EXPECT_EQ(a.GetUpperBound(), 5);
    a.ElementAt(0) = 3;
    a.SetAt(1, 4);
    EXPECT_EQ(a.GetData()[0] + a.GetAt(1), 7);
    a.RemoveAll();
    EXPECT_TRUE(a.IsEmpty());
}

TEST(CArray, CopyAppendAndInsertArray)
{
    CArray<int> a = Of({1, 2});
    // The result is the index of the first appended element, which is the old size, 2.
    EXPECT_EQ(a.Append(a), 2);  // appending itself doubles it
    EXPECT_EQ(Items(a), (std::vector<int>{1, 2, 1, 2}));
    CArray<int> b;
    b.Copy(a);
    // The whole of a goes in after b's first element: 1, then 1 2 1 2, then the remaining 2 1 2.
    b.InsertAt(1, &a);
    EXPECT_EQ(Items(b), (std::vector<int>{1, 1, 2, 1, 2, 2, 1, 2}));
    b.InsertAt(0, &b);
    EXPECT_EQ(b.GetSize(), 16);
}

TEST(CArray, IndexOutsideRaisesInvalidArgument)
{
    CArray<int> a = Of({1, 2, 3});
    // Indexing through a const reference selects the const operator[], which must check its range
    // as well.
    const CArray<int>& c = a;
    EXPECT_THROW(a.GetAt(3), CInvalidArgException);
    EXPECT_THROW(a.GetAt(-1), CInvalidArgException);
    EXPECT_THROW(a[3], CInvalidArgException);
    EXPECT_THROW(c[-1], CInvalidArgException);
    EXPECT_THROW(a.ElementAt(3), CInvalidArgException);
    EXPECT_THROW(a.SetAt(3, 0), CInvalidArgException);
    // Index 2 exists, but two elements from there would reach index 3, so the range is checked as
    // a whole and nothing is removed.
    EXPECT_THROW(a.RemoveAt(2, 2), CInvalidArgException);
    EXPECT_THROW(a.RemoveAt(-1), CInvalidArgException);
    EXPECT_THROW(a.InsertAt(-1, 0), CInvalidArgException);
    EXPECT_THROW(a.SetSize(-1), CInvalidArgException);
    EXPECT_THROW(a.SetAtGrow(-1, 0), CInvalidArgException);
    EXPECT_EQ(Items(a), (std::vector<int>{1, 2, 3}));
}

TEST(TypedArrays, HoldTheirElementTypes)
{
    CStringArray names;
    names.Add("QX5200");
    names.Add(CString("Demo"));
    EXPECT_EQ(names[1], "Demo");
    CPtrArray pointers;
    int x = 0;
    pointers.Add(&x);
    EXPECT_EQ(pointers[0], &x);
    CByteArray bytes;
    bytes.SetSize(3);
    EXPECT_EQ(bytes[2], 0);
    CDWordArray words;
    words.Add(0xFFFFFFFFu);
    EXPECT_EQ(words[0], 0xFFFFFFFFu);
}

TEST(ArraySerialize, WritesCountThenElements)
{
    CDWordArray words;
    words.Add(1);
    words.Add(0x12345678);
    // The count takes two bytes and each DWORD four, all low byte first, with no padding between
    // them.
    EXPECT_EQ(Store([&](CArchive& ar) { words.Serialize(ar); }),
              (Bytes{0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12}));

    CArray<ULONGLONG> positions;
    positions.Add(0x0102030405060708ull);
    EXPECT_EQ(Store([&](CArchive& ar) { positions.Serialize(ar); }),
              (Bytes{0x01, 0x00, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}));

    CStringArray strings;
    strings.Add("ab");
    strings.Add("");
    // Each string is a length byte and its characters, so the empty one is a single zero byte.
    EXPECT_EQ(Store([&](CArchive& ar) { strings.Serialize(ar); }), (Bytes{0x02, 0x00, 0x02, 'a', 'b', 0x00}));
}

TEST(ArraySerialize, RoundTripsIncludingTheLongCountForm)
{
    CByteArray big;
    // One more than 0xFFFF, the largest 16-bit value, so the count needs the long form.
    big.SetSize(0x10000);
    for (INT_PTR i = 0; i < big.GetSize(); ++i)
        big[i] = static_cast<BYTE>(i * 7);
    const Bytes stored = Store([&](CArchive& ar) { big.Serialize(ar); });
    ASSERT_EQ(stored.size(), 6u + 0x10000u);
    // 0xFFFF in the short count's place announces a 32-bit count, here 0x00010000 low byte first;
    // that makes six bytes ahead of the elements.
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 6), (Bytes{0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}));
    CByteArray loaded;
    loaded.Add(99);  // replaced, not appended to
    Load(stored, [&](CArchive& ar) { loaded.Serialize(ar); });
    ASSERT_EQ(loaded.GetSize(), big.GetSize());
    EXPECT_TRUE(std::equal(big.begin(), big.end(), loaded.begin()));

    CStringArray strings;
    strings.Add("中文");
    strings.Add("x");
    CStringArray back;
    Load(Store([&](CArchive& ar) { strings.Serialize(ar); }), [&](CArchive& ar) { back.Serialize(ar); });
    ASSERT_EQ(back.GetSize(), 2);
    EXPECT_EQ(back[0], "中文");
    EXPECT_EQ(back[1], "x");
}

TEST(ArraySerialize, CountBeyondTheDataIsRefusedBeforeAllocating)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The first case promises 0x7FFFFFFF elements with no data behind them, the second promises
    // two DWORDs and holds one, and the third ends inside the 32-bit count.
    const Case cases[] = {
        {"huge 32-bit count", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"one element short", {0x02, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {"count cut off", {0xFF, 0xFF, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDWordArray words;
        try {
            Load(c.bytes, [&](CArchive& ar) { words.Serialize(ar); });
            ADD_FAILURE() << "no exception";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        }
    }
    CStringArray strings;  // each string takes at least its length byte
    // Four strings are announced, but only three bytes follow, fewer than four length bytes.
    EXPECT_THROW(Load({0x04, 0x00, 0x00, 0x00, 0x00}, [&](CArchive& ar) { strings.Serialize(ar); }), CArchiveException);
}

// A record with its own archive form, shorter than the record in memory.
struct NamedMask {
    DWORD mask = 0;
    CString name;
};

// Overload for arrays of NamedMask, used for both directions. The two branches must name the
// fields in the same order, or loading would read the name's bytes as part of the mask.
void SerializeElements(CArchive& ar, NamedMask* items, INT_PTR count)
{
    for (INT_PTR i = 0; i < count; ++i) {
        if (ar.IsStoring()) {
            ar << items[i].mask << items[i].name;
        } else {
            ar >> items[i].mask >> items[i].name;
        }
    }
}

TEST(ArraySerialize, RecordsWithTheirOwnFormAreNotJudgedByTheirSizeInMemory)
{
    CArray<NamedMask> buses;
    buses.SetSize(3);
    buses[2].mask = 0x0F;
    const Bytes stored = Store([&](CArchive& ar) { buses.Serialize(ar); });
    // Two bytes of count, then five per record: four for the mask and one zero length byte for the
    // empty name. A load that demanded sizeof(NamedMask) bytes per record would wrongly refuse
    // these 15 bytes.
    ASSERT_EQ(stored.size(), 2u + 3 * 5);
    CArray<NamedMask> back;
    Load(stored, [&](CArchive& ar) { back.Serialize(ar); });
    ASSERT_EQ(back.GetSize(), 3);
    EXPECT_EQ(back[2].mask, 0x0Fu);
}

TEST(CMapStringToString, SetLookupRemoveAndCaseSensitivity)
{
    CMapStringToString map(10);
    map.SetAt("I2C", "/tmp/a");
    map.SetAt("SPI", "/tmp/b");
    // Assigning through an existing key replaces its value, so the count below is still 2.
    map["I2C"] = "/tmp/c";
    CString value;
    EXPECT_TRUE(map.Lookup("I2C", value));
    EXPECT_EQ(value, "/tmp/c");
    EXPECT_FALSE(map.Lookup("i2c", value));
    EXPECT_EQ(map.GetCount(), 2);
    EXPECT_TRUE(map.RemoveKey("SPI"));
    EXPECT_FALSE(map.RemoveKey("SPI"));
    EXPECT_EQ(map.GetCount(), 1);
    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetStartPosition(), nullptr);
}

TEST(CMapStringToString, WalkVisitsEveryEntryAndMayRemoveTheOneReturned)
{
    CMapStringToString map;
    // Added out of order, so that the "abcd" expected below shows the walk going by key and not by
    // insertion.
    for (const char* key : {"c", "a", "d", "b"})
        map.SetAt(key, CString(key) + "!");
    CString walked;
    POSITION pos = map.GetStartPosition();
    while (pos) {
        CString key, value;
        // Hands out the current entry and moves pos on to the next, or to null after the last.
        // That is why the key just returned may be removed without disturbing the walk.
        map.GetNextAssoc(pos, key, value);
        EXPECT_EQ(value, key + "!");
        walked += key;
        if (key != "c") map.RemoveKey(key);
    }
    EXPECT_EQ(walked, "abcd");
    EXPECT_EQ(map.GetCount(), 1);
    for (const auto& [key, value] : map)
        EXPECT_EQ(key, "c");
}

}  // namespace
