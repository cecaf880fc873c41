// The Modbus decoder on generated lines: characters, RTU and ASCII frames, silences, parity and
// glitches.
#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "ModBusFixture.h"
#include "drivers/sim/SignalGenerator.h"
#include "platform/core/Trace.h"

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

// The published example request and its CRC-16 (0x8776, low byte first on the line), worked out
// apart from the generator: the frame's CRC item shows it as received, 0x7687.
const std::vector<std::string> kReadRegistersRtu{"5:0", "1:17", "2:3", "3:0", "4:30343"};
const std::vector<std::string> kReadRegistersAscii{"5:0", "6:0", "1:17", "2:3", "3:0", "8:126", "7:0"};

int FrameCount(const ModBusRun& run)
{
    int frames = 0;
    for (const ResultItem& item : run.FrameItems())
        frames += item.type == kModBusFrame ? 1 : 0;
    return frames;
}

// Collects the decoder's trace lines while it lives.
struct ModBusTrace {
    ModBusTrace()
    {
        vyn::SetTraceSinkForTesting([this](const char* line) {
            if (std::string(line).find(" modbus: ") != std::string::npos) lines.emplace_back(line);
        });
    }
    ~ModBusTrace() { vyn::SetTraceSinkForTesting({}); }
    std::vector<std::string> lines;
};

// Pauses between the characters of an RTU frame (8N1: 10 bits a character) stay in the frame; one
// longer than 1.5 characters (750 us above 19200 bit/s) is traced.
TEST(ModBusDecode, RtuPausesBetweenCharactersStayInTheFrame)
{
    const struct {
        int baud, pauseBits;
        bool traced;
    } cases[] = {
        {9600, 0, false},    {9600, 10, false},   {9600, 15, false},   {9600, 20, true},
        {9600, 30, true},    {115200, 0, false},  {115200, 10, false}, {115200, 15, false},
        {115200, 20, false}, {115200, 30, false}, {115200, 80, false}, {115200, 90, true},
    };
    for (const auto& c : cases) {
        ModBusTrace trace;
        ModBusRun run(Frames{kReadRegisters}, {false, 0, 40, c.pauseBits}, c.baud);
        ASSERT_TRUE(run.Analyze());
        EXPECT_EQ(run.Frames(), kReadRegistersRtu) << c.baud << " bit/s, " << c.pauseBits << " bits";
        EXPECT_EQ(run.Characters().size(), 24u);
        EXPECT_EQ(!trace.lines.empty(), c.traced) << c.baud << " bit/s, " << c.pauseBits << " bits";
    }
}

