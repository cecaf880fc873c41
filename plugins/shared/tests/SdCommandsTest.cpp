// The SD and MMC command tables and the card clock text.
#include <gtest/gtest.h>

#include <string>

#include "SdCommands.h"

namespace {

TEST(SdCommands, SpiModeTables)
{
    const SdCommandEntry* stop = FindSdCommand(SdSerialCommands(), 12);
    ASSERT_NE(stop, nullptr);
    EXPECT_STREQ(stop->name, "STOP_TRANSMISSION");
    EXPECT_EQ(stop->responseKind, kSdSerialR1b);
    // An index that the table does not hold gives a null pointer, not a default entry.
    EXPECT_EQ(FindSdCommand(SdSerialCommands(), 11), nullptr);
    EXPECT_EQ(FindSdCommand(SdSerialCommands(), 17)->dataKind, kSdSerialReadBlock);
    EXPECT_EQ(FindSdCommand(SdSerialCommands(), 53)->dataKind, kSdSerialIoExtended);
    EXPECT_EQ(FindSdCommand(SdSerialCommands(), 8)->responseKind, kSdSerialR7);
    // Application commands have a table of their own because the index alone does not identify a
    // command.
    EXPECT_EQ(FindSdCommand(SdSerialAppCommands(), 13)->responseKind, kSdSerialR2);
    // The sizes are fixed here, so adding or removing a command means changing these counts as
    // well.
    EXPECT_EQ(SdSerialCommands().size(), 28u);
    EXPECT_EQ(SdSerialAppCommands().size(), 6u);
}

// The same index can be a different command on each kind of card: 8 is SEND_IF_COND on SD but
// SEND_EXT_CSD on MMC. The caller must therefore pick the table by card before looking up the
// index.
TEST(SdCommands, NativeTablesBySdAndMmcCards)
{
    struct Case {
        bool mmc;
        int index;
        const char* name;
        int response;
    } cases[] = {
        {false, 8, "SEND_IF_COND", kSdNativeR7},
        {true, 8, "SEND_EXT_CSD", kSdNativeR1},
        {false, 5, "IO_SEND_OP_COND", kSdNativeR4},
        {true, 5, "SLEEP_AWAKE", kSdNativeR1},
        {true, 40, "GO_IRQ_STATE", kSdNativeR5},
        {true, 17, "READ_SINGLE_BLOCK", kSdNativeR1},
        {false, 55, "APP_CMD", kSdNativeR1ThenApplication},
    };
    for (const Case& c : cases) {
        const SdNativeCommandEntry* entry = FindSdCommand(SdNativeCommands(c.mmc), c.index);
        ASSERT_NE(entry, nullptr) << c.index;
        EXPECT_STREQ(entry->name, c.name);
        EXPECT_EQ(entry->responseKind, c.response) << c.name;
    }
    EXPECT_EQ(FindSdCommand(SdNativeCommands(false), 6)->dataLength, 64);
    EXPECT_EQ(FindSdCommand(SdNativeCommands(true), 19)->dataLength, 16);
    // Index 40 exists in the MMC table only.
    EXPECT_EQ(FindSdCommand(SdNativeCommands(false), 40), nullptr);
    // ACMD41 is the one application command answered with R3.
    for (const auto& [index, entry] : SdNativeAppCommands())
        EXPECT_EQ(entry.responseKind, index == 41 ? kSdNativeR3 : kSdNativeR1) << index;
}

// The period is the sample rate divided by the frequency, in whole samples: 100e6 / 25e3 = 4000.
// At 1ghz the quotient is 0.1, which gives 0 and still counts as valid. Units are read without
// regard to case, but a space before the unit is refused.
TEST(SdCommands, ClockTexts)
{
    constexpr double rate = 100e6;
    // This stands for the capture end, the period expected for an empty text, for a single letter
    // and when there is no rate.
    constexpr LONGLONG end = 12345;
    struct Case {
        const char* text;
        bool valid;
        LONGLONG period;
    } cases[] = {
        {"25kHZ", true, 4000},
        {"25khz", true, 4000},
        {"1MHz", true, 100},
        {"0.5mhz", true, 200},
        {"100hz", true, 1000000},
        {"1ghz", true, 0},
        {"hz", false, 4},
        {"0hz", false, 4},
        {"0khz", false, 4},
        {"-5khz", false, 4},
        {"25 khz", false, 4},
        {"25", false, 4},
        {"khz", false, 4},
        {"1e999hz", false, 4},
        {"z", false, end},
        {"", false, end},
        {"1e-300hz", true, 9'200'000'000'000'000'000},  // slower than any count: no time-out
    };
    for (const Case& c : cases) {
        // No case expects -1, so a call that leaves the period unset fails. Refused texts must
        // still write one, either 4 or the capture end.
        LONGLONG period = -1;
        EXPECT_EQ(ParseClockFrequency(c.text, rate, end, &period), c.valid) << c.text;
        EXPECT_EQ(period, c.period) << c.text;
    }
    // A capture without a rate (an external clock) times nothing out.
    LONGLONG period = -1;
    EXPECT_FALSE(ParseClockFrequency("25khz", 0, end, &period));
    EXPECT_EQ(period, end);
}

}  // namespace
