// The settings record's archive form: version 2 byte for byte, version 1 without the second export
// pair, and records that cannot be used refused without a change.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "JTAGPlug.h"
#include "KitChecks.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

namespace {

// Writes from the field table directly, without a plug, while Loaded goes through the plug's own
// Serialize.
std::vector<BYTE> Stored(const CJTAGSettings& settings)
{
    return kit_checks::StoreRecord(CJTAGSettings::Fields(), &settings);
}

// Returns what Serialize reports, so a refused record gives FALSE. The cast is needed because the
// memory file takes a writable buffer; the archive is opened for loading only.
BOOL Loaded(const std::vector<BYTE>& bytes, CJTAGPlug& plug)
{
    CMemFile file(const_cast<BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    return plug.Serialize(&ar);
}

// Four bytes, lowest first: 0x123456 goes in as 56 34 12 00. The cast to unsigned keeps the shifts
// free of sign extension.
void Int(std::vector<BYTE>& bytes, int value)
{
    for (int k = 0; k < 4; ++k)
        bytes.push_back(static_cast<BYTE>(static_cast<unsigned>(value) >> (8 * k)));
}

// A length byte, then the characters without a terminating zero: "In" becomes 02 49 6E. Only short
// texts fit this form.
void Text(std::vector<BYTE>& bytes, const char* text)
{
    bytes.push_back(static_cast<BYTE>(std::strlen(text)));
    bytes.insert(bytes.end(), text, text + std::strlen(text));
}

// A record written field by field in archive order, version 1 or 2.
std::vector<BYTE> Record(int version, int dataLength, int secondSave = 0, const char* secondPath = "second.csv")
{
    std::vector<BYTE> bytes;
    Int(bytes, version);
    // The four bus numbers differ, so two fields read in the wrong order show up. TDO comes before
    // TDI here.
    for (int value : {5, 6, 7, 8, 0, 7})  // TCK, TMS, TDO, TDI, TRST, TDO row position
        Int(bytes, value);
    Text(bytes, "Out");
    Int(bytes, 9);  // TDI row position
    Text(bytes, "In");
    Int(bytes, 1);  // export on
    Text(bytes, "first.csv");
    for (int value : {1, 0x123456, 0x654321, 0xFF, int{kTapIdle}, dataLength, 1})
        Int(bytes, value);  // format, colours, initial state, data length, top align
    // Versions 0 and 1 get the same layout, so a version 0 record can be told from a good one by
    // its number alone.
    if (version >= 2) {
        Int(bytes, secondSave);
        Text(bytes, secondPath);
    }
    return bytes;
}

TEST(JTAGSettings, AVersionTwoRecordRoundTripsByteForByte)
{
    // The second export pair repeats the first, so the byte comparison does not depend on which
    // pair the loaded settings keep.
    const std::vector<BYTE> bytes = Record(2, 16, 1, "first.csv");
    CJTAGPlug plug;
    ASSERT_TRUE(Loaded(bytes, plug));
    const CJTAGSettings& s = plug.GetSettings();
    EXPECT_EQ(s.tckBus, 5);
    EXPECT_EQ(s.tdiBus, 8);
    EXPECT_EQ(s.tdoName, "Out");
    EXPECT_EQ(s.dataLength, 16);
    EXPECT_EQ(s.initialState, kTapIdle);
    EXPECT_EQ(plug.Decoder().tck.busIndex, 5);  // applied
    EXPECT_EQ(Stored(plug.GetSettings()), bytes);
}

TEST(JTAGSettings, TheSecondExportPairOfVersionTwoHolds)
{
    CJTAGPlug plug;
    // The first pair says 1 and "first.csv", so these values can only come from the second.
    ASSERT_TRUE(Loaded(Record(2, 8, 0, "second.csv"), plug));
    EXPECT_EQ(plug.GetSettings().saveCsv, 0);
    EXPECT_EQ(plug.GetSettings().csvPath, "second.csv");
}

TEST(JTAGSettings, AVersionOneRecordEndsAfterTopAlign)
{
    CJTAGPlug plug;
    ASSERT_TRUE(Loaded(Record(1, 8), plug));
    EXPECT_EQ(plug.GetSettings().saveCsv, 1);
    EXPECT_EQ(plug.GetSettings().csvPath, "first.csv");
    EXPECT_EQ(plug.GetSettings().topAlign, 1);
}

TEST(JTAGSettings, RecordsThatCannotBeUsedChangeNothing)
{
    std::vector<BYTE> cut = Record(2, 8);
    // The last text still announces ten characters but only seven are left, so loading fails after
    // all the other fields were readable.
    cut.erase(cut.end() - 3, cut.end());
    const struct {
        const char* what;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"version 0", Record(0, 8)},
        {"data length 0 (words of no bits)", Record(2, 0)},
        {"data length 33", Record(2, 33)},
        {"cut short", cut},
    };
    for (const auto& c : cases) {
        CJTAGPlug plug;
        EXPECT_FALSE(Loaded(c.bytes, plug)) << c.what;
        // A new plug has bus 0 where the records carry 5, so a partial load would show here.
        EXPECT_EQ(plug.GetSettings().tckBus, 0) << c.what;
        EXPECT_EQ(plug.GetSettings().dataLength, 8) << c.what;
    }
}

TEST(JTAGSettings, EveryFieldRoundTripsAndOutOfRangeRecordsAreRefused)
{
    ExpectSettingsRoundTrip<CJTAGSettings>();
    ExpectFormNamesItsFields<CJTAGSettings>();
}

}  // namespace