// Two RTU frames with a silence of so many samples (10 a bit, 100 a character) between the first
// one's stop bit and the second one's start bit, and a pause of so many bits after each character
// inside both: a silence of a character ends a frame whose CRC matches, however long the pauses
// inside it (up to the 3.5 characters, or 1.75 ms above 19200 bit/s, that end any frame); a
// shorter one joins the two in one frame of 16 characters.
TEST(ModBusDecode, RtuFramesEndAtTheirSilence)
{
    const struct {
        int baud;
        LONGLONG silence;
        int pauseBits;
        int frames;
    } cases[] = {
        {9600, 350, 0, 2},     // 3.5 characters
        {9600, 400, 0, 2},     // 4 characters
        {9600, 349, 0, 2},     // just short of 3.5 characters
        {9600, 200, 0, 2},     // 2 characters
        {9600, 120, 0, 2},     // 1.2 characters
        {9600, 100, 0, 2},     // 1 character
        {9600, 99, 0, 1},      // just short of a character
        {9600, 120, 12, 2},    // pauses of 1.2 characters inside the frames
        {9600, 200, 15, 2},    // pauses of 1.5 characters inside the frames
        {9600, 400, 30, 2},    // pauses of 3 characters inside the frames (traced)
        {115200, 350, 0, 2},   // 3.5 characters, 304 us at 1.152 MHz
        {115200, 400, 0, 2},   // 4 characters
        {115200, 349, 0, 2},   // just short
        {115200, 100, 0, 2},   // 1 character
        {115200, 99, 0, 1},    // just short of a character
        {115200, 2030, 0, 2},  // 1.76 ms
        {115200, 120, 12, 2},  // pauses of 1.2 characters inside the frames
        {115200, 150, 80, 2},  // pauses of 8 characters (694 us) inside the frames
        {115200, 2030, 80, 2},
    };
    for (const auto& c : cases) {
        const std::vector<bool> frame = ModbusLineLevels(Frames{kReadRegisters}, {false, 0, 40, c.pauseBits});
        const std::vector<bool> sent(frame.begin(), frame.end() - 40);  // up to the last stop bit
        CSignalBuilder signal(1);
        const LONGLONG first = AddLineBits(signal, 0, sent, kModBusBit, 0);
        const LONGLONG second = AddLineBits(signal, 0, {sent.begin() + 40, sent.end()}, kModBusBit, first + c.silence);
        ModBusRun run(signal.Build(second + 40 * kModBusBit), c.baud);
        ASSERT_TRUE(run.Analyze());
        const std::string what = std::to_string(c.baud) + " bit/s, " + std::to_string(c.silence) + " samples, " +
                                 std::to_string(c.pauseBits) + " bits inside";
        EXPECT_EQ(FrameCount(run), c.frames) << what;
        EXPECT_EQ(run.Characters().size(), 48u) << what;
        if (c.frames == 2) {
            std::vector<std::string> both = kReadRegistersRtu;
            both.insert(both.end(), kReadRegistersRtu.begin(), kReadRegistersRtu.end());
            EXPECT_EQ(run.Frames(), both) << what;
        }
    }
}

// The frames of a line as (first start, last end, "type:value" of the frame and its fields).
struct ListedFrame {
    LONGLONG start = 0, end = 0;
    std::vector<std::string> items;
};
std::vector<ListedFrame> ListFrames(const ResultTimeline& timeline)
{
    std::vector<ListedFrame> frames;
    for (const ResultItem& item : timeline) {
        if (item.type == kIdleItemType) continue;
        if (item.type == kModBusFrame) frames.push_back({item.start, item.end, {}});
        if (!frames.empty())
            frames.back().items.push_back(std::to_string(item.type) + ":" + std::to_string(item.value));
    }
    return frames;
}

