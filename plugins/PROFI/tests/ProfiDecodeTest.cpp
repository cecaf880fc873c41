// The PROFIBUS decoder on generated lines, checked against a receiver written from the public
// frame formats, and its edge cases: breaks, parity, wrong end delimiters, short preambles,
// interrupted octets and lengths beyond the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "ProfiFixture.h"
#include "ProfibusModel.h"

namespace {

using Items = std::vector<std::pair<int, int>>;
using Bytes = std::vector<unsigned char>;

// Characters sent with `idleBits` idle bits after each, 20 idle bits before and after them all,
// at `bitSamples` samples a bit.
std::unique_ptr<CEdgeCapture> SpacedCharacters(const Bytes& bytes, int idleBits, LONGLONG bitSamples)
{
    std::vector<bool> levels(20, true);
    for (unsigned char byte : bytes) {
        const std::vector<bool> character = ProfibusUartLevels({byte});
        levels.insert(levels.end(), character.begin(), character.end());
        levels.insert(levels.end(), idleBits, true);
    }
    levels.insert(levels.end(), 20, true);
    CSignalBuilder signal(1);
    return signal.Build(AddLineBits(signal, 0, levels, bitSamples, 0));
}

std::vector<ProfibusTelegram> SomeTelegrams()
{
    return {
        {0x10, 0x02, 0x01, 0x49, {}},                           // SD1: a status request
        {0x68, 0x81, 0x82, 0x6D, {0x3E, 0x3C, 0x00, 0xFF}},     // SD2 with data
        {0x68, 0x03, 0x05, 0x7D, {}},                           // SD2 without data
        {0xA2, 0x22, 0x01, 0x08, {1, 2, 3, 4, 5, 6, 7, 0x80}},  // SD3
        {0xDC, 0x05, 0x02, 0, {}},                              // the token
        {0xE5, 0, 0, 0, {}},                                    // short acknowledgement
    };
}

TEST(ProfiDecode, AsynchronousTelegramsAsTheModelReadsThem)
{
    std::vector<Bytes> lines;
    Items expected;
    for (const ProfibusTelegram& t : SomeTelegrams()) {
        lines.push_back(ProfibusTelegramBytes(t));
        const auto fields = profibus_model::Receive(lines.back(), false);
        ASSERT_TRUE(fields.has_value());
        expected.insert(expected.end(), fields->begin(), fields->end());
    }
    ProfiRun run(ProfiAsyncLine(lines), false);
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.Dll(), expected);
    // Every character: START, DATA, a right parity, STOP.
    const Items phl = run.Phl();
    size_t characters = 0;
    for (const Bytes& bytes : lines)
        characters += bytes.size();
    ASSERT_EQ(phl.size(), 4 * characters);
    for (size_t i = 0; i < phl.size(); i += 4) {
        EXPECT_EQ(phl[i].first, kProfiStart);
        EXPECT_EQ(phl[i + 2], (std::pair<int, int>{kProfiParity, 1}));
        EXPECT_EQ(phl[i + 3].first, kProfiStop);
    }
    // Fields tile their telegram from the SD character's start bit to the ED's stop bit.
    const ResultTimeline& dll = run.plug.Decoder().dll;
    EXPECT_EQ(dll[1].start, 33 * kProfiBit);
    EXPECT_EQ(dll[1].end, 44 * kProfiBit);
    EXPECT_EQ(dll[2].start, dll[1].end);
    EXPECT_EQ(dll[6].end, 33 * kProfiBit + 6 * 11 * kProfiBit);  // SD1's ED: six characters
    EXPECT_EQ(dll.Last().end, run.capture.edges->Source().GetEnd());
}

TEST(ProfiDecode, SynchronousFramesAsTheModelReadsThem)
{
    std::vector<Bytes> frames;
    Items expected;
    for (const ProfibusTelegram& t : SomeTelegrams()) {
        frames.push_back(ProfibusSyncFrameBytes(t));
        const auto fields = profibus_model::Receive(frames.back(), true);
        ASSERT_TRUE(fields.has_value());
        expected.insert(expected.end(), fields->begin(), fields->end());
    }
    ProfiRun run(ProfiSyncLine(frames), true);
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.Dll(), expected);
    // Each frame: SYN, SD, its octets, ED; the preamble over its 8 cells.
    const Items phl = run.Phl();
    EXPECT_EQ(phl[0], (std::pair<int, int>{kProfiSyn, 0}));
    EXPECT_EQ(phl[1], (std::pair<int, int>{kProfiSd, 0}));
    EXPECT_EQ(phl[2], (std::pair<int, int>{kProfiOctet, 0x10}));
    const ResultTimeline& items = run.plug.Decoder().phl;
    EXPECT_EQ(items[1].start, 20 * kProfiSyncBit);
    EXPECT_EQ(items[1].end, 28 * kProfiSyncBit);
    EXPECT_EQ(items[2].end, 36 * kProfiSyncBit);
}

