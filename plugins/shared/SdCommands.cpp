/*
 * Holds what is needed to follow a card command, keyed by its index: how the card answers, what
 * data comes next and the name to show. Plain and application commands have separate tables
 * because indexes repeat: 13 is SEND_STATUS in one and SD_STATUS in the other. Each table is built
 * on first use, then stays in place and is handed out by const reference, so entry pointers from
 * FindSdCommand stay valid. ParseClockFrequency turns a typed card clock into samples, and
 * CheckClockText runs the same parser just to judge a text.
 */
#include "SdCommands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

const SdSerialTable& SdSerialCommands()
{
    // A row is index, response kind, data kind and name, with the numbers taken from
    // SdSerialResponse and SdSerialData. For CMD25, 0 is R1 and 4 is kSdSerialWriteBlocks.
    // Reordering either enum would silently change what these rows mean.
    static const SdSerialTable table{
        {0, {0, 0, "GO_IDLE_STATE"}},
        {1, {0, 0, "SEND_OP_COND"}},
        {5, {4, 0, "IO_SEND_OP_COND"}},
        {6, {0, 0, "SWITCH_FUNC"}},
        {8, {6, 0, "SEND_IF_COND"}},
        {9, {0, 0, "SEND_CSD"}},
        {10, {0, 0, "SEND_CID"}},
        {12, {1, 0, "STOP_TRANSMISSION"}},
        {13, {2, 0, "SEND_STATUS"}},
        {16, {0, 0, "SET_BLOAKLEN"}},
        {17, {0, 1, "READ_SINGLE_GLOCK"}},
        {18, {0, 3, "READ_MULTIPLE_BLOCK"}},
        {24, {0, 2, "WRITE_BLOCK"}},
        {25, {0, 4, "WRITE_MULTIPLE_BLOCK"}},
        {27, {0, 0, "PROGRAM_CSD"}},
        {28, {1, 0, "SET_WRITE_PROT"}},
        {29, {1, 0, "CLR_WRITE_PROT"}},
        {30, {0, 0, "SEND_WRITE_PROT"}},
        {32, {0, 0, "ERASE_WR_BLK_START_ADDR"}},
        {33, {0, 0, "ERASE_WR_BLK_END_ADDR"}},
        {38, {1, 0, "ERASE"}},
        {42, {0, 0, "LOCK_UNLOCK"}},
        {52, {5, 0, "IO_RW_DIRECT"}},
        {53, {5, 5, "IO_RW_EXTENDED"}},
        {55, {0, 0, "APP_CMD"}},
        {56, {0, 0, "GEN_CMD"}},
        {58, {3, 0, "READ_OCR"}},
        {59, {0, 0, "CRC_ON_OFF"}},
    };
    return table;
}

const SdSerialTable& SdSerialAppCommands()
{
    static const SdSerialTable table{
        {13, {2, 0, "SD_STATUS"}},    {22, {0, 0, "SEND_NUM_WR_BLOCKS"}},   {23, {0, 0, "SET_WR_BLK_ERASE_COUNT"}},
        {41, {0, 0, "SEND_OP_COND"}}, {42, {0, 0, "SEND_CLR_CARD_DETECT"}}, {51, {0, 0, "SEND_SCR"}},
    };
    return table;
}

