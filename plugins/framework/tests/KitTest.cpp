// The kit's pieces that every plug-in on it shares: rows in use, reasons for buses that do not fit,
// the merged CSV layout, export failures, the item listing for tools and the narrowest drawn view.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "framework/KitPlug.h"
#include "framework/KitRows.h"
#include "framework/TimeText.h"

namespace {

struct Record {
    int used = 1;
    int bus = 0;
};

const CSettingsFields& RecordFields()
{
    static const CSettingsFields fields("test", 1, 1,
                                        {BoolField("used", &Record::used), BusField("bus", &Record::bus)});
    return fields;
}

TEST(KitRows, UsedRowsInFormOrderAndTheirDrawIndex)
{
    ResultTimeline a, b;
    const std::vector<KitOutput> outputs{{false, 2, "MOSI", 0, &a}, {true, 4, "MISO", 0, &b}};
    PlugRowList rows{};
    EXPECT_TRUE(AddOutputRows(&rows, outputs));
    ASSERT_EQ(rows.Count, 1);
    EXPECT_EQ(rows.Rows[0].Position, 4);
    EXPECT_STREQ(rows.Rows[0].Name, "MISO");
    EXPECT_EQ(OutputForRow(outputs, 0), &outputs[1]);
    EXPECT_EQ(OutputForRow(outputs, 1), nullptr);
}

TEST(KitRows, BusReasonsNameTheBusAndWhatIsWrong)
{
    SetupForm form;
    form.buses = {{{"时钟", "clock"}, "bus", 1, "used"}};
    PlugBusArray buses(1);
    buses[0].Name = "D0-D1";
    buses[0].Mask.set(0);
    buses[0].Mask.set(1);
    Record record;
    struct Case {
        int language;
        int bus;
        int used;
        const char* why;
    } cases[] = {
        {kPlugLanguageEnglish, 0, 1, "clock: the bus \"D0-D1\" has 2 channels; it needs 1."},
        {kPlugLanguageChinese, 0, 1, "时钟：总线“D0-D1”有2个通道，需要1个通道。"},
        {kPlugLanguageEnglish, 3, 1, "clock: the chosen bus (number 4) does not exist; the capture has 1 buses."},
        {kPlugLanguageEnglish, 3, 0, ""},  // not in use: not checked
    };
    for (const Case& c : cases) {
        record.bus = c.bus;
        record.used = c.used;
        CString why;
        EXPECT_EQ(CheckBusRoles(form, RecordFields(), &record, &buses, c.language, &why), *c.why == '\0');
        EXPECT_STREQ(why, c.why);
    }
}

TEST(KitRows, MergedCsvLeavesOutUnusedRowsAndIdleFillers)
{
    ResultTimeline first, second;
    first.Append(1, 0x12, 10, 20);
    second.Append(1, 0x34, 10, 20);
    second.Append(1, 0x56, 30, 40);  // after an idle filler
    ItemTable table;
    table.styles = {{1, ItemShape::Value}};
    table.bits = {8};
    table.colours = {-1};
    std::vector<KitOutput> outputs{{true, 0, "A", 0, &first}, {true, 1, "B", 0, &second}};
    EXPECT_STREQ(MergedCsvText(outputs, table, 1e6), "Time,A,B\r\n10us,0x12,0x34,0x56");
    outputs[0].used = false;
    EXPECT_STREQ(MergedCsvText(outputs, table, 1e6), "Time,B\r\n10us,0x34\r\n30us,0x56");
}

TEST(KitRows, AnExportThatCannotBeWrittenSaysWhy)
{
    CString why;
    EXPECT_FALSE(WriteExportFile("/nonexistent-folder/x.csv", "text", &why));
    EXPECT_EQ(why.Find("\"/nonexistent-folder/x.csv\" not written: "), 0);
}

struct Listed {
    int row, type, value;
    LONGLONG start, end;
    std::string text;
    bool operator==(const Listed&) const = default;
};

void Collect(void* context, int row, int type, int value, LONGLONG start, LONGLONG end, const char* text)
{
    static_cast<std::vector<Listed>*>(context)->push_back({row, type, value, start, end, text});
}

// The listing keeps each (type, value) label once formed: it hands the sink every item but the
// idle fillers with the label formed for that item alone, in every shape, format and language,
// and a part of the row at a time as the whole.
TEST(KitRows, ListedItemsCarryTheLabelsFormedForEachItem)
{
    static const std::vector<EnumEntry> names{{0, "Error"}, {1, "Right"}, {300, "Far"}};
    ItemTable table;
    table.styles = {
        {1, ItemShape::Value},
        {2, ItemShape::NameValue, {"数据", "DATA"}},
        {3, ItemShape::Text, {"开始", "START"}},
        {4, ItemShape::Box},
        {5, ItemShape::Enum, {}, nullptr, 8, nullptr, &names},
        {6, ItemShape::Bit},
        {7, ItemShape::Names, {"校验", "ODD"}, nullptr, 1, nullptr, &names},
        {40, ItemShape::NameValue, {"ID", "ID"}, nullptr, 32},  // a type outside the flat table
    };
    table.bits = {8, 8, 8, 8, 8, 1, 1, 32};
    table.colours.assign(table.styles.size(), -1);
    // Values in and outside the flat table, negative ones, and more distinct large ones than are kept.
    std::mt19937 random(7);
    const int types[] = {1, 2, 3, 4, 5, 6, 7, 9, 40};
    ResultTimeline items;
    LONGLONG at = 0;
    for (int k = 0; k < 80000; ++k) {
        const int type = types[random() % std::size(types)];
        const int value = k % 3 == 0 ? static_cast<int>(random() % 512) - 128 : static_cast<int>(random());
        items.Append(k % 5 == 0 ? kIdleItemType : type, value, at, at + 3);
        at += 3 + static_cast<LONGLONG>(random() % 2);
    }
    const KitOutput output{true, 0, "row", 0, &items};
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish})
        for (int format : {kFormatHex, kFormatDecimal, kFormatCharacter}) {
            table.language = language;
            table.format = format;
            std::vector<Listed> listed, expected;
            for (const ResultItem& item : items)
                if (item.type != kIdleItemType)
                    expected.push_back(
                        {2, item.type, item.value, item.start, item.end, ItemLabel(item, table).Trim().str()});
            EXPECT_EQ(ListRowItems(2, output, table, Collect, &listed), static_cast<LONGLONG>(expected.size()));
            ASSERT_EQ(listed.size(), expected.size());
            EXPECT_TRUE(listed == expected) << "language " << language << " format " << format;
        }
    // The row listed a part at a time, each part with labels of its own (parts of one item, parts
    // past the end, an empty part), is the whole row.
    for (const std::size_t most : {std::size_t{1}, std::size_t{777}, items.Size() - 1, items.Size() + 5}) {
        std::vector<Listed> whole, parts;
        LONGLONG count = 0;
        ListRowItems(2, output, table, Collect, &whole);
        for (std::size_t first = 0; first < items.Size() + most; first += most)
            count += ListRowItems(2, output, table, Collect, &parts, first, first + most);
        count += ListRowItems(2, output, table, Collect, &parts, 40, 40);
        EXPECT_EQ(count, static_cast<LONGLONG>(whole.size()));
        EXPECT_TRUE(parts == whole) << "parts of " << most;
    }
}

TEST(KitPlug, DrawGuardRefusesOnlyViewsBelowItsLimits)
{
    struct Case {
        DrawGuard guard;
        int width;
        LONGLONG first, last;
        bool drawn;
    } cases[] = {
        {{10, 0}, 1000, 100, 109, false},  // nine samples
        {{10, 0}, 1000, 100, 110, true},
        {{10, 0}, 0, 100, 110, true},  // no pixel limit
        {{0, 1}, 0, 0, 1000, false},   // no pixel column
        {{0, 1}, 1, 0, 1000, true},
        {{10, 10}, 9, 0, 1000, false},
        {{}, -5, 10, 0, true},  // no guard: every view is the row's to draw
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.guard.Allows({nullptr, c.width, 25, 0, c.first, c.last}), c.drawn)
            << c.guard.fewestSamples << "/" << c.guard.fewestPixels << ": " << c.width << " pixels, " << c.first << ".."
            << c.last;
}

}  // namespace