TEST(ProfiDecode, AsynchronousCharactersAndTheirFaults)
{
    // 0x00 with parity 0: one low run of ten bits. A low run of eleven bits is no character.
    std::vector<bool> levels(20, true);
    levels.insert(levels.end(), 10, false);
    levels.insert(levels.end(), 5, true);
    levels.insert(levels.end(), 11, false);
    levels.insert(levels.end(), 5, true);
    // 0x01 with parity 0 (wrong): kept as "Error".
    for (bool bit : {false, true, false, false, false, false, false, false, false, false, true})
        levels.push_back(bit);
    // A low stop-bit position: no character.
    for (bool bit : {false, true, true, true, true, true, true, true, true, false, false})
        levels.push_back(bit);
    levels.insert(levels.end(), 20, true);
    CSignalBuilder signal(1);
    ProfiRun run(signal.Build(AddLineBits(signal, 0, levels, kProfiBit, 0)), false);
    run.Analyze();
    EXPECT_EQ(run.Phl(), (Items{{1, 0}, {2, 0x00}, {3, 1}, {4, 1}, {1, 0}, {2, 0x01}, {3, 0}, {4, 1}}));
}

// Characters back to back are mostly read from the changes the line holds at once; one whose
// changes run past them, or that is not the common character, is read run by run. Each case's
// character comes after a lead of back-to-back characters long enough to move where the line's
// reads end across it, on a line that starts high or, for a few samples, low (the reads then end
// after an odd or an even number of its changes), then a gap and one more character: the case's
// items are the same wherever the reads end, and the lead's lie where its bits do.
TEST(ProfiDecode, CharactersAndTheirFaultsAlikeWhereverReadsOfTheLineEnd)
{
    const auto character = [](int value, bool parityRight) {
        return Items{{kProfiStart, 0}, {kProfiData, value}, {kProfiParity, parityRight ? 1 : 0}, {kProfiStop, 1}};
    };
    // A bit time each: '0' low, '1' high; 'h' half a bit high; '^' and 'v' a sample high or low;
    // '|' the capture's end.
    struct Case {
        const char* name;
        const char* bits;
        Items items;
    };
    const Case cases[] = {
        {"parity right", "0 11000000 0 1", character(0x03, true)},
        {"parity wrong", "0 10000000 0 1", character(0x01, false)},
        {"ten low bits", "0 00000000 0 1", character(0x00, true)},
        {"a start bit two bits long", "0 01010101 0 1", character(0xAA, true)},
        {"a high run through parity and stop bits", "0 11111110 1 1", character(0x7F, true)},
        {"the same with the parity wrong", "0 11111111 1 1", character(0xFF, false)},
        {"a low stop bit", "0 11111111 0 0", {}},
        {"eleven low bits: a break", "0 00000000 0 0 1", {}},
        {"a glitch before the start bit", "1v1 0 10101010 0 1", character(0x55, true)},
        {"a spike inside low data bits", "0 0000^0000 0 1", character(0x00, true)},
        {"a glitch inside high data bits", "0 1111v1111 0 1", character(0xFF, true)},
        {"cut by the capture's end in the data bits", "0 1010|", {}},
        {"cut by the capture's end in the stop bit", "0 10101010 0 h|", character(0x55, true)},
    };
    const std::string kLeadCharacters[] = {"0 00000000 0 1", "0 11110000 0 1"};  // 0x00, 0x0F
    const int kLeadValues[] = {0x00, 0x0F};
    const std::string kAfter = "111111111111 0 10100101 0 1 111111111111";  // a gap, 0xA5, a gap
    for (const Case& c : cases) {
        for (LONGLONG startLow : {0, 3}) {
            for (int lead = 0; lead < 48; ++lead) {
                SCOPED_TRACE(std::string(c.name) + ", lead " + std::to_string(lead) + ", low " +
                             std::to_string(startLow));
                std::vector<bool> samples(static_cast<size_t>(startLow), false);
                bool cut = false;
                const auto add = [&](const std::string& text) {
                    for (char bit : text) {
                        if (cut) return;
                        if (bit == '0' || bit == '1') samples.insert(samples.end(), kProfiBit, bit == '1');
                        if (bit == 'h') samples.insert(samples.end(), kProfiBit / 2, true);
                        if (bit == '^' || bit == 'v') samples.push_back(bit == '^');
                        cut = bit == '|';
                    }
                };
                add("111111111111");
                const LONGLONG leadStart = static_cast<LONGLONG>(samples.size());
                Items expected;
                for (int k = 0; k < lead; ++k) {
                    add(kLeadCharacters[k % 2]);
                    const Items items = character(kLeadValues[k % 2], true);
                    expected.insert(expected.end(), items.begin(), items.end());
                }
                add(c.bits);
                expected.insert(expected.end(), c.items.begin(), c.items.end());
                add(kAfter);
                if (!cut) {
                    const Items after = character(0xA5, true);
                    expected.insert(expected.end(), after.begin(), after.end());
                }
                CSignalBuilder signal(1);
                ProfiRun run(signal.Build(AddLineBits(signal, 0, samples, 1, 0)), false);
                run.Analyze();
                ASSERT_EQ(run.Phl(), expected);
                // The lead's items where its bits are: start, data, parity and stop bits.
                std::vector<ResultItem> items;
                for (const ResultItem& item : run.plug.Decoder().phl)
                    if (item.type != kIdleItemType) items.push_back(item);
                for (size_t k = 0; k < 4 * static_cast<size_t>(lead); ++k) {
                    const LONGLONG at = leadStart + static_cast<LONGLONG>(k / 4) * 11 * kProfiBit;
                    static constexpr LONGLONG kFrom[] = {0, 1, 9, 10}, kTo[] = {1, 9, 10, 11};
                    EXPECT_EQ(items[k].start, at + kFrom[k % 4] * kProfiBit) << k;
                    EXPECT_EQ(items[k].end, at + kTo[k % 4] * kProfiBit) << k;
                }
            }
        }
    }
}

