// The Modbus decoder on generated lines: characters, RTU and ASCII frames, silences, parity and
// glitches.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>

#include "ModBusFixture.h"
#include "drivers/sim/SignalGenerator.h"
#include "platform/core/Process.h"
#include "platform/core/Trace.h"
#include "platform/testkit/TempFolder.h"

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

// Pauses between the characters of an RTU frame (8N1: 10 bits a character) up to 1.5 characters
// (750 us above 19200 bit/s) stay in the frame; a longer one breaks it, so that each character is
// left alone (no frame), which is traced.
TEST(ModBusDecode, RtuPausesBetweenCharactersUpToOneAndAHalfStayInTheFrame)
{
    const struct {
        int baud, pauseBits;
        bool broken;
    } cases[] = {
        {9600, 0, false},    {9600, 10, false},   {9600, 15, false},   {9600, 16, true},    {9600, 20, true},
        {9600, 30, true},    {115200, 0, false},  {115200, 10, false}, {115200, 15, false}, {115200, 20, false},
        {115200, 30, false}, {115200, 80, false}, {115200, 90, true},
    };
    for (const auto& c : cases) {
        ModBusTrace trace;
        ModBusRun run(Frames{kReadRegisters}, {false, 0, 40, c.pauseBits}, c.baud);
        ASSERT_TRUE(run.Analyze());
        EXPECT_EQ(run.Frames(), c.broken ? std::vector<std::string>{} : kReadRegistersRtu)
            << c.baud << " bit/s, " << c.pauseBits << " bits";
        EXPECT_EQ(run.Characters().size(), 24u);
        EXPECT_EQ(!trace.lines.empty(), c.broken) << c.baud << " bit/s, " << c.pauseBits << " bits";
    }
}

// A frame cut short (its first two characters gone), a silence of so many samples (10 a bit, 100
// a character), and a frame cut short at its end (its CRC gone): both cut, neither ends with its
// CRC. A silence of more than 1.5 characters (750 us above 19200 bit/s) ends the first whatever
// its CRC, as the protocol makes it a broken frame; up to that the two are one frame. Each part
// of six characters is a frame of its own fields: address 0x00 (function 0x6B) and 0x11.
TEST(ModBusDecode, RtuBrokenFramesEndAtASilenceOfMoreThanOneAndAHalfCharacters)
{
    const struct {
        int baud;
        LONGLONG silence;
        std::vector<int> addresses;
    } cases[] = {
        {9600, 100, {0x00}},                                  // a character
        {9600, 150, {0x00}},                                  // 1.5 characters
        {9600, 151, {0x00, 0x11}},                            // just over
        {9600, 349, {0x00, 0x11}},                            // short of 3.5 characters
        {9600, 400, {0x00, 0x11}},    {115200, 860, {0x00}},  // 747 us at 1.152 MHz
        {115200, 870, {0x00, 0x11}},                          // 755 us
        {115200, 1244, {0x00, 0x11}},                         // 1.08 ms, the simulator's silence between its requests
        {115200, 2030, {0x00, 0x11}},                         // 1.76 ms
    };
    const std::vector<bool> frame = ModbusLineLevels(Frames{kReadRegisters}, {false, 0, 40, 0});
    const std::vector<bool> tail(frame.begin() + 40 + 20, frame.end() - 40);  // from its third character
    std::vector<bool> head(frame.begin() + 40, frame.begin() + 40 + 60);      // its first six characters
    head.insert(head.end(), 40, true);
    for (const auto& c : cases) {
        CSignalBuilder signal(1);
        signal.Set(0, 0, true);
        const LONGLONG first = AddLineBits(signal, 0, tail, kModBusBit, 40 * kModBusBit);
        ModBusRun run(signal.Build(AddLineBits(signal, 0, head, kModBusBit, first + c.silence)), c.baud);
        ASSERT_TRUE(run.Analyze());
        std::vector<int> addresses;
        for (const ResultItem& item : run.FrameItems())
            if (item.type == kModBusAddress) addresses.push_back(item.value);
        EXPECT_EQ(addresses, c.addresses) << c.baud << " bit/s, " << c.silence << " samples";
        EXPECT_EQ(run.Characters().size(), 36u);
    }
}

