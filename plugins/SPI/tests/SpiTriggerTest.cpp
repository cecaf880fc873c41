// The SPI trigger forms: the command text and the record chain.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SpiFixture.h"
#include "SpiTrigger.h"

namespace {

// Readers loaded with one-channel buses on the given channels (clock, CS, MOSI, MISO).
struct Readers {
    // A negative channel leaves that bus's mask empty, so a test can do without a line by passing
    // -1. The buses are pushed in the order clock, CS, MOSI, MISO, and the loop below gives reader
    // i the bus at index i, so both lists have to keep the same order.
    Readers(int clockChannel, int selectChannel, int mosiChannel, int misoChannel)
    {
        for (int c : {clockChannel, selectChannel, mosiChannel, misoChannel}) {
            ChannelMask m;
            if (c >= 0) m.set(static_cast<size_t>(c));
            buses.push_back({m, "bus"});
        }
        // `info` holds the address of the member `buses`, and the readers resolve their index
        // through it, so the buses have to be in place before the context is made.
        info.Buses = &buses;
        const DecodeContext context = DecodeContext::From(&info, nullptr);
        CBusReader* readers[] = {&clock, &select, &mosi, &miso};
        for (int i = 0; i < 4; ++i) {
            readers[i]->busIndex = i;
            readers[i]->LoadBus(context);
        }
    }
    PlugBusArray buses;
    PlugCaptureInfo info;
    CBusReader clock, select, mosi, miso;
};

// Each row is compared with the whole command text. Channels appear as masks: clock channel 1
// gives CLK(2), CS channel 0 gives CS(1), and the data line is MISO on channel 4 (16) for signal 0
// or MOSI on channel 3 (8) for signal 1. Modes 0 and 3 both print MOD(0), modes 1 and 2 both
// MOD(1).
TEST(SpiTrigger, CommandFields)
{
    // The value 0x01 of an 8-bit frame prints as 128 with LSB first, because bit 0 moves to bit 7.
    // A value of -1 is widened with its sign to 64 bits and then printed unsigned, hence
    // 18446744073709551615.
    struct Case {
        const char* name;
        int order, length, value, frameOn, frame, mode, signal;
        int clockChannel;
        const char* text;
        int frameAfter;
    } cases[] = {
        {"LSB first reverses the word", kSpiLsbFirst, 8, 0x01, 0, 0, 0, 0, 1,
         "//PLUG/SPI/CLK(2);DATA(16);CS(1);LEN(8);MOD(0);TDATA(128);TFRAME(0);\r\n", 0},
        {"MSB first as it is", kSpiMsbFirst, 8, 0x01, 0, 0, 0, 1, 1,
         "//PLUG/SPI/CLK(2);DATA(8);CS(1);LEN(8);MOD(0);TDATA(1);TFRAME(0);\r\n", 0},
        {"bit 31 set sign-extends", kSpiMsbFirst, 32, -1, 0, 0, 3, 0, 1,
         "//PLUG/SPI/CLK(2);DATA(16);CS(1);LEN(32);MOD(0);TDATA(18446744073709551615);TFRAME(0);\r\n", 0},
        {"frame trigger on: the stored word", kSpiMsbFirst, 8, 0, 1, 2, 0, 0, 1,
         "//PLUG/SPI/CLK(2);DATA(16);CS(1);LEN(8);MOD(0);TDATA(0);TFRAME(2);\r\n", 2},
        {"frame trigger off: the first word, the stored one kept", kSpiMsbFirst, 8, 0, 0, 2, 0, 0, 1,
         "//PLUG/SPI/CLK(2);DATA(16);CS(1);LEN(8);MOD(0);TDATA(0);TFRAME(0);\r\n", 2},
        {"frame above 255 is clamped", kSpiMsbFirst, 8, 0, 1, 300, 1, 0, 1,
         "//PLUG/SPI/CLK(2);DATA(16);CS(1);LEN(8);MOD(1);TDATA(0);TFRAME(255);\r\n", 255},
        {"negative frame is clamped", kSpiMsbFirst, 8, 0, 1, -3, 2, 0, 1,
         "//PLUG/SPI/CLK(2);DATA(16);CS(1);LEN(8);MOD(1);TDATA(0);TFRAME(0);\r\n", 0},
        {"channel 31 clock prints signed", kSpiMsbFirst, 8, 0, 0, 0, 0, 0, 31,
         "//PLUG/SPI/CLK(-2147483648);DATA(16);CS(1);LEN(8);MOD(0);TDATA(0);TFRAME(0);\r\n", 0},
    };
    // The settings are checked after the call as well, since building the command writes the
    // clamped frame number back: 300 becomes 255 and -3 becomes 0. With the frame trigger off the
    // text says TFRAME(0) while the stored 2 stays.
    for (const Case& c : cases) {
        Readers r(c.clockChannel, 0, 3, 4);
        CSpiSettings s;
        s.bitOrder = c.order, s.frameLength = c.length, s.triggerValue = c.value, s.frameNumber = c.frame;
        s.frameTriggerOn = c.frameOn, s.mode = c.mode, s.triggerSignal = c.signal;
        CString text;
        ASSERT_TRUE(BuildSpiCommand(s, r.clock, r.select, r.mosi, r.miso, &text)) << c.name;
        EXPECT_STREQ(text, c.text) << c.name;
        EXPECT_EQ(s.frameNumber, c.frameAfter) << c.name;
    }
}

TEST(SpiTrigger, ChannelsAbove31AreRefusedNotCut)
{
    // Channel 40 has no bit in a 32-bit mask. The text starts as "old" to show that a refusal
    // empties it, and the record builder answers the same readers with a count of 0.
    Readers r(40, 0, 3, 4);
    CSpiSettings s;
    CString text = "old";
    EXPECT_FALSE(BuildSpiCommand(s, r.clock, r.select, r.mosi, r.miso, &text));
    EXPECT_TRUE(text.IsEmpty());
    std::vector<BYTE> table(256 * kTriggerStepBytes, 0);
    EXPECT_EQ(BuildSpiTriggerRecords(s, r.clock, r.select, r.mosi, r.miso, table.data()), 0);
}

// Reads a 32-bit field at a byte offset inside one step. Copying the bytes avoids any demand on
// the alignment of the table.
DWORD Word(const std::vector<BYTE>& table, int step, int offset)
{
    DWORD w;
    std::memcpy(&w, table.data() + step * kTriggerStepBytes + offset, 4);
    return w;
}
BYTE Byte(const std::vector<BYTE>& table, int step, int offset)
{
    return table[static_cast<size_t>(step * kTriggerStepBytes + offset)];
}

// A frame of n bits takes 3 * (n + 1) records: 27 for 8 bits and 15 for 4. The same table is
// reused for each build without being cleared, so the checks further down see the chain of the
// latest build.
TEST(SpiTrigger, RecordChain)
{
    Readers r(1, 0, 3, 4);  // CS mask 1, CLK 2, MOSI 8, MISO 16
    std::vector<BYTE> table(256 * kTriggerStepBytes, 0);
    CSpiSettings s;  // frame length 8: 27 records
    EXPECT_EQ(BuildSpiTriggerRecords(s, r.clock, r.select, r.mosi, r.miso, table.data()), 27);

    // MSB first, 4 bits, value 10 (1010): data steps expect 1, 0, 1, 0 on MOSI; LSB first 0, 1, 0, 1.
    for (auto [order, expected] : {std::pair{kSpiMsbFirst, "1010"}, std::pair{kSpiLsbFirst, "0101"}}) {
        s.bitOrder = order, s.frameLength = 4, s.triggerValue = 10, s.triggerSignal = kSpiTriggerMosi;
        s.mode = kSpiMode0;
        ASSERT_EQ(BuildSpiTriggerRecords(s, r.clock, r.select, r.mosi, r.miso, table.data()), 15);
        // The data step of bit k is record 3 * k + 4, so 4, 7, 10 and 13 here. Its mask holds the
        // CS bit next to MOSI while the expected CS level stays 0, so a bit matches only while
        // chip select is still low.
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(Word(table, 3 * k + 4, 0), 1u | 8u);
            EXPECT_EQ(Word(table, 3 * k + 4, 32), expected[k] == '1' ? 8u : 0u) << order << " bit " << k;
            EXPECT_EQ(Byte(table, 3 * k + 4, 104), 0) << "a mismatch starts over";
        }
    }
    // The chain's frame: CS high then low, the clock levels of mode 0, the final step.
    struct Step {
        // These rows describe the LSB first chain left by the second pass of the loop above:
        // record 13 expects level 8 because the last bit of "0101" is 1. An `otherwise` equal to
        // the record's own index waits there, and 0 goes back to the start.
        int index;
        DWORD mask, levels;
        BYTE kind, next, otherwise, flags103, flags105;
    } steps[] = {
        {0, 1, 1, 2, 1, 0, 0, 0},          {1, 1, 0, 0x82, 2, 1, 0, 0}, {2, 2, 0, 2, 3, 2, 0, 0},
        {3, 2, 2, 2, 4, 3, 0, 0},          {5, 2, 0, 0x82, 6, 5, 0, 0}, {13, 9, 8, 2, 14, 0, 0x10, 0},
        {14, 0, 0, 1, 14, 14, 0x10, 0x10},
    };
    for (const Step& st : steps) {
        EXPECT_EQ(Word(table, st.index, 0), st.mask) << st.index;
        EXPECT_EQ(Word(table, st.index, 32), st.levels) << st.index;
        EXPECT_EQ(Byte(table, st.index, 100), st.kind) << st.index;
        EXPECT_EQ(Byte(table, st.index, 102), st.next) << st.index;
        EXPECT_EQ(Byte(table, st.index, 104), st.otherwise) << st.index;
        EXPECT_EQ(Byte(table, st.index, 103), st.flags103) << st.index;
        EXPECT_EQ(Byte(table, st.index, 105), st.flags105) << st.index;
    }
    // 86 * 3 = 258 records exceed the 256 of the table, whereas 84 bits would need 255.
    s.frameLength = 85;  // (85 + 1) * 3 records would not fit the table
    EXPECT_EQ(BuildSpiTriggerRecords(s, r.clock, r.select, r.mosi, r.miso, table.data()), 0);
}