TEST(ProfiDecode, CharactersReadAlikeWithShortAndLongBits)
{
    // Level runs of up to a dozen bits are measured from a table of a few thousand samples, longer
    // ones by division: characters whose runs lie on either side (0x00 is one run of ten bits),
    // at bits of a few samples up to a thousand, and with the receiver's bit a little off.
    const Bytes bytes{0x00, 0xFF, 0x55, 0x0F, 0x80};
    Items expected;
    for (unsigned char byte : bytes)
        expected.insert(expected.end(), {{1, 0}, {2, byte}, {3, 1}, {4, 1}});
    struct Case {
        LONGLONG bitSamples;
        int baudRate;
    };
    for (const Case& c : {Case{4, 250000}, Case{10, 100000}, Case{10, 104000}, Case{341, 2932}, Case{410, 2439},
                          Case{1000, 1000}, Case{1000, 1030}}) {
        SCOPED_TRACE(c.bitSamples);
        ProfiRun run(SpacedCharacters(bytes, 2, c.bitSamples), false);
        run.plug.GetSettings().baudRate = c.baudRate;
        run.Analyze();
        EXPECT_EQ(run.Phl(), expected);
    }
}

TEST(ProfiDecode, ParityItemsLieOnTheirBits)
{
    // The parity bit is placed back from where the line next changes after it, by the receiver's
    // bit: on the sender's bit exactly when a bit is a whole number of samples (worked out in
    // integers then), within a sample when it is a little off (9.6 samples for 10). Characters
    // whose high parity bit runs on into the idle line (0x01, 0x80) and ones whose parity run ends
    // at the stop bit's rise (0x00, 0x0F).
    const Bytes bytes{0x01, 0x80, 0x00, 0x0F};
    struct Case {
        LONGLONG bitSamples;
        int baudRate;
        LONGLONG slack;  // samples the parity bit may lie off
    };
    for (const Case& c : {Case{4, 250000, 0}, Case{10, 100000, 0}, Case{1000, 1000, 0}, Case{10, 104000, 1}}) {
        SCOPED_TRACE(c.baudRate);
        ProfiRun run(SpacedCharacters(bytes, 3, c.bitSamples), false);
        run.plug.GetSettings().baudRate = c.baudRate;
        ASSERT_TRUE(run.Analyze());
        // The receiver's bit, rounded to whole samples at the capture's 1 MHz.
        const LONGLONG bit = 1000000 / c.baudRate + (1000000 % c.baudRate * 2 >= c.baudRate ? 1 : 0);
        LONGLONG characterStart = 20 * c.bitSamples;
        int parities = 0;
        for (const ResultItem& item : run.plug.Decoder().phl) {
            if (item.type != kProfiParity) continue;
            EXPECT_LE(std::abs(item.start - (characterStart + 9 * c.bitSamples)), c.slack) << parities;
            EXPECT_EQ(item.end, item.start + bit);
            characterStart += 14 * c.bitSamples;
            ++parities;
        }
        EXPECT_EQ(parities, static_cast<int>(bytes.size()));
    }
}