// Two RTU frames with a silence of so many samples (10 a bit, 100 a character) between the first
// one's stop bit and the second one's start bit, and a pause of so many bits after each character
// inside both: a silence of a character ends a frame whose CRC matches, however long the pauses
// inside it up to the 1.5 characters, or 750 us above 19200 bit/s, past which a silence breaks any
// frame (no frame then); a shorter one joins the two in one frame of 16 characters.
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
        {9600, 400, 30, 0},    // pauses of 3 characters: each character alone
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
// answer 127 bits after it, 1736 ticks of 200 MHz a bit): each line's level changes over the ticks
// from 0 to `ticks`, and the messages with their frame's items.
constexpr int kRequestChannel = 15, kResponseChannel = 25;
constexpr LONGLONG kBitTicks = 1736, kRound = 212 * kBitTicks;
using LineChanges = std::vector<std::pair<LONGLONG, bool>>;
std::array<LineChanges, 2> SimulatorExchangeChanges(LONGLONG ticks)
{
    const vynsim::SignalGenerator generator = vynsim::SignalGenerator::Default();
    std::array<LineChanges, 2> changes;
    for (LONGLONG tick = 0; tick < ticks; ++tick) {
        const uint32_t level = generator.Level(static_cast<uint64_t>(tick));
        for (size_t line = 0; line < 2; ++line) {
            const bool high = ((level >> (line == 0 ? kRequestChannel : kResponseChannel)) & 1u) != 0;
            if (changes[line].empty() || changes[line].back().second != high) changes[line].emplace_back(tick, high);
        }
    }
    return changes;
}
struct SimulatorMessage {
    LONGLONG start, bits;
    std::vector<std::string> frame;
};
const SimulatorMessage kSimulatorMessages[] = {
    {0, 8 * 11, {"5:0", "1:1", "2:3", "3:0", "4:33802"}},                 // CRC 0x840A as received
    {127 * kBitTicks, 7 * 11, {"5:0", "1:1", "2:3", "3:0", "4:14747"}}};  // 0x399B

// The frames of one line of the exchange captured from tick `from` for `length` ticks: every whole
// message in the capture is a frame of its own with its fields, and no frame reaches from one
// message into the next, the one the capture's start cut included.
void ExpectEachMessageFramedAlone(const std::vector<ListedFrame>& frames, size_t line, LONGLONG from, LONGLONG length,
                                  const std::string& what)
{
    const SimulatorMessage& m = kSimulatorMessages[line];
    for (LONGLONG start = m.start - kRound - from; start < length; start += kRound) {
        const LONGLONG end = start + m.bits * kBitTicks;
        const bool whole = start >= 0 && end + kBitTicks < length;
        int found = 0;
        for (const ListedFrame& f : frames) {
            if (f.start < start) {
                EXPECT_LT(f.end, start) << what << ", line " << line << ", message at " << start;
            }
            if (f.start == start && whole) {
                ++found;
                EXPECT_EQ(f.items, m.frame) << what << ", line " << line;
            }
        }
        if (whole) {
            EXPECT_EQ(found, 1) << what << ", line " << line << ", message at " << start;
        }
    }
}

// The default capture: of 512K samples the trigger at 10 %, firing at once, keeps the 90 % after
// it (2.36 ms at 200 MHz: 272 bits, so that it cuts a message at both ends in some captures).
constexpr LONGLONG kDefaultWindow = 524288 * 9 / 10;
// Both ends cut: at 115200 bit/s the 1.08 ms between requests is under the 3.5 characters (1.75
// ms) that end any frame, and a request cut at the capture's start once ran on into the one cut at
// its end; the same bits at 9600 bit/s (1736 samples a bit still) leave 11 characters between.
const int kExchangeBauds[] = {115200, 9600};

// The exchange captured from every start in a round at steps of 1000 samples (0.58 bits, so every
// phase of a bit comes up): three rounds long, and in the default window at both bit rates.
TEST(ModBusDecode, TheSimulatorsExchangeFromAnyStart)
{
    const std::array<LineChanges, 2> changes = SimulatorExchangeChanges(4 * kRound);
    const struct {
        LONGLONG length;
        int baud;
    } captures[] = {{3 * kRound, 115200}, {kDefaultWindow, kExchangeBauds[0]}, {kDefaultWindow, kExchangeBauds[1]}};
    for (const auto& c : captures) {
        for (LONGLONG from = 0; from < kRound; from += 1000) {
            CSignalBuilder signal(2);
            for (size_t line = 0; line < 2; ++line) {
                bool atStart = true;
                for (const auto& [tick, high] : changes[line])
                    if (tick <= from) atStart = high;
                signal.Set(static_cast<int>(line), 0, atStart);
                for (const auto& [tick, high] : changes[line])
                    if (tick > from && tick < from + c.length) signal.Set(static_cast<int>(line), tick - from, high);
            }
            PlugCapture capture(signal.Build(c.length), 2, static_cast<float>(c.baud * kBitTicks));
            CModBusPlug plug;
            CModBusSettings& s = plug.GetSettings();
            s.baudRate = c.baud, s.requestBus = 0, s.responseBus = 1;
            PlugRowList rows{};
            ASSERT_TRUE(capture.Analyze(plug, rows));
            const std::string what = std::to_string(c.baud) + " bit/s, " + std::to_string(c.length) + " samples from " +
                                     std::to_string(from);
            for (size_t line = 0; line < 2; ++line)
                ExpectEachMessageFramedAlone(ListFrames(plug.Decoder().lines[line].frames), line, from, c.length, what);
        }
    }
}

