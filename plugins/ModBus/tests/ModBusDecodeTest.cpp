// The Modbus decoder on generated lines: characters, RTU and ASCII frames, silences, parity and
// glitches.
#include <gtest/gtest.h>

#include "ModBusFixture.h"

namespace {

using Frames = std::vector<std::vector<unsigned char>>;
const std::vector<unsigned char> kReadRegisters{0x11, 0x03, 0x00, 0x6B, 0x00, 0x03};

TEST(ModBusDecode, RtuFrameFieldsAndCrcAsReceived)
{
    ModBusRun run(Frames{kReadRegisters}, {});
    ASSERT_TRUE(run.Analyze());
    // Eight characters: BEGIN, the byte, END each (no parity item).
    const std::vector<std::string> chars = run.Characters();
    ASSERT_EQ(chars.size(), 24u);
    EXPECT_EQ(chars[0], "1:0");
    EXPECT_EQ(chars[1], "2:17");
    EXPECT_EQ(chars[2], "4:1");
    EXPECT_EQ(chars[22], "2:135");  // 0x87, the CRC's high byte sent last
    EXPECT_EQ(run.Frames(), (std::vector<std::string>{"5:0", "1:17", "2:3", "3:0", "4:30343"}));  // CRC 0x7687
    // Each field spans its characters: 10 bits a character, the frame from the first start bit.
    const ResultTimeline& f = run.FrameItems();
    const LONGLONG first = f[0].start;
    const LONGLONG character = 10 * kModBusBit;
    EXPECT_EQ(first, 40 * kModBusBit);             // the frame from the first start bit
    EXPECT_EQ(f[1].end, first + character);        // address: character 1
    EXPECT_EQ(f[3].start, first + 2 * character);  // PDU data from character 3
    EXPECT_EQ(f[3].end, first + 6 * character);    // to the third from last
    EXPECT_EQ(f[4].start, first + 6 * character);  // CRC: the last two
    EXPECT_EQ(f[4].end, f[0].end);
}

TEST(ModBusDecode, AsciiFrameOfSeventeenCharacters)
{
    ModBusRun run(Frames{kReadRegisters}, {true});
    ASSERT_TRUE(run.Analyze());
    // ':' "1103006B0003" "7E" CR LF.
    EXPECT_EQ(run.Frames(), (std::vector<std::string>{"5:0", "6:0", "1:17", "2:3", "3:0", "8:126", "7:0"}));
    const ResultTimeline& f = run.FrameItems();
    const LONGLONG character = 9 * kModBusBit;          // start, 7 data bits, stop
    EXPECT_EQ(f[4].start - f[0].start, 5 * character);  // PDU data over the eight characters 006B0003
    EXPECT_EQ(f[4].end - f[4].start, 8 * character);
    EXPECT_EQ(f[6].start - f[0].start, 15 * character);  // the end over CR LF
    EXPECT_EQ(f[6].end, f[0].end);
}

TEST(ModBusDecode, ASilenceOfOneCharacterEndsTheFrame)
{
    for (const auto& [gap, frames] : {std::pair{11, 2}, {10, 1}}) {
        ModBusRun run(Frames{kReadRegisters, kReadRegisters}, {false, 0, gap});
        ASSERT_TRUE(run.Analyze());
        int found = 0;
        for (const ResultItem& item : run.FrameItems())
            found += item.type == kModBusFrame ? 1 : 0;
        EXPECT_EQ(found, frames) << gap << " idle bits";
    }
}

TEST(ModBusDecode, ParityResultsAndShortFrames)
{
    // Even parity sent: decoded as even every parity item is right, as odd every one is wrong.
    for (const auto& [mode, result] : {std::pair{kModBusParityEven, 1}, {kModBusParityOdd, 0}}) {
        ModBusRun run(Frames{{0x01, 0x02, 0x07}}, {false, kModBusParityEven});
        run.plug.GetSettings().parity = mode;
        ASSERT_TRUE(run.Analyze());
        int parityItems = 0;
        for (const ResultItem& item : run.plug.Decoder().lines[0].characters) {
            if (item.type != kModBusParity) continue;
            ++parityItems;
            EXPECT_EQ(item.value, result) << mode;
        }
        EXPECT_EQ(parityItems, 5);
        EXPECT_EQ(run.Frames().size(), 5u);  // address, function, PDU, CRC and the frame
    }
    // Four characters make no RTU frame; their characters stay.
    ModBusRun shortFrame(Frames{{0x01, 0x02}}, {});
    ASSERT_TRUE(shortFrame.Analyze());
    EXPECT_TRUE(shortFrame.Frames().empty());
    EXPECT_EQ(shortFrame.Characters().size(), 12u);
}

TEST(ModBusDecode, GlitchesAndBrokenCharacters)
{
    // A 3-sample spike on the idle line and a bounce at the first start bit's edge change nothing.
    const std::vector<bool> levels = ModbusLineLevels(Frames{kReadRegisters}, {});
    CSignalBuilder signal(1);
    signal.Set(0, 0, true);
    AddEdges(signal, 0, {100, 103});
    const LONGLONG firstStart = 40 * kModBusBit;
    AddEdges(signal, 0, {firstStart, firstStart + 2, firstStart + 4});
    const LONGLONG end = AddLineBits(signal, 0, std::vector<bool>(levels.begin() + 41, levels.end()), kModBusBit,
                                     firstStart + kModBusBit);
    ModBusRun glitched(signal.Build(end));
    ASSERT_TRUE(glitched.Analyze());
    ModBusRun clean(Frames{kReadRegisters}, {});
    ASSERT_TRUE(clean.Analyze());
    EXPECT_EQ(glitched.Characters(), clean.Characters());
    EXPECT_EQ(glitched.Frames(), clean.Frames());

    // A low stop bit (0x00 and a low line for ten bits) and a break of a whole character give no
    // character.
    std::vector<bool> broken(20, true);
    broken.insert(broken.end(), 10, false);
    broken.insert(broken.end(), 10, true);
    broken.insert(broken.end(), 11, false);
    broken.insert(broken.end(), 10, true);
    ModBusRun run(broken);
    ASSERT_TRUE(run.Analyze());
    EXPECT_TRUE(run.Characters().empty());
}

TEST(ModBusDecode, HexDigitPairsAndFunctionNames)
{
    for (const auto& [high, low, value] :
         {std::tuple{'1', '1', 0x11}, {'7', 'E', 0x7E}, {'F', 'F', 0xFF}, {'7', 'e', 0}, {'G', '0', 0}, {':', '0', 0}})
        EXPECT_EQ(ModBusHexPairValue(high, low), value) << high << low;
    auto name = [](int code) {
        for (const EnumEntry& entry : ModBusFunctionNames())
            if (entry.value == code) return entry.name;
        return CString("-");
    };
    EXPECT_EQ(name(0), "Error Function Code");
    EXPECT_EQ(name(3), "读取保持寄存器");
    EXPECT_EQ(name(0x83), "异常回应:读取保持寄存器");
    EXPECT_EQ(name(0x90), "异常回应:预置多寄存器");
    EXPECT_EQ(name(0x30), "-");  // shown as its number
    EXPECT_EQ(name(22), "-");
}

TEST(ModBusDecode, ABaudRateOfZeroDecodesNothing)
{
    ModBusRun run(Frames{kReadRegisters}, {});
    run.plug.GetSettings().useResponse = 0;
    run.plug.GetSettings().baudRate = 0;
    EXPECT_FALSE(run.capture.Analyze(run.plug, run.rows));
}

}  // namespace