TEST(ProfiDecode, AHighParityBitRunningIntoBillionsOfIdleBits)
{
    // At a sample a bit, the high parity bit of 0x80 runs on into an idle line of more than 2^32
    // bits, to the capture end: the character is read as any other, its parity item on its bit
    // (counted in 32 bits the run's bits wrapped and put it near the end).
    std::vector<bool> levels(20, true);
    const std::vector<bool> character = ProfibusUartLevels({0x80});
    levels.insert(levels.end(), character.begin(), character.end());
    CSignalBuilder signal(1);
    const LONGLONG idleFrom = AddLineBits(signal, 0, levels, 1, 0);
    ProfiRun run(signal.Build(idleFrom + (LONGLONG{1} << 32) + 3), false);
    run.plug.GetSettings().baudRate = 1000000;
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.Phl(), (Items{{kProfiStart, 0}, {kProfiData, 0x80}, {kProfiParity, 1}, {kProfiStop, 1}}));
    for (const ResultItem& item : run.plug.Decoder().phl) {
        if (item.type == kProfiParity) {
            EXPECT_EQ(item.start, 20 + 9);
        }
    }
}

TEST(ProfiDecode, AWrongEndDelimiterDropsTheTelegramUntilTheNextGap)
{
    Bytes bad = ProfibusTelegramBytes({0x10, 0x02, 0x01, 0x49, {}});
    bad.back() = 0x17;
    // The bad telegram and an SD1 sent right after it belong to one burst: both go; the SD4 after
    // the next gap is read.
    Bytes burst = bad;
    const Bytes good = ProfibusTelegramBytes({0x10, 0x03, 0x01, 0x49, {}});
    burst.insert(burst.end(), good.begin(), good.end());
    ProfiRun run(ProfiAsyncLine({burst, ProfibusTelegramBytes({0xDC, 0x05, 0x02, 0, {}})}), false);
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.Dll(), (Items{{9, 0xDC}, {12, 0x05}, {13, 0x02}}));
}

