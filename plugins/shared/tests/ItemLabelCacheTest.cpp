// The listing that forms each label once hands the sink the same items and texts as the kit's.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ItemLabelCache.h"

namespace {

// The text is copied into a string, so an entry stays valid even if the lister reuses its label
// buffer. The defaulted comparison lets two whole listings be compared field by field.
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

TEST(ItemLabelCache, ListsWhatTheKitListsInEveryShapeFormatAndLanguage)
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
    // One width for each style, in the same order: the two 1s belong to types 6 and 7, and the
    // last 32 to type 40.
    table.bits = {8, 8, 8, 8, 8, 1, 1, 32};
    table.colours.assign(table.styles.size(), -1);
    // Values in and outside the flat table, negative ones, and more distinct large ones than are kept.
    std::mt19937 random(7);
    // Type 9 has no style in the table, so items without one are compared too.
    const int types[] = {1, 2, 3, 4, 5, 6, 7, 9, 40};
    ResultTimeline items;
    LONGLONG at = 0;
    for (int k = 0; k < 80000; ++k) {
        const int type = types[random() % std::size(types)];
        // Every third value lies between -128 and 383, which takes in the named values 0, 1 and
        // 300; the others spread over the full int range.
        const int value = k % 3 == 0 ? static_cast<int>(random() % 512) - 128 : static_cast<int>(random());
        items.Append(k % 5 == 0 ? kIdleItemType : type, value, at, at + 3);
        at += 3 + static_cast<LONGLONG>(random() % 2);
    }
    KitOutput output{true, 0, "row", 0, &items};
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish})
        for (int format : {kFormatHex, kFormatDecimal, kFormatCharacter}) {
            // The same table is altered between the six passes, so a label kept from an earlier
            // language or format would show up as a difference.
            table.language = language;
            table.format = format;
            std::vector<Listed> kit, once;
            EXPECT_EQ(ListRowItems(2, output, table, Collect, &kit),
                      ListRowItemsLabelledOnce(2, output, table, Collect, &once));
            // Sizes are compared first, so a missing or extra item is reported as a count before
            // the contents are looked at.
            ASSERT_EQ(kit.size(), once.size());
            EXPECT_TRUE(kit == once) << "language " << language << " format " << format;
        }
}

}  // namespace