// The records find the first word after chip select falls: a later word, chosen with the frame
// trigger ticked, is refused with the reason; the same word number stored with the frame trigger
// off builds the first word's chain, as the page says.
TEST(SpiTrigger, RecordsTakeTheFrameWordOnlyWhenTheFrameTriggerIsTicked)
{
    Readers r(1, 0, 3, 4);
    std::vector<BYTE> table(256 * kTriggerStepBytes, 0);
    // Only the last row asks for a later word with the trigger ticked. Ticked with word 0 still
    // means the first word, so that row builds the usual 27 records for 8 bits.
    const struct {
        int frameOn, frame, records;
    } cases[] = {{0, 0, 27}, {0, 2, 27}, {1, 0, 27}, {1, 2, 0}};
    for (const auto& c : cases) {
        CSpiSettings s;
        s.frameTriggerOn = c.frameOn, s.frameNumber = c.frame;
        CString why;
        EXPECT_EQ(BuildSpiTriggerRecords(s, r.clock, r.select, r.mosi, r.miso, table.data(), &why), c.records)
            << c.frameOn << " " << c.frame;
        EXPECT_STREQ(why, c.records > 0 ? ""
                                        : "The SPI trigger steps compare the first word after chip select only; they "
                                          "cannot trigger on the word the frame trigger chooses.");
    }
}