namespace {

SdNativeTable SdCardTable()
{
    // The numbers come from SdNativeResponse and SdNativeData, which count differently from SPI
    // mode's enums: response 1 is R1 here but R1b there. The third number is dataLength, so CMD6's
    // 1, 6, 64 reads as R1 followed by a 64-byte kSdNativeBlockWithoutCrc block.
    return {
        {0, {0, 0, 0, "GO_IDLE_STATE"}},
        {1, {4, 0, 0, "SEND_OP_COND"}},
        {2, {2, 0, 0, "ALL_SEND_CID"}},
        {3, {7, 0, 0, "SET_RELATIVE_ADDR"}},
        {4, {0, 0, 0, "SET_DSR"}},
        {5, {5, 0, 0, "IO_SEND_OP_COND"}},
        {6, {1, 6, 64, "SWITCH_FUNC"}},
        {7, {1, 1, 0, "SELECT/DESELECT_CARD"}},
        {8, {8, 0, 0, "SEND_IF_COND"}},
        {9, {3, 0, 0, "SEND_CSD"}},
        {10, {2, 0, 0, "SEND_CID"}},
        {11, {1, 0, 0, "VOLTAGE_SWITCH"}},
        {12, {1, 1, 0, "STOP_TRANSMISSION"}},
        {13, {1, 0, 0, "SEND_STATUS"}},
        {15, {0, 0, 0, "GO_INACTIVE_STATE"}},
        {16, {1, 0, 0, "SET_BLOCKLEN"}},
        {17, {1, 2, 0, "READ_SINGLE_BLOCK"}},
        {18, {1, 3, 0, "READ_MULTIPLE_BLOCK"}},
        {19, {1, 0, 16, "SEND_TUNING_PATTERN"}},
        {20, {1, 1, 0, "SPEED_CLASS_CONTROL"}},
        {23, {1, 0, 0, "SET_BLOCK_COUNT"}},
        {24, {1, 4, 0, "WRITE_BLOCK"}},
        {25, {1, 5, 0, "WRITE_MULTIPLE_BLOCK"}},
        {26, {1, 0, 0, "PROGRAM_CID"}},
        {27, {1, 0, 0, "PROGRAM_CSD"}},
        {28, {1, 1, 0, "SET_WRITE_PROT"}},
        {29, {1, 1, 0, "CLR_WRITE_PROT"}},
        {30, {1, 0, 0, "SEND_WRITE_PROT"}},
        {32, {1, 0, 0, "ERASE_WR_BLK_START"}},
        {33, {1, 0, 0, "ERASE_WR_BLK_END"}},
        {35, {1, 0, 0, "ERASE_GROUP_START"}},
        {36, {1, 0, 0, "ERASE_GROUP_END"}},
        {38, {1, 1, 0, "ERASE"}},
        {42, {1, 0, 0, "LOCK_UNLOCK"}},
        {52, {6, 3, 0, "IO_RW_DIRECT"}},
        {53, {6, 3, 0, "IO_RW_EXTENDED"}},
        {55, {9, 0, 0, "APP_CMD"}},
        {56, {1, 0, 0, "GEN_CMD"}},
    };
}

// Starts from a copy of the SD table, so an index that is not among the differences, such as 17,
// keeps its SD entry.
SdNativeTable MmcTable()
{
    SdNativeTable table = SdCardTable();
    const std::pair<int, SdNativeCommandEntry> differences[] = {
        {3, {1, 0, 0, "SET_RELATIVE_ADDR"}},
        {5, {1, 0, 0, "SLEEP_AWAKE"}},
        {8, {1, 0, 0, "SEND_EXT_CSD"}},
        {11, {1, 0, 0, "READ_DAT_UNTIL_STOP"}},
        {14, {1, 0, 0, "BUSTEST_R"}},
        {19, {1, 0, 16, "BUSTEST_W"}},
        {20, {1, 1, 0, "WRITE_DAT_UNTIL_STOP"}},
        {31, {1, 0, 0, "SEND_WRITE_PROT_TYPE"}},
        {39, {5, 0, 0, "FAST_IO"}},
        {40, {6, 0, 0, "GO_IRQ_STATE"}},
    };
    // Assigning through operator[] replaces an SD entry or adds a new one; insert would keep the
    // old entry. CMD3 goes from response 7 (R6) to 1 (R1), while CMD14 is added.
    for (const auto& [index, entry] : differences)
        table[index] = entry;
    return table;
}

}  // namespace

