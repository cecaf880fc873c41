/*
 * Pins the exact text of the plug-in trigger commands and bus declarations, character by
 * character. Builders turn masks, lengths and data words into one line, and the tests compare it
 * with literals, including the line ends. The tag at the start is checked on its own because it
 * tells SPI commands from DigRF ones.
 */
#include <gtest/gtest.h>

#include "PlugTriggerCommand.h"

namespace {

TEST(PlugTriggerCommand, SerialWordCommandsAreWrittenFieldByField)
{
    struct Case {
        const char* name;
        CString text;
        const char* expected;
    };
    const SerialWordTrigger spi{
        .clockMask = 1, .dataMask = 2, .selectMask = 4, .length = 8, .fallingEdge = 0, .data = 165, .frame = 0};
    // Channel 31 as clock prints the mask as a signed number; a sign-extended word has 20 digits.
    const SerialWordTrigger wide{.clockMask = 0x80000000u,
                                 .dataMask = 0x20,
                                 .selectMask = 0x40,
                                 .length = 32,
                                 .fallingEdge = 1,
                                 .data = 0xFFFFFFFF80000000ull,
                                 .frame = 255};
    // The wide data word is 2^64 - 2^31 = 18446744071562067968, printed unsigned, while the clock
    // mask 2^31 comes out negative. The SSI command shares the SPI tag but has no TFRAME field,
    // and its data is signed: 0x5A gives 90 and -1 stays -1.
    const Case cases[] = {
        {"spi", BuildSpiTriggerCommand(spi), "//PLUG/SPI/CLK(1);DATA(2);CS(4);LEN(8);MOD(0);TDATA(165);TFRAME(0);\r\n"},
        {"spi channel 31", BuildSpiTriggerCommand(wide),
         "//PLUG/SPI/CLK(-2147483648);DATA(32);CS(64);LEN(32);MOD(1);TDATA(18446744071562067968);TFRAME(255);\r\n"},
        {"digrf", BuildDigRfTriggerCommand(spi),
         "//PLUG/DigRF/CLK(1);DATA(2);CS(4);LEN(8);MOD(0);TDATA(165);TFRAME(0);\r\n"},
        {"ssi", BuildSsiTriggerCommand(1, 2, 4, 8, 0, 0x5A),
         "//PLUG/SPI/CLK(1);DATA(2);CS(4);LEN(8);MOD(0);TDATA(90);\r\n"},
        {"ssi negative", BuildSsiTriggerCommand(1, 2, 4, 32, 1, -1),
         "//PLUG/SPI/CLK(1);DATA(2);CS(4);LEN(32);MOD(1);TDATA(-1);\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.text.GetString(), c.expected) << c.name;
}

TEST(PlugTriggerCommand, CommandsBeginWithTheTagsTheDriversCompare)
{
    const CString spi = BuildSpiTriggerCommand({});
    // "//PLUG/SPI" is exactly 10 characters long; a DigRF command has "//PLUG/Dig" there and so
    // differs.
    EXPECT_EQ(spi.Left(10), kPlugSpiCommandTag);
    EXPECT_EQ(BuildSsiTriggerCommand(0, 0, 0, 0, 0, 0).Left(10), kPlugSpiCommandTag);
    EXPECT_NE(BuildDigRfTriggerCommand({}).Left(10), kPlugSpiCommandTag);
}

TEST(PlugTriggerCommand, BusDeclarationsName)
{
    EXPECT_STREQ(BuildBusDeclaration("BUS", 0x1).GetString(), "\n bus BUS =0x1;\r\n");
    EXPECT_STREQ(BuildBusDeclaration("BUS", 0x20).GetString(), "\n bus BUS =0x20;\r\n");
    // Declarations print the mask in hexadecimal without leading zeros, so channel 31 gets no
    // minus sign here, unlike CLK in the commands.
    EXPECT_STREQ(BuildBusDeclaration("SDA", 0x80000000u).GetString(), "\n bus SDA =0x80000000;\r\n");
}

}  // namespace
