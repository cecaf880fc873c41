// Serial-word and data-queue trigger texts into parameter blocks and pattern words.
#include <gtest/gtest.h>

#include <string>

#include "TriggerText.h"

namespace {

using namespace gen2;

// Copies a run of words into a vector, so one comparison checks a whole stretch of the block and a
// mismatch prints both sides in full.
std::vector<uint32_t> Words(const TriggerBuffer& b, size_t first, size_t count)
{
    std::vector<uint32_t> w;
    for (size_t i = 0; i < count; ++i)
        w.push_back(b.Word(first + i));
    return w;
}

TEST(Gen2TriggerText, Classification)
{
    // The kind hangs on the opening characters alone: "//PLUG/SPI" is exactly ten, so the nine of
    // "//PLUG/SP" two lines down fall through to Program, as an empty text does.
    EXPECT_EQ(ClassifyTriggerText("//PLUG/SPI/CLK(1);"), TriggerKind::SerialWord);
    EXPECT_EQ(ClassifyTriggerText("//PLUG/SPIX"), TriggerKind::SerialWord);  // ten characters compared
    EXPECT_EQ(ClassifyTriggerText("//PLUG/SP"), TriggerKind::Program);
    EXPECT_EQ(ClassifyTriggerText("//QUEUE/MASK(1);DATA(1 )\n"), TriggerKind::DataQueue);
    EXPECT_EQ(ClassifyTriggerText("//PLUG/DigRF/CLK(1);"), TriggerKind::Program);
    EXPECT_EQ(ClassifyTriggerText(""), TriggerKind::Program);
}

TEST(Gen2TriggerText, SerialWord)
{
    TriggerBuffer b;
    DecodeSerialWord("//PLUG/SPI/CLK(1);DATA(2);CS(4);LEN(8);MOD(0);TDATA(165);TFRAME(0);\r\n", b);
    // Words 0 to 2 hold DATA, CLK and CS, not the order of the text. Word 3 has LEN low bits set
    // (8 gives 0xFF), and word 4 carries LEN from bit 16 up: 8 * 65536 = 0x00080000.
    EXPECT_EQ(Words(b, 0, 5), (std::vector<uint32_t>{2, 1, 4, 0xFF, 0x00080000}));
    // One pattern word per bit, highest bit first, 2 for a one and 0 for a zero: 165 is 10100101.
    // The count is in bytes, so eight words give 32.
    EXPECT_EQ(Words(b, 5, 8), (std::vector<uint32_t>{2, 0, 2, 0, 0, 2, 0, 2}));
    EXPECT_EQ(b.count, 32u);
    EXPECT_EQ(b.LoadedCopy().size(), 32u);

    DecodeSerialWord("//PLUG/SPI/CLK(1);DATA(2);CS(4);LEN(16);MOD(0);TDATA(1);TFRAME(3);\r\n", b);
    EXPECT_EQ(b.Word(3), 0x0000FFFFu);
    // TFRAME sits from bit 24 up, above the length: 3 gives 0x03000000 and 16 gives 0x00100000.
    EXPECT_EQ(b.Word(4), 0x03100000u);

    // The SSI form stops after TDATA: TFRAME reads 0. A negative TDATA is taken as its bits.
    DecodeSerialWord("//PLUG/SPI/CLK(1);DATA(2);CS(4);LEN(4);MOD(1);TDATA(-1);\r\n", b);
    EXPECT_EQ(b.Word(4), 0x00040000u);
    EXPECT_EQ(Words(b, 5, 4), (std::vector<uint32_t>{2, 2, 2, 2}));

    // The prefix matches but no field follows. The buffer still holds the previous decode here, so
    // the zeros show that old words do not survive.
    DecodeSerialWord("//PLUG/SPIgarbage", b);
    EXPECT_EQ(b.count, 0u);
    EXPECT_EQ(Words(b, 0, 5), (std::vector<uint32_t>(5, 0)));
}

TEST(Gen2TriggerText, LengthsFromDocumentsAreBounded)
{
    TriggerBuffer b;
    DecodeSerialWord("//PLUG/SPI/CLK(1);DATA(2);CS(4);LEN(1000000);MOD(0);TDATA(5);TFRAME(0);", b);
    EXPECT_EQ(b.count, 4 * kMaxPatternWords);
    EXPECT_EQ(b.Word(5 + kMaxPatternWords - 1), 2u);  // bit 0 of TDATA is the last word
    DecodeSerialWord("//PLUG/SPI/CLK(1);DATA(2);CS(4);LEN(-7);MOD(0);TDATA(5);TFRAME(0);", b);
    EXPECT_EQ(b.count, 0u);
    DecodeSerialWord("//PLUG/SPI/CLK(1);DATA(2);CS(4);LEN(40);MOD(0);TDATA(1);TFRAME(0);", b);
    EXPECT_EQ(b.Word(3), 0xFFFFFFFFu);
    // Forty ones are spread over two words: 32 fill word 3 and the other eight make the low byte
    // of word 4, beneath the length.
    EXPECT_EQ(b.Word(4), 0xFFu + 40 * 65536u);

    std::string queue = "//QUEUE/MASK(1);DATA(";
    // Each value equals its position, so the last kept word tells that the surplus is dropped from
    // the end of the list.
    for (int i = 0; i < 5000; ++i)
        queue += std::to_string(i) + " ";
    queue += ")\n";
    DecodeDataQueue(queue, b);
    EXPECT_EQ(b.count, 4 * kMaxPatternWords);
    EXPECT_EQ(b.Word(5 + kMaxPatternWords - 1), uint32_t(kMaxPatternWords - 1));
}

TEST(Gen2TriggerText, DataQueue)
{
    TriggerBuffer b;
    DecodeDataQueue("//QUEUE/MASK(255);DATA(1 2 3 )\n", b);
    // Word 3 has one bit set per value (three give 7), word 4 the number of values from bit 16 up,
    // and the values themselves start at word 5.
    EXPECT_EQ(Words(b, 0, 8), (std::vector<uint32_t>{255, 0, 0, 7, 0x00030000, 1, 2, 3}));
    EXPECT_EQ(b.count, 12u);

    std::string text = "//QUEUE/MASK(4294967295);DATA(";
    for (int i = 0; i < 32; ++i)
        text += "4294967296 ";  // reduced to the low 32 bits: 0
    text += ")\n//anything after the line";
    DecodeDataQueue(text, b);
    EXPECT_EQ(b.Word(0), 0xFFFFFFFFu);
    // Thirty-two values are the edge case at which the bits of word 3 are all set.
    EXPECT_EQ(b.Word(3), 0xFFFFFFFFu);
    EXPECT_EQ(b.Word(4), 0x00200000u);
    EXPECT_EQ(b.Word(5), 0u);
    EXPECT_EQ(b.count, 128u);
}

}  // namespace