// The simulated analyzers' exchange (115200 bit/s, two stop bits, a request every 212 bits and its
// answer 127 bits after it), captured from every start in a round at steps of 1000 samples (0.58
// bits, so every phase of a bit comes up): every whole request and answer in the capture is a
// frame of its own with its fields, and no frame reaches from one message into the next, the one
// the capture's start cut included.
TEST(ModBusDecode, TheSimulatorsExchangeFromAnyStart)
{
    constexpr int kRequestChannel = 15, kResponseChannel = 25;
    constexpr LONGLONG kBitTicks = 1736, kRound = 212 * kBitTicks, kCapture = 3 * kRound;
    const vynsim::SignalGenerator generator = vynsim::SignalGenerator::Default();
    // Each line's level at every tick of four rounds, as changes.
    std::array<std::vector<std::pair<LONGLONG, bool>>, 2> changes;
    for (LONGLONG tick = 0; tick < 4 * kRound; ++tick) {
        const uint32_t level = generator.Level(static_cast<uint64_t>(tick));
        for (size_t line = 0; line < 2; ++line) {
            const bool high = ((level >> (line == 0 ? kRequestChannel : kResponseChannel)) & 1u) != 0;
            if (changes[line].empty() || changes[line].back().second != high) changes[line].emplace_back(tick, high);
        }
    }
    struct Message {
        LONGLONG start, bits;
        std::vector<std::string> frame;
    };
    const Message messages[] = {{0, 8 * 11, {"5:0", "1:1", "2:3", "3:0", "4:33802"}},  // CRC 0x840A as received
                                {127 * kBitTicks, 7 * 11, {"5:0", "1:1", "2:3", "3:0", "4:14747"}}};  // 0x399B
    for (LONGLONG from = 0; from < kRound; from += 1000) {
        CSignalBuilder signal(2);
        for (size_t line = 0; line < 2; ++line) {
            bool atStart = true;
            for (const auto& [tick, high] : changes[line])
                if (tick <= from) atStart = high;
            signal.Set(static_cast<int>(line), 0, atStart);
            for (const auto& [tick, high] : changes[line])
                if (tick > from && tick < from + kCapture) signal.Set(static_cast<int>(line), tick - from, high);
        }
        PlugCapture capture(signal.Build(kCapture), 2, 2e8f);
        CModBusPlug plug;
        CModBusSettings& s = plug.GetSettings();
        s.baudRate = 115200, s.requestBus = 0, s.responseBus = 1;
        PlugRowList rows{};
        ASSERT_TRUE(capture.Analyze(plug, rows));
        for (size_t line = 0; line < 2; ++line) {
            const Message& m = messages[line];
            const std::vector<ListedFrame> frames = ListFrames(plug.Decoder().lines[line].frames);
            // The messages' starts in the capture, the one before its start too.
            for (LONGLONG start = m.start - kRound - from; start < kCapture; start += kRound) {
                const LONGLONG end = start + m.bits * kBitTicks;
                const bool whole = start >= 0 && end + kBitTicks < kCapture;
                int found = 0;
                for (const ListedFrame& f : frames) {
                    if (f.start < start) {
                        EXPECT_LT(f.end, start) << "from " << from << ", line " << line;
                    }
                    if (f.start == start && whole) {
                        ++found;
                        EXPECT_EQ(f.items, m.frame) << "from " << from << ", line " << line;
                    }
                }
                if (whole) {
                    EXPECT_EQ(found, 1) << "from " << from << ", line " << line << ", message at " << start;
                }
            }
        }
    }
}

// A line that carries no Modbus: text with a pause of five characters after every 40 characters.
// Frames end at the longest an RTU frame may be, each after the last pause before it; every
// character stays in the character row.
TEST(ModBusDecode, TextWithPausesNeverMakesAFrameLongerThan256Characters)
{
    std::vector<bool> levels(40, true);
    constexpr int kLines = 50, kLineCharacters = 40;
    for (int n = 0; n < kLines; ++n) {
        std::vector<unsigned char> text;
        for (int k = 0; k < kLineCharacters; ++k)
            text.push_back(static_cast<unsigned char>('a' + (n + k) % 26));
        const std::vector<bool> line = ModbusLineLevels(Frames{text}, {false, 0, 50, 0});
        levels.insert(levels.end(), line.begin() + 50, line.end() - 50 - 20);  // without the CRC's 20 bits
        levels.insert(levels.end(), 50, true);
    }
    ModBusRun run(ModBusLine(levels), 115200);
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.Characters().size(), 3u * kLines * kLineCharacters);
    const ResultTimeline& characters = run.plug.Decoder().lines[0].characters;
    const std::vector<ListedFrame> frames = ListFrames(run.FrameItems());
    ASSERT_FALSE(frames.empty());
    for (const ListedFrame& f : frames) {
        size_t inside = 0;
        for (const ResultItem& item : characters)
            inside += item.type == kModBusData && item.start >= f.start && item.end <= f.end ? 1 : 0;
        EXPECT_LE(inside, 256u) << "frame from " << f.start;
    }
    EXPECT_EQ(frames.back().end, characters.LastEnd());
}