TEST(ProfiDecode, ATelegramLongerThanItsCharactersIsLeftOut)
{
    // A telegram whose length reaches past the characters sent (cut by the capture's end, or
    // with a length one data byte too long): it is left out and the one before kept; one that runs
    // on into the next telegram takes that one's delimiter as its end delimiter and is left out,
    // and the walk goes on at the next gap after its start, where the next telegram begins.
    const Bytes status = ProfibusTelegramBytes({0x10, 0x02, 0x01, 0x49, {}});
    const Bytes data = ProfibusTelegramBytes({0x68, 0x81, 0x82, 0x6D, {0x3E, 0x3C, 0x00, 0xFF}});
    const Bytes token = ProfibusTelegramBytes({0xDC, 0x05, 0x02, 0, {}});
    const Items statusFields = *profibus_model::Receive(status, false);
    const Items tokenFields = *profibus_model::Receive(token, false);
    Bytes tooLong = data;
    tooLong[1] = tooLong[2] = 8;
    const auto cut = [&](size_t characters) { return Bytes(data.begin(), data.begin() + characters); };
    Items statusThenToken = statusFields;
    statusThenToken.insert(statusThenToken.end(), tokenFields.begin(), tokenFields.end());
    Items statusThenTokens = statusThenToken;
    statusThenTokens.insert(statusThenTokens.end(), tokenFields.begin(), tokenFields.end());
    // A data telegram whose last data bytes read as an SD2 or an SD1: a capture that begins at
    // one reads a telegram that reaches on into the ones after it.
    const Bytes carrier = ProfibusTelegramBytes({0x68, 0x81, 0x82, 0x6D, {0x3E, 0x68, 0x10, 0x00}});
    const struct {
        const char* name;
        std::vector<Bytes> lines;
        Items expected;
    } cases[] = {
        {"the delimiter alone", {status, cut(1)}, statusFields},
        {"up to the length", {status, cut(2)}, statusFields},
        {"up to the addresses", {status, cut(5)}, statusFields},
        {"inside the data", {status, cut(9)}, statusFields},
        {"all but the end delimiter", {status, cut(data.size() - 1)}, statusFields},
        {"a length too long, at the end", {status, tooLong}, statusFields},
        {"a length too long, then a token", {status, tooLong, token}, statusThenToken},
        {"a length too long, then two tokens", {status, tooLong, token, token}, statusThenTokens},
        {"a capture from an SD2 in a telegram's data",
         {Bytes(carrier.end() - 5, carrier.end()), status, token},
         statusThenToken},
        {"a capture from an SD1 in a telegram's data",
         {Bytes(carrier.end() - 4, carrier.end()), status, token},
         statusThenToken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProfiRun run(ProfiAsyncLine(c.lines), false);
        ASSERT_TRUE(run.Analyze());
        EXPECT_EQ(run.Dll(), c.expected);
    }
}

TEST(ProfiDecode, BurstsOfThousandsOfCharactersReadAsTheModelReadsThem)
{
    // The data link is walked a few thousand characters at a time while the characters are read:
    // long telegrams run on past where a walk stops, and so does the skip after a wrong end
    // delimiter through a burst longer than a walk's share. A lead of short acknowledgements moves
    // the telegrams against where the walks stop. The long telegrams' data are short
    // acknowledgements too: a walk that lost its place inside one would read them as telegrams.
    const ProfibusTelegram longest{0x68, 0x81, 0x82, 0x6D, Bytes(246, 0xE5)};  // 255 characters
    struct Burst {
        int telegrams;
        bool wrongFirstEnd;
    };
    for (int lead : {0, 60, 120, 180}) {
        SCOPED_TRACE(lead);
        std::vector<Bytes> lines{Bytes(static_cast<size_t>(lead), 0xE5)};
        Items expected(static_cast<size_t>(lead), {kProfiFieldSd, 0xE5});
        for (const Burst& b : {Burst{5, false}, Burst{36, true}, Burst{21, false}, Burst{2, false}}) {
            Bytes burst;
            for (int t = 0; t < b.telegrams; ++t) {
                ProfibusTelegram telegram = t % 2 == 0 ? longest : SomeTelegrams()[static_cast<size_t>(t) % 6];
                telegram.sa = t;
                Bytes bytes = ProfibusTelegramBytes(telegram);
                if (b.wrongFirstEnd && t == 0) bytes.back() = 0x17;
                if (!b.wrongFirstEnd) {
                    const auto fields = profibus_model::Receive(bytes, false);
                    ASSERT_TRUE(fields.has_value());
                    expected.insert(expected.end(), fields->begin(), fields->end());
                }
                burst.insert(burst.end(), bytes.begin(), bytes.end());
            }
            lines.push_back(burst);
        }
        ProfiRun run(ProfiAsyncLine(lines), false);
        ASSERT_TRUE(run.Analyze());
        EXPECT_EQ(run.Dll(), expected);
        // Thousands of fields, put in groups that fall on every place of the row's blocks: each
        // starts where the item before it ends and ends with its character's stop bit.
        std::set<LONGLONG> stopEnds;
        for (const ResultItem& item : run.plug.Decoder().phl)
            if (item.type == kProfiStop) stopEnds.insert(item.end);
        LONGLONG lastEnd = 0;
        for (const ResultItem& item : run.plug.Decoder().dll) {
            ASSERT_EQ(item.start, lastEnd);
            if (item.type != kIdleItemType) {
                ASSERT_EQ(stopEnds.count(item.end), 1u) << item.start;
            }
            lastEnd = item.end;
        }
    }
}

// Manchester cells written out: '1' high then low, '0' low then high, '+' and '-' the non-data
// cells high and low; blanks are left out. The line idles low after them.
LONGLONG AddCells(CSignalBuilder& signal, const std::string& cells, LONGLONG start)
{
    LONGLONG at = start;
    for (char cell : cells) {
        if (cell == ' ') continue;
        signal.Set(0, at, cell == '1' || cell == '+');
        signal.Set(0, at + kProfiSyncBit / 2, cell == '0' || cell == '+');
        at += kProfiSyncBit;
    }
    signal.Set(0, at, false);
    return at;
}

std::string Octets(const Bytes& bytes)
{
    std::string cells;
    for (unsigned char b : bytes)
        for (int i = 7; i >= 0; --i)
            cells += ((b >> i) & 1) != 0 ? '1' : '0';
    return cells + " ";
}

TEST(ProfiDecode, SynchronousFramesThatAreNotWhole)
{
    const std::string sd = " 1+-10-+0 ", ed = " 1+-+-101";
    const std::string acknowledgement = "10101010" + sd + Octets(ProfibusSyncFrameBytes({0xE5, 0, 0, 0, {}})) + ed;
    const Bytes sd1 = ProfibusSyncFrameBytes({0x10, 0x02, 0x01, 0x49, {}});
    std::string cut = Octets(sd1);
    cut[12] = '+';  // a non-data cell inside the second octet
    Bytes longer = ProfibusSyncFrameBytes({0x68, 0x02, 0x01, 0x49, {}});
    longer[1] = longer[2] = 20;                                           // a length far beyond the frame
    for (const std::string& broken : {"1010101" + sd + Octets(sd1) + ed,  // a preamble of seven cells
                                      "10101010" + sd + cut + ed, "10101010" + sd + Octets(longer) + ed}) {
        CSignalBuilder signal(1);
        signal.Set(0, 0, false);
        LONGLONG at = AddCells(signal, broken, 20 * kProfiSyncBit);
        at = AddCells(signal, acknowledgement, at + 20 * kProfiSyncBit);
        ProfiRun run(signal.Build(at + 20 * kProfiSyncBit), true);
        ASSERT_TRUE(run.Analyze()) << broken;
        // Only the acknowledgement that follows: SD and its two check octets.
        EXPECT_EQ(run.Dll().size(), 3u) << broken;
        EXPECT_EQ(run.Dll().front(), (std::pair<int, int>{9, 0xE5})) << broken;
    }
}

// {type, start, end} of every item, idle fillers included.
std::vector<std::tuple<int, LONGLONG, LONGLONG>> Spans(const ResultTimeline& timeline)
{
    std::vector<std::tuple<int, LONGLONG, LONGLONG>> spans;
    for (const ResultItem& item : timeline)
        spans.emplace_back(item.type, item.start, item.end);
    return spans;
}

TEST(ProfiDecode, AnAsynchronousTelegramRightAfterTheOneBefore)
{
    // An SD1's start bit begins 0, 1 or 2 samples after the stop bit of an SD4 ends (its last
    // character, SA 0x03, has parity bit 0: the stop bit is a high run of its own). The data-link
    // row puts a gap item between the telegrams only when they are more than one sample apart;
    // the physical layer fills every hole.
    const Bytes first = ProfibusTelegramBytes({0xDC, 0x05, 0x03, 0, {}});
    const Bytes second = ProfibusTelegramBytes({0x10, 0x02, 0x01, 0x49, {}});
    const LONGLONG firstEnd = 20 * kProfiBit + 3 * 11 * kProfiBit;
    for (LONGLONG apart : {0, 1, 2}) {
        CSignalBuilder signal(1);
        std::vector<bool> head(20, true);
        const std::vector<bool> firstLevels = ProfibusUartLevels(first);
        head.insert(head.end(), firstLevels.begin(), firstLevels.end());
        ASSERT_EQ(AddLineBits(signal, 0, head, kProfiBit, 0), firstEnd);
        std::vector<bool> tail = ProfibusUartLevels(second);
        tail.insert(tail.end(), 20, true);
        const LONGLONG secondStart = firstEnd + apart;
        ProfiRun run(signal.Build(AddLineBits(signal, 0, tail, kProfiBit, secondStart)), false);
        ASSERT_TRUE(run.Analyze()) << apart;
        EXPECT_EQ(run.Dll(), (Items{{9, 0xDC},
                                    {12, 0x05},
                                    {13, 0x03},
                                    {9, 0x10},
                                    {12, 0x02},
                                    {13, 0x01},
                                    {14, 0x49},
                                    {16, 0x4C},
                                    {17, 0x16}}))
            << apart;
        const auto dll = Spans(run.plug.Decoder().dll);
        ASSERT_GE(dll.size(), 6u) << apart;
        EXPECT_EQ(dll[3], std::make_tuple(kProfiFieldSa, firstEnd - 11 * kProfiBit, firstEnd)) << apart;
        if (apart > 1) {
            EXPECT_EQ(dll[4], std::make_tuple(kIdleItemType, firstEnd, secondStart)) << apart;
        }
        EXPECT_EQ(dll[apart > 1 ? 5 : 4], std::make_tuple(kProfiFieldSd, secondStart, secondStart + 11 * kProfiBit))
            << apart;
        // The physical layer: SA's STOP, a filler over the hole when there is one, the SD1's START.
        const auto phl = Spans(run.plug.Decoder().phl);
        const size_t stop = run.plug.Decoder().phl.FindAt(firstEnd - 1);
        EXPECT_EQ(phl[stop], std::make_tuple(kProfiStop, firstEnd - kProfiBit, firstEnd)) << apart;
        if (apart > 0) {
            EXPECT_EQ(phl[stop + 1], std::make_tuple(kIdleItemType, firstEnd, secondStart)) << apart;
        }
        EXPECT_EQ(phl[apart > 0 ? stop + 2 : stop + 1],
                  std::make_tuple(kProfiStart, secondStart, secondStart + kProfiBit))
            << apart;
    }
}

TEST(ProfiDecode, ASynchronousFrameRightAfterTheOneBefore)
{
    // The second frame's preamble begins where the first frame's end delimiter ends, or one
    // sample later: both telegrams are read; the physical layer fills the hole.
    const Bytes first = ProfibusSyncFrameBytes({0x10, 0x02, 0x01, 0x49, {}});
    const Bytes second = ProfibusSyncFrameBytes({0xE5, 0, 0, 0, {}});
    for (LONGLONG apart : {0, 1}) {
        CSignalBuilder signal(1);
        signal.Set(0, 0, false);
        const LONGLONG firstEnd = AddProfibusSyncFrame(signal, 0, first, kProfiSyncBit, 20 * kProfiSyncBit);
        const LONGLONG end = AddProfibusSyncFrame(signal, 0, second, kProfiSyncBit, firstEnd + apart);
        ProfiRun run(signal.Build(end + 20 * kProfiSyncBit), true);
        ASSERT_TRUE(run.Analyze()) << apart;
        const Items dll = run.Dll();
        ASSERT_EQ(dll.size(), 9u) << apart;  // SD1: SD, DA, SA, FC, FCS, FCS; SC: SD, FCS, FCS
        EXPECT_EQ(dll[0], (std::pair<int, int>{kProfiFieldSd, 0x10})) << apart;
        EXPECT_EQ(dll[6], (std::pair<int, int>{kProfiFieldSd, 0xE5})) << apart;
        const auto phl = Spans(run.plug.Decoder().phl);
        const auto ed =
            std::find_if(phl.begin(), phl.end(), [](const auto& item) { return std::get<0>(item) == kProfiEd; });
        ASSERT_NE(ed, phl.end()) << apart;
        EXPECT_EQ(std::get<2>(*ed), firstEnd) << apart;
        const auto syn = apart > 0 ? ed + 2 : ed + 1;
        if (apart > 0) {
            EXPECT_EQ(ed[1], std::make_tuple(kIdleItemType, firstEnd, firstEnd + apart)) << apart;
        }
        EXPECT_EQ(*syn, std::make_tuple(kProfiSyn, firstEnd + apart, firstEnd + apart + 8 * kProfiSyncBit)) << apart;
    }
}

TEST(ProfiDecode, AnEmptyCaptureGivesOneGapInEachRow)
{
    CSignalBuilder signal(1);
    for (bool synchronous : {false, true}) {
        ProfiRun run(signal.Build(0), synchronous);
        EXPECT_FALSE(run.Analyze());
        EXPECT_EQ(run.plug.Decoder().phl.Size(), 1u);
        EXPECT_EQ(run.plug.Decoder().dll.Size(), 1u);
    }
}

TEST(ProfiDecode, EvenParity)
{
    for (const auto& [data, parity, ok] :
         {std::tuple{0x00, 0, true}, {0x00, 1, false}, {0x01, 1, true}, {0xFF, 0, true}, {0x7F, 0, false}})
        EXPECT_EQ(ProfiParityOk(data, parity), ok) << data << " " << parity;
}

}  // namespace
