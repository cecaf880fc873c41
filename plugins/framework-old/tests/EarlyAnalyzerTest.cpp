// The 8051 build of the old framework: rows bound to host buses of any width, the drawing mode of
// a result row and the plug-in object's section and fixed answers.
#include <gtest/gtest.h>

#include <cstring>

#include "EdgeCapture.h"
#include "framework-old/EarlyAnalyzer.h"
#include "framework-old/HexEditKeys.h"
#include "framework/ItemDrawing.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

namespace {

class MaskRecordingAnalyzer : public CEarlyBusAnalyzer {
public:
    using CEarlyBusAnalyzer::CEarlyBusAnalyzer;
    std::vector<ChannelMask> decoded;
    // The version number handed to SerializeState; it stays 0 until the plug-in's section is
    // serialized.
    int archived = 0;
    BOOL DecodeAll() override
    {
        decoded.push_back(RowMask());
        AddItem(0, 40, "MOV", 1);
        // The item from AddItem is not committed here. The row drawn later is the one passed in
        // this call, which also sets its filled drawing mode.
        return AddResultRow(TextItemRow{{0, 40, "MOV", 1}}, kFilledRowMode);
    }
    void SerializeState(CArchive*, int version) override { archived = version; }
};

class Fake8051Plug : public C8051PlugBase {
public:
    // The tables must be declared before the analyzer: members are built in this order, and the
    // analyzer is given the tables' address.
    AnalyzerTables tables;
    MaskRecordingAnalyzer analyzer{&tables};
    int entryAddress = 0x1234;
    BOOL ShowSetup(const PlugCaptureInfo*) override { return FALSE; }

protected:
    CEarlyBusAnalyzer& Analyzer() override { return analyzer; }
    BOOL SerializeTables(CArchive& ar, int) override
    {
        if (ar.IsStoring()) ar << static_cast<int>(tables.OutputRows.size());
        return TRUE;
    }
    BOOL SerializeSettings(CArchive& ar, int) override
    {
        if (ar.IsStoring())
            ar << entryAddress;
        else
            ar >> entryAddress;
        return TRUE;
    }
};

ChannelMask Range(int from, int to)
{
    ChannelMask mask;
    for (int c = from; c <= to; ++c)
        mask.set(static_cast<size_t>(c));
    return mask;
}

OutputRowInfo Row(const char* busName, int colour)
{
    OutputRowInfo row;
    row.Name = "Code";
    row.BusName = busName;
    row.Position = 1;
    row.Colour = colour;
    return row;
}

// An eight-channel bus and a single-channel bus both serve a row, and the mask decoded must be
// that of the whole bus. For "P2", which names no bus, the analysis fails with a count of 0, yet
// the signal table still holds both buses.
TEST(EarlyAnalyzer, RowsBindToBusesOfAnyWidth)
{
    CSignalBuilder builder(9);
    auto capture = builder.Build(50);
    PlugBusArray buses{{Range(0, 7), "P0"}, {Range(8, 8), "ALE"}};
    PlugCaptureInfo info;
    info.Buses = &buses;
    struct Case {
        const char* busName;
        BOOL result;
    } cases[] = {{"P0", TRUE}, {"ALE", TRUE}, {"P2", FALSE}};
    for (const Case& c : cases) {
        Fake8051Plug plug;
        plug.tables.OutputRows.push_back(Row(c.busName, 0x00FF00));
        PlugRowList rows;
        EXPECT_EQ(plug.Analyze(&info, &rows, &capture->Source()), c.result) << c.busName;
        EXPECT_EQ(rows.Count, c.result ? 1 : 0) << c.busName;
        if (c.result) {
            EXPECT_EQ(plug.analyzer.decoded.at(0), std::string(c.busName) == "P0" ? Range(0, 7) : Range(8, 8));
        }
        EXPECT_EQ(plug.tables.Signals.size(), 2u);
        EXPECT_EQ(plug.tables.Signals[0].ChannelCount, 8);
    }
    Fake8051Plug plug;
    PlugRowList rows;
    EXPECT_FALSE(plug.Analyze(&info, &rows, nullptr));
}

TEST(EarlyAnalyzer, FilledRowsInTheRowsOwnColour)
{
    CSignalBuilder builder(1);
    auto capture = builder.Build(50);
    PlugBusArray buses{{Range(0, 0), "D"}};
    PlugCaptureInfo info;
    info.Buses = &buses;
    Fake8051Plug plug;
    plug.tables.OutputRows.push_back(Row("D", 0x0000FF));
    PlugRowList rows;
    ASSERT_TRUE(plug.Analyze(&info, &rows, &capture->Source()));
    CDrawRecorder recorder;
    plug.SetDrawRecorder(&recorder);
    plug.Draw(nullptr, 100, 20, 0, 0, 0, 100);
    // The fifth argument is the result row. Row 1 does not exist, and the totals of one fill and
    // one text below also prove that this call added neither.
    plug.Draw(nullptr, 100, 20, 0, 1, 0, 100);  // no such row: nothing
    plug.SetDrawRecorder(nullptr);
    int fills = 0, texts = 0;
    for (const DrawRecord& r : recorder.records) {
        if (r.kind == DrawRecord::kFill) {
            ++fills;
            // A filled item is a closed shape of six corners, in place of the separate edge lines
            // of an unfilled one.
            EXPECT_EQ(r.points.size(), 6u);
        } else if (r.kind == DrawRecord::kText) {
            ++texts;
            // The label takes the complement of the row's colour, so that it stands out on the
            // fill: 0xFFFFFF - 0x0000FF = 0xFFFF00.
            EXPECT_EQ(r.colour, 0xFFFF00u);  // inverted
        } else {
            EXPECT_EQ(r.colour, 0x0000FFu);
        }
    }
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(texts, 1);
}

TEST(EarlyAnalyzer, SectionBeginsWith100)
{
    Fake8051Plug plug;
    CMemFile file;
    {
        // The archive lives in its own block because its destructor writes out what is still
        // buffered; the bytes have to be in the file before Detach takes them.
        CArchive ar(&file, CArchive::store);
        EXPECT_TRUE(plug.Serialize(&ar));
    }
    const std::vector<BYTE> bytes = file.Detach();
    // Three four-byte integers in writing order: the section's version 100, the number of output
    // rows, here 0, and the entry address. The same 100 reaches the analyzer as its version.
    ASSERT_EQ(bytes.size(), 12u);
    int ints[3];
    std::memcpy(ints, bytes.data(), sizeof ints);
    EXPECT_EQ(ints[0], 100);
    EXPECT_EQ(ints[1], 0);
    EXPECT_EQ(ints[2], 0x1234);
    EXPECT_EQ(plug.analyzer.archived, 100);

    char text[kPlugTextSize];
    // This plug-in has no trigger: the dialog call returns null and GetTrigger reports 0.
    EXPECT_EQ(plug.ShowTrigger(nullptr, nullptr), nullptr);
    EXPECT_EQ(plug.GetTrigger(text), 0);
    plug.GetVersion(text);
    EXPECT_STREQ(text, "1.08");
    plug.GetId(text);
    EXPECT_STREQ(text, "8051");
}

TEST(EarlyAnalyzer, AddressValidFlag)
{
    struct Case {
        const char* text;
        // The flag is 1 when the text has a value other than zero, so empty text and any run of
        // zeros give 0. Lower-case digits count too: "a0" is 160 and gives 1.
        int flag;
    } cases[] = {{"", 0}, {"0", 0}, {"0000", 0}, {"1", 1}, {"FFFF", 1}, {"a0", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(AddressValidFlag(c.text), c.flag) << c.text;
}

}  // namespace