TEST(SpiTrigger, NoChipSelectReaderLeavesTheChipSelectStepsEmpty)
{
    // With the empty CS mask the CS bit also drops out of the data steps: record 4 compares 16
    // alone, where a CS on channel 0 would make it 17.
    Readers r(1, -1, 3, 4);
    std::vector<BYTE> table(256 * kTriggerStepBytes, 0);
    CSpiSettings s;
    s.frameLength = 4, s.triggerValue = 15, s.triggerSignal = kSpiTriggerMiso, s.bitOrder = kSpiMsbFirst;
    ASSERT_EQ(BuildSpiTriggerRecords(s, r.clock, r.select, r.mosi, r.miso, table.data()), 15);
    EXPECT_EQ(Word(table, 0, 0), 0u);
    EXPECT_EQ(Word(table, 1, 32), 0u);
    EXPECT_EQ(Word(table, 4, 0), 16u);  // only the data line
    EXPECT_EQ(Word(table, 4, 32), 16u);
}

TEST(SpiTrigger, TriggerTextIsANumberOfTheFrame)
{
    // The limit is the frame's width: 255 fits 8 bits and 256 does not. A stray character refuses
    // the whole text, so "12a" does not count as 12. An empty text is the value 0, while a bare
    // "0x" asks to keep the value. In 32 bits 4294967295 comes back as the signed -1.
    struct Case {
        const char* text;
        int length;
        TriggerTextResult result;
        int value;
    } cases[] = {
        {"0x1F", 8, TriggerTextResult::kValue, 31},  {"31", 8, TriggerTextResult::kValue, 31},
        {"0x1g", 8, TriggerTextResult::kRefused, 0}, {"12a", 8, TriggerTextResult::kRefused, 0},
        {"255", 8, TriggerTextResult::kValue, 255},  {"256", 8, TriggerTextResult::kRefused, 0},
        {"511", 8, TriggerTextResult::kRefused, 0},  {"", 8, TriggerTextResult::kValue, 0},
        {"0x", 8, TriggerTextResult::kKeep, 0},      {"4294967295", 32, TriggerTextResult::kValue, -1},
    };
    for (const Case& c : cases) {
        int value = 0;
        EXPECT_EQ(ParseTriggerText(c.text, c.length, &value), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    // Bit 0 of an 8-bit word moves to bit 7. A width above 32 yields 0.
    EXPECT_EQ(ReverseBits(0x01, 8), 0x80u);
    EXPECT_EQ(ReverseBits(0x01, 33), 0u);
}

}  // namespace