// The frames of the rows named `row` in plugrun's --items listing (row, type, value, start, end,
// text a line), as ListFrames gives them.
std::vector<ListedFrame> ListedFramesOfRow(const std::string& listing, const std::string& row)
{
    std::vector<ListedFrame> frames;
    std::istringstream lines(listing);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        std::istringstream cells(line);
        std::string name;
        int type = 0, value = 0;
        LONGLONG start = 0, end = 0;
        std::getline(cells, name, '\t');
        if (name != row || !(cells >> type >> value >> start >> end) || type == kIdleItemType) continue;
        if (type == kModBusFrame) frames.push_back({start, end, {}});
        if (!frames.empty()) frames.back().items.push_back(std::to_string(type) + ":" + std::to_string(value));
    }
    return frames;
}

// The same in the default window through the plugrun program, as raw sample files (the request
// line bit 0, the response line bit 1 of a byte), from starts 7.2 bits apart: three runs at once,
// as each mostly starts the program.
TEST(ModBusDecode, TheSimulatorsExchangeCutAtBothEndsThroughPlugrun)
{
    constexpr LONGLONG kStep = 12500;
    constexpr LONGLONG kAtOnce = 3;
    const std::array<LineChanges, 2> changes = SimulatorExchangeChanges(kRound + kDefaultWindow);
    std::vector<char> samples(static_cast<size_t>(kRound + kDefaultWindow));
    for (size_t line = 0; line < 2; ++line) {
        const LineChanges& c = changes[line];
        for (size_t k = 0; k < c.size(); ++k) {
            if (!c[k].second) continue;
            const LONGLONG next = k + 1 < c.size() ? c[k + 1].first : kRound + kDefaultWindow;
            for (LONGLONG tick = c[k].first; tick < next; ++tick)
                samples[static_cast<size_t>(tick)] |= static_cast<char>(1 << line);
        }
    }
    vyn::testkit::TempFolder folder;
    auto run = [&](int baud, LONGLONG from) {
        const std::string raw = folder / (std::to_string(baud) + "-" + std::to_string(from) + ".bin");
        std::ofstream(raw, std::ios::binary).write(&samples[static_cast<size_t>(from)], kDefaultWindow);
        ProcessRequest request;
        request.argv = {VYN_PLUGRUN,  VYN_MODBUS_PLUG,
                        "--raw",      raw,
                        "--rate",     std::to_string(baud * kBitTicks),
                        "--channels", "2",
                        "--set",      "baudRate=" + std::to_string(baud),
                        "--items"};
        request.captureOutput = true;
        request.timeoutMs = 60'000;
        return CSystemProcessLauncher().Run(request);
    };
    for (const int baud : kExchangeBauds) {
        for (LONGLONG first = 0; first < kRound; first += kStep * kAtOnce) {
            std::vector<std::pair<LONGLONG, std::future<ProcessOutcome>>> runs;
            for (LONGLONG from = first; from < std::min(kRound, first + kStep * kAtOnce); from += kStep)
                runs.emplace_back(from, std::async(std::launch::async, run, baud, from));
            for (auto& [from, outcome] : runs) {
                const ProcessOutcome ran = outcome.get();
                const std::string what = std::to_string(baud) + " bit/s from " + std::to_string(from);
                ASSERT_TRUE(ran.started && !ran.timedOut && ran.exitCode == 0) << what << ": " << ran.output;
                const char* const rows[] = {"ModeBusREQ", "ModeBusRSP"};
                for (size_t line = 0; line < 2; ++line)
                    ExpectEachMessageFramedAlone(ListedFramesOfRow(ran.output, rows[line]), line, from, kDefaultWindow,
                                                 what);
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
