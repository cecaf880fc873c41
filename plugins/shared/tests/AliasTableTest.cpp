// The alias table: patterns as value and mask, the lookup's order, the XML text both ways.
#include <gtest/gtest.h>

#include "AliasTable.h"

namespace {

// The colour stays at the entry's default, which XmlTextBothWays sees written as "0;255;0"; a test
// that needs another sets it afterwards.
CAliasEntry Row(const char* data, const char* value, int show = 1)
{
    CAliasEntry row;
    row.data = data;
    row.value = value;
    row.show = show;
    return row;
}

TEST(AliasTable, PatternsGiveValueAndMask)
{
    // The digits written set the mask's width: "0x3" compares four bits, "0x03" eight. A ? clears
    // its digit in both numbers, so "0001?001b" gives value 00010001 (0x11) and mask 11110111
    // (0xF7). Decimal compares all 32 bits. Nine hex digits still return TRUE, but with value and
    // mask 0.
    const struct {
        const char* data;
        DWORD value, mask;
    } cases[] = {{"0x?1", 0x01, 0x0F}, {"0x3", 0x3, 0xF},        {"0x03", 0x03, 0xFF},
                 {"F3H", 0xF3, 0xFF},  {"0X45", 0x45, 0xFF},     {"0001?001b", 0x11, 0xF7},
                 {"'a'", 0x61, 0xFF},  {"123", 123, 0xFFFFFFFF}, {"0x123456789", 0, 0}};
    for (const auto& c : cases) {
        // Both start at 7, which no case expects, so an output left unwritten fails.
        DWORD mask = 7, value = 7;
        ASSERT_TRUE(Row(c.data, "").GetValueMask(&mask, &value)) << c.data;
        EXPECT_EQ(value, c.value) << c.data;
        EXPECT_EQ(mask, c.mask) << c.data;
    }
    DWORD mask = 7, value = 7;
    EXPECT_FALSE(Row("", "").GetValueMask(&mask, &value));
    EXPECT_EQ(mask, 7u);
}

TEST(AliasTable, TheFirstMaskInTheTableDecides)
{
    // Rows with equal masks share a group, and groups are tried in the order their masks first
    // appear. "0x3" puts 0xF ahead of 0xFF; the empty pattern adds no group.
    const CAliasLookup lookup = CAliasLookup::FromRows({Row("0x3", "three"), Row("0x03", "oh-three"), Row("0x?2", "x2"),
                                                        Row("0x12", "twelve"), Row("0x?2", "again"), Row("", "never")});
    EXPECT_EQ(lookup.GroupCount(), 2u);  // 0xF and 0xFF
    AliasMatch match;
    // 0x13 & 0xF is 3, so the first group answers.
    ASSERT_TRUE(lookup.Find(0x13, &match));
    EXPECT_EQ(match.alias, "three");
    ASSERT_TRUE(lookup.Find(0x12, &match));
    EXPECT_EQ(match.alias, "x2");  // the 0x?2 row's mask came first; the second 0x?2 row never wins
    match.alias = "kept";
    EXPECT_FALSE(lookup.Find(0x14, &match));
    EXPECT_EQ(match.alias, "kept");
    const CAliasLookup exact = CAliasLookup::FromRows({Row("123", "n"), Row("'a'", "a")});
    EXPECT_TRUE(exact.Find(123, &match));
    // 379 differs from 123 under the full mask, and its low byte 0x7B is not 'a' (0x61); 0x361
    // below does end in 0x61.
    EXPECT_FALSE(exact.Find(123 + 256, &match));
    EXPECT_TRUE(exact.Find(0x361, &match));
    EXPECT_EQ(match.alias, "a");
}

TEST(AliasTable, XmlTextBothWays)
{
    CAliasList rows{Row("0x?1", "one"), Row("0x02", "A&B \"q\" <x>", 0)};
    // Red is the low byte, so this is written as "255;0;0".
    rows[0].colour = 0x0000FF;
    const CString xml = AliasListToXml(rows);
    EXPECT_STREQ(xml,
                 "<ALIASTABLE>\r\n"
                 "<ALIAS DATA=\"0x?1\" VALUE=\"one\" COLOR=\"255;0;0\" SHOW=\"1\"/>\r\n"
                 "<ALIAS DATA=\"0x02\" VALUE=\"A&amp;B &quot;q&quot; &lt;x>\" COLOR=\"0;255;0\" SHOW=\"0\"/>\r\n"
                 "</ALIASTABLE>");
    EXPECT_STREQ(AliasListToXml({}), "<ALIASTABLE>\r\n</ALIASTABLE>");
    CAliasList read;
    CString why;
    ASSERT_TRUE(ReadAliasXml(xml, &read, &why)) << why.GetString();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].value, "A&B \"q\" <x>");
    EXPECT_EQ(read[0].colour, 0x0000FFu);
    EXPECT_EQ(AliasListToXml(read), xml);

    // Attribute texts as they come: SHOW other than "1" hides, colours keep their low 8 bits.
    ASSERT_TRUE(
        ReadAliasXml("<T><ALIAS DATA=\"1\" VALUE=\"v\" COLOR=\"300;0;0\" SHOW=\"yes\"/>"
                     "<ALIAS DATA=\"2\" VALUE=\"w\" COLOR=\"255\" SHOW=\"1\"/></T>",
                     &read, &why));
    EXPECT_EQ(read[0].show, 0);
    // 300 & 0xFF is 44.
    EXPECT_EQ(read[0].colour, 44u);
    // Green and blue missing from the text read as 0.
    EXPECT_EQ(read[1].colour, 255u);

    const struct {
        const char* text;
        size_t rows;
        const char* why;
    } bad[] = {
        {"", 0, "the table text is empty"},
        {"not xml", 0, "the table text is not XML"},
        {"<T><ALIAS DATA=\"1\" VALUE=\"v\" COLOR=\"1\" SHOW=\"1\"/><ALIAS DATA=\"2\" VALUE=\"v\" COLOR=\"1\"/></T>", 1,
         "row 2 lacks one of DATA, VALUE, COLOR and SHOW"},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(ReadAliasXml(c.text, &read, &why)) << c.text;
        // The list still holds the previous read's rows here, so 0 also shows that a failed read
        // empties it; rows before the faulty one are kept.
        EXPECT_EQ(read.size(), c.rows) << c.text;
        // Only the start of the reason is compared, so further detail may follow it.
        EXPECT_EQ(why.str().rfind(c.why, 0), 0u) << why.GetString();
    }
    std::string many = "<T>";
    // The <= makes one row more than the limit.
    for (size_t i = 0; i <= kMaxAliasRows; ++i)
        many += "<ALIAS DATA=\"1\" VALUE=\"v\" COLOR=\"1\" SHOW=\"1\"/>";
    EXPECT_FALSE(ReadAliasXml((many + "</T>").c_str(), &read, &why));
    EXPECT_STREQ(why, "the table has 4097 rows; at most 4096 are read");
}

}  // namespace