const SdNativeTable& SdNativeCommands(bool mmc)
{
    // The first call builds both tables, whichever is asked for; later calls just pick a
    // reference.
    static const SdNativeTable sd = SdCardTable();
    static const SdNativeTable multiMedia = MmcTable();
    return mmc ? multiMedia : sd;
}

const SdNativeTable& SdNativeAppCommands()
{
    // ACMD41 alone answers with R3 (kind 4); the other rows use R1.
    static const SdNativeTable table{
        {6, {1, 0, 0, "SET_BUS_WIDTH"}},       {13, {1, 0, 0, "SD_STATUS"}},
        {22, {1, 0, 0, "SEND_NUM_WR_BLOCKS"}}, {23, {1, 0, 0, "SET_WR_BLK_ERASE_COUNT"}},
        {41, {4, 0, 0, "SD_APP_OP_COND"}},     {42, {1, 0, 0, "SET_CLR_CARD_DETECT"}},
        {51, {1, 0, 0, "SEND_SCR"}},
    };
    return table;
}

// *period is set on each path, also when the result is false. At 100 MHz, "25kHz" splits into the
// number 25 and the unit 1e3, and 100e6 / 25e3 gives 4000 samples; a text refused after the first
// test leaves 100e6 / 25e6 = 4. Fractions of a sample are cut off, not rounded.
bool ParseClockFrequency(const CString& text, double sampleRate, LONGLONG captureEnd, LONGLONG* period)
{
    constexpr double kDefaultClock = 25e6;  // the period a text that is no frequency leaves
    // A short text, or a capture without a rate (an external clock), times nothing out.
    if (text.GetLength() < 2 || !(sampleRate > 0)) {
        *period = captureEnd;
        return false;
    }
    *period = static_cast<LONGLONG>(sampleRate / kDefaultClock);
    std::string lower(text.GetString());
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The size is tested first because size() - 2 is unsigned and would wrap for a shorter string.
    if (lower.size() < 2 || lower.compare(lower.size() - 2, 2, "hz") != 0) return false;
    size_t numberEnd = lower.size() - 2;
    double unit = 1;
    if (numberEnd > 0) {
        // After lower-casing, "M" and "m" are the same prefix and both mean mega.
        switch (lower[numberEnd - 1]) {
        case 'g': unit = 1e9, --numberEnd; break;
        case 'm': unit = 1e6, --numberEnd; break;
        case 'k': unit = 1e3, --numberEnd; break;
        default: break;
        }
    }
    // The number fills the text up to the unit: "hz" alone, "0hz" and "-5khz" are no frequency.
    const std::string number = lower.substr(0, numberEnd);
    // strtod skips leading white space by itself, so a blank in front must be refused here.
    if (number.empty() || std::isspace(static_cast<unsigned char>(number[0]))) return false;
    char* stop = nullptr;
    const double value = std::strtod(number.c_str(), &stop);
    // stop must reach the end of the number, so "25 MHz" fails on its blank. isfinite turns away
    // "inf" and "nan", which strtod accepts.
    if (stop != number.c_str() + number.size() || !std::isfinite(value) || value <= 0) return false;
    // It lies just below the largest LONGLONG, about 9.22e18, which keeps the cast in range.
    constexpr double kLongestPeriod = 9.2e18;  // a clock slower than this many samples times nothing out
    *period = static_cast<LONGLONG>(std::min(sampleRate / (value * unit), kLongestPeriod));
    return true;
}

bool CheckClockText(const CString& text, bool chinese, CString* why)
{
    LONGLONG period = 0;
    // The rate of 1e9 only gets the text past the no-rate test; the period is thrown away.
    if (ParseClockFrequency(text, 1e9, 0, &period)) return true;
    *why = chinese ? "CLK频率须是一个频率，例如25MHz或145.67KHz。"
                   : "The CLK frequency must be a frequency such as 25MHz or 145.67KHz.";
    return false;
}