// ASCII frames run from ':' to CR LF whatever the pauses between characters, up to a second of
// silence; a ':' or a second of silence ends a frame left unclosed.
TEST(ModBusDecode, AsciiFramesRunFromColonToCrLf)
{
    const struct {
        int baud, gapBits, pauseBits;
        int frames;
    } cases[] = {
        {9600, 1, 0, 2},      // back to back: LF's stop bit, one idle bit, ':'
        {9600, 40, 20, 2},    // two characters' pause between the characters of a frame
        {9600, 40, 9000, 2},  // 0.94 s
        {9600, 40, 9600, 0},  // 1 s: every character alone
        {115200, 1, 100, 2},
    };
    for (const auto& c : cases) {
        ModBusTrace trace;
        ModBusRun run(Frames{kReadRegisters, kReadRegisters}, {true, 0, c.gapBits, c.pauseBits}, c.baud);
        ASSERT_TRUE(run.Analyze());
        EXPECT_EQ(FrameCount(run), c.frames) << c.baud << " bit/s, " << c.pauseBits << " bits";
        EXPECT_EQ(run.Characters().size(), 102u);  // 34 characters
        if (c.frames == 2) {
            std::vector<std::string> both = kReadRegistersAscii;
            both.insert(both.end(), kReadRegistersAscii.begin(), kReadRegistersAscii.end());
            EXPECT_EQ(run.Frames(), both);
        }
        EXPECT_EQ(trace.lines.empty(), c.frames == 2) << c.baud << " bit/s, " << c.pauseBits << " bits";
    }
    // A frame without its CR LF is cut, and traced, at the next ':'; the frame after it is whole.
    std::vector<bool> levels = ModbusLineLevels(Frames{kReadRegisters}, {true, 0, 40});
    levels.erase(levels.end() - 40 - 18, levels.end() - 40);  // CR and LF, 9 bits each
    const std::vector<bool> next = ModbusLineLevels(Frames{kReadRegisters}, {true, 0, 1});
    levels.insert(levels.end() - 39, next.begin(), next.end());
    ModBusTrace trace;
    ModBusRun run(levels);
    run.plug.GetSettings().mode = kModBusAscii;
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(FrameCount(run), 2);
    const std::vector<std::string> frames = run.Frames();
    ASSERT_GE(frames.size(), kReadRegistersAscii.size());
    EXPECT_EQ(std::vector<std::string>(frames.end() - 7, frames.end()), kReadRegistersAscii);
    EXPECT_EQ(trace.lines.size(), 1u);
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
    // Yet they end with their CRC, so a silence of two characters ends them: a frame with a wrong
    // CRC after it keeps its own fields (the first bit of its address turned to 0).
    std::vector<bool> levels = ModbusLineLevels(Frames{{0x01, 0x07}}, {false, 0, 40});
    levels.resize(levels.size() - 20);
    const std::vector<bool> next = ModbusLineLevels(Frames{kReadRegisters}, {false, 0, 0});
    levels.insert(levels.end(), next.begin(), next.end());
    levels.insert(levels.end(), 40, true);
    levels[levels.size() - 40 - 80 + 1] = false;
    ModBusRun shortThenWrong(levels);
    ASSERT_TRUE(shortThenWrong.Analyze());
    EXPECT_EQ(shortThenWrong.Frames(), (std::vector<std::string>{"5:0", "1:16", "2:3", "3:0", "4:30343"}));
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

TEST(ModBusDecode, ALineTogglingFarFasterThanItsBitsIsReadOnce)
{
    // 100000 changes two samples apart (glitches at 10 samples a bit), then a frame: the glitches
    // give no character, and reading them must not start over from each of their changes, which
    // took minutes.
    CSignalBuilder signal(1);
    signal.Set(0, 0, true);
    constexpr LONGLONG kNoiseChanges = 100000;
    std::vector<LONGLONG> noise;
    for (LONGLONG k = 0; k < kNoiseChanges; ++k)
        noise.push_back(100 + 2 * k);
    AddEdges(signal, 0, noise);
    const std::vector<bool> levels = ModbusLineLevels(Frames{kReadRegisters}, {});
    const LONGLONG end = AddLineBits(signal, 0, levels, kModBusBit, 100 + 2 * kNoiseChanges);
    ModBusRun noisy(signal.Build(end));
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(noisy.Analyze());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 10.0);
    ModBusRun clean(Frames{kReadRegisters}, {});
    ASSERT_TRUE(clean.Analyze());
    EXPECT_EQ(noisy.Characters(), clean.Characters());
    EXPECT_EQ(noisy.Frames(), clean.Frames());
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
