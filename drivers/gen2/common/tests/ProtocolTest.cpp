// The command packets, replies and data phases, byte for byte, over a scripted pipe.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "CmdProtocol.h"
#include "platform/core/Time.h"

namespace {

using namespace gen2;

// Records every transfer; replies and reported counts come from scripts.
struct ScriptedPipes : IPipeIo {
    struct Transfer {
        bool write;
        int pipe;
        std::vector<uint8_t> bytes;
    };
    std::vector<Transfer> log;
    std::deque<std::vector<uint8_t>> replies;  // command-pipe reads
    std::deque<DWORD> bulkCounts;              // counts reported for bulk writes (else all)
    bool echo = true;                          // answer every packet with its echo
    // The packet last written to the command pipe, from which an unscripted read there makes its
    // echo.
    std::vector<uint8_t> lastPacket;

    // Returns 1 on each path, so tests provoke failures through odd replies and counts instead. A
    // command-pipe read takes the next scripted reply; with none left it echoes the last packet,
    // or gives zeros when echo is off.
    int Transfer(bool write, int pipe, void* buffer, DWORD length, DWORD* count) override
    {
        auto* bytes = static_cast<uint8_t*>(buffer);
        if (write) {
            log.push_back({true, pipe, {bytes, bytes + length}});
            if (pipe == kCommandPipe) lastPacket.assign(bytes, bytes + length);
            *count = length;
            // The script changes only the reported count, as the log already holds the whole
            // piece. A test can thus see 65536 bytes offered while telling the channel that 1000
            // moved.
            if (pipe == kBulkPipe && !bulkCounts.empty()) {
                *count = bulkCounts.front();
                bulkCounts.pop_front();
            }
            return 1;
        }
        log.push_back({false, pipe, {}});
        if (pipe == kCommandPipe) {
            std::vector<uint8_t> reply(64, 0);
            if (!replies.empty()) {
                reply = replies.front();
                replies.pop_front();
            } else if (echo) {
                reply[0] = lastPacket[0];
                reply[1] = lastPacket[1];
            }
            // A reply shorter than length would leave the rest of the caller's buffer untouched
            // although count claims it all, so the tests make their replies 64 bytes long.
            std::memcpy(bytes, reply.data(), std::min<size_t>(length, reply.size()));
            *count = length;
            return 1;
        }
        std::memset(bytes, 0x5A, length);
        *count = length;
        return 1;
    }
    // Sizes as the channel offered them, in order, whatever counts the script reported back.
    std::vector<DWORD> BulkWriteSizes() const
    {
        std::vector<DWORD> sizes;
        for (const auto& t : log)
            if (t.write && t.pipe == kBulkPipe) sizes.push_back(DWORD(t.bytes.size()));
        return sizes;
    }
    // Counts reads as well as writes, so an unchanged value shows that a refused call touched no
    // pipe at all.
    size_t Sent() const { return log.size(); }
};

// The reply AA 55 that must follow the data of a block write or an image download for it to
// succeed.
std::vector<uint8_t> FinalOk()
{
    std::vector<uint8_t> r(64, 0);
    r[0] = 0xAA;
    r[1] = 0x55;
    return r;
}

// Low byte first, as in the packets: 0xFD02 gives 02 FD.
std::vector<uint8_t> Echo(uint16_t code)
{
    std::vector<uint8_t> r(64, 0);
    r[0] = code & 0xFF;
    r[1] = code >> 8;
    return r;
}

TEST(Gen2Protocol, PacketLayoutAndCodes)
{
    const uint8_t inline4[4] = {1, 2, 3, 4};
    const CmdPacket64 p = BuildPacket(CMD_WRITE_REGS, 1, 0x82001400, 4, inline4);
    const auto* b = reinterpret_cast<const uint8_t*>(&p);
    // Little-endian throughout: code 0xFC03 as 03 FC, the 1 from byte 2, the address from byte 4,
    // the length from byte 8. Bytes 12 to 15 stay zero and the inline data starts at 16.
    const uint8_t head[] = {0x03, 0xFC, 0x01, 0x00, 0x00, 0x14, 0x00, 0x82, 0x04, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    EXPECT_EQ(std::vector<uint8_t>(b, b + 20), std::vector<uint8_t>(head, head + 20));
    for (int i = 20; i < 64; ++i)
        EXPECT_EQ(b[i], 0) << i;

    const uint16_t codes[] = {CMD_INFO,        CMD_DOWNLOAD_IMAGE, CMD_READ_STATUS,  CMD_WRITE_REGS,  CMD_READ_REGS,
                              CMD_WRITE_BLOCK, CMD_READ_BLOCK,     CMD_READ_SAMPLES, CMD_DOWNLOAD_CRC};
    // In each code the high byte is the complement of the low one, for example 0x08 and 0xF7.
    const uint16_t expected[] = {0xFF00, 0xFE01, 0xFD02, 0xFC03, 0xFB04, 0xFA05, 0xF906, 0xF708, 0xF50A};
    for (size_t i = 0; i < std::size(codes); ++i)
        EXPECT_EQ(codes[i], expected[i]);

    // The image size and its CRC travel where other packets carry inline data, at bytes 16 and 20.
    const CmdPacket64 crc = BuildCrcPacket(1000, 0xDEADBEEF);
    EXPECT_EQ(ReplyDword(reinterpret_cast<const uint8_t*>(&crc), 16), 1000u);
    EXPECT_EQ(ReplyDword(reinterpret_cast<const uint8_t*>(&crc), 20), 0xDEADBEEFu);
    EXPECT_EQ(PipeFileNumber(kCommandPipe, true), 1);
    EXPECT_EQ(PipeFileNumber(kCommandPipe, false), 0);
    EXPECT_EQ(PipeFileNumber(kBulkPipe, true), 3);
    EXPECT_EQ(PipeFileNumber(kSamplePipe, false), 4);
}

TEST(Gen2Protocol, Crc32IsIeee8023)
{
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32("", 0), 0u);
    // The length goes far beyond the one-character string, so the expected 0 must come without
    // reading that many bytes.
    EXPECT_EQ(Crc32("x", 0xFFFFFFFFu), 0u);
}

TEST(Gen2Protocol, EchoComparesBytesInTheOrderSent)
{
    ScriptedPipes pipes;
    CCommandChannel channel(pipes, {}, "test");
    uint8_t reply[64];
    pipes.replies.push_back({0xFD, 0x02});  // the code's bytes reversed
    pipes.replies.back().resize(64);
    EXPECT_EQ(channel.ReadStatus(reply), 0);
    EXPECT_EQ(pipes.log[0].bytes[0], 0x02);
    EXPECT_EQ(pipes.log[0].bytes[1], 0xFD);
    // Half a match must fail too: 02 is right, but 00 stands where FD belongs. The last call finds
    // the script empty, gets the automatic echo and succeeds, so earlier failures do not stick.
    auto firstOnly = Echo(CMD_READ_STATUS);
    firstOnly[1] = 0;
    pipes.replies.push_back(firstOnly);
    EXPECT_EQ(channel.ReadStatus(reply), 0);
    EXPECT_EQ(channel.ReadStatus(reply), 1);
}

TEST(Gen2Protocol, RegisterTransfers)
{
    ScriptedPipes pipes;
    CCommandChannel channel(pipes, {}, "test");
    auto reply = Echo(CMD_READ_REGS);
    // Bytes 2 to 9 get 0x10 to 0x17, a different value each, so a copy from the wrong offset
    // shows: data taken from byte 4 must begin with 0x12.
    for (int i = 0; i < 8; ++i)
        reply[i + 2] = uint8_t(0x10 + i);
    pipes.replies.push_back(reply);
    uint8_t value[4] = {};
    ASSERT_EQ(channel.ReadRegisters(0x82000030, 4, value), 1);
    EXPECT_EQ(value[0], 0x12);  // reply bytes 4-7
    EXPECT_EQ(value[3], 0x15);

    // After its 16-byte head a 64-byte packet has room for 48 inline bytes, so 49 is the first
    // length refused and 48 must still pass.
    uint8_t big[49] = {};
    const size_t before = pipes.Sent();
    EXPECT_EQ(channel.WriteRegisters(0, 49, big), 0);
    EXPECT_EQ(channel.ReadRegisters(0, 49, big), 0);
    uint8_t info[65];
    EXPECT_EQ(channel.ReadInfo(info, 0), 0);
    EXPECT_EQ(channel.ReadInfo(info, 65), 0);
    EXPECT_EQ(pipes.Sent(), before);  // refused without sending
    EXPECT_EQ(channel.WriteRegisters(0, 48, big), 1);
}

TEST(Gen2Protocol, DataPhasesGoInPiecesAndAdvanceByWhatMoved)
{
    struct Case {
        uint32_t length;
        std::vector<DWORD> reported;  // counts the device reports
        std::vector<DWORD> expected;  // piece sizes offered
        int result;
    };
    // Pieces are at most 65536 bytes. In the fourth case 1000 of 70000 bytes move, leaving 69000,
    // so a full piece is offered again; after it 3464 remain and form the last one.
    const Case cases[] = {
        {65536, {}, {65536}, 1},
        {65537, {}, {65536, 1}, 1},
        {131072, {}, {65536, 65536}, 1},
        {70000, {1000, 65536, 3464}, {65536, 65536, 3464}, 1},  // a short piece: the next starts where it stopped
        {1000, {0}, {1000}, 0},                                 // success with 0 bytes ends the phase with an error
    };
    for (const Case& c : cases) {
        ScriptedPipes pipes;
        CCommandChannel channel(pipes, {}, "test");
        for (DWORD r : c.reported)
            pipes.bulkCounts.push_back(r);
        pipes.replies.push_back(Echo(CMD_WRITE_BLOCK));
        pipes.replies.push_back(FinalOk());
        std::vector<uint8_t> data(c.length, 7);
        EXPECT_EQ(channel.WriteBlock(0x82001444, c.length, data.data(), 1), c.result) << c.length;
        EXPECT_EQ(pipes.BulkWriteSizes(), c.expected) << c.length;
    }
}

TEST(Gen2Protocol, BlockLimitsAndFinalReply)
{
    ScriptedPipes pipes;
    CCommandChannel channel(pipes, {}, "test");
    std::vector<uint8_t> data(1048577);
    EXPECT_EQ(channel.ReadBlock(0, 1048577, data.data()), 0);
    EXPECT_EQ(pipes.Sent(), 0u);
    // The largest block allowed, read in 16 pieces of 65536. No reply is scripted, so command-pipe
    // reads see echoes only: unlike a write, a block read succeeds without AA 55.
    ASSERT_EQ(channel.ReadBlock(0, 1048576, data.data()), 1);
    int reads = 0;
    for (const auto& t : pipes.log)
        reads += (!t.write && t.pipe == kBulkPipe);
    EXPECT_EQ(reads, 16);

    // A block write whose final reply is not AA 55 fails.
    ScriptedPipes wrong;
    CCommandChannel second(wrong, {}, "test");
    wrong.replies.push_back(Echo(CMD_WRITE_BLOCK));
    // The first echo accepts the command; the second stands where AA 55 is due, so the write fails
    // although its data went out.
    wrong.replies.push_back(Echo(CMD_WRITE_BLOCK));
    EXPECT_EQ(second.WriteBlock(0, 16, data.data()), 0);
}

TEST(Gen2Protocol, ImageDownloadAfterFailedEchoFollowsPolicy)
{
    // The second policy field decides what a missing echo means: false gives up before any bulk
    // data, true sends the 1004 bytes in one piece and lets the final reply settle the result.
    for (bool goOn : {false, true}) {
        ScriptedPipes pipes;
        CCommandChannel channel(pipes, {true, goOn}, "test");
        pipes.replies.push_back(std::vector<uint8_t>(64, 0));  // no echo
        pipes.replies.push_back(FinalOk());
        std::vector<uint8_t> image(1004, 0xFF);
        EXPECT_EQ(channel.DownloadImage(image.data(), 1004), goOn ? 1 : 0);
        EXPECT_EQ(pipes.BulkWriteSizes().size(), goOn ? 1u : 0u);
    }
}

}  // namespace

namespace {

// A status reply with a valid echo and the two marker words. In the cases below 0x5678 in either
// word means the loader is running, and 0x1234 in both means normal mode.
std::vector<uint8_t> Status(uint16_t markerA, uint16_t markerB)
{
    std::vector<uint8_t> r = Echo(CMD_READ_STATUS);
    std::memcpy(r.data() + StatusReply::kLoaderMarkerA, &markerA, 2);
    std::memcpy(r.data() + StatusReply::kLoaderMarkerB, &markerB, 2);
    return r;
}

TEST(Gen2Protocol, DownloadWithCrcGoesThroughTheLoader)
{
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> replies;  // of the command pipe, in order
        int result;
        int crcPackets;
        ULONGLONG slept;
    };
    const std::vector<uint8_t> crc = Echo(CMD_DOWNLOAD_CRC), notReady = Status(0x1234, 0x1234);
    // Bytes 55 AA, the final reply's pair in the opposite order, so the two answers cannot be
    // taken for each other.
    const std::vector<uint8_t> loaderReady = Echo(kCrcReadyReply);
    // From normal mode a first CRC packet starts the loader, status is read until a marker shows,
    // and a second CRC packet must bring 55 AA before the image goes out. A device already in the
    // loader skips the first packet and the wait. Two zero markers fail at once on the first read,
    // but while waiting they only mean not ready, until 10000 ms have been slept.
    const Case cases[] = {
        {"normal mode, loader ready at the third read",
         {notReady, crc, notReady, notReady, Status(0, 0x5678), loaderReady, FinalOk()},
         1,
         2,
         1000},
        {"already in the loader", {Status(0x5678, 0), loaderReady, FinalOk()}, 1, 1, 0},
        {"loader never ready", {notReady, crc}, 0, 1, 10000},  // later status replies: echoes, no marker
        {"neither marker", {Status(0, 0)}, 0, 0, 0},
        {"loader does not answer 55 AA", {Status(0x5678, 0), crc}, 0, 1, 0},
        {"image refused at the end", {Status(0x5678, 0), loaderReady, Echo(CMD_DOWNLOAD_CRC)}, 0, 1, 0},
    };
    std::vector<uint8_t> image(70000);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Waits are added up on this clock instead of being spent, so the ten-second case costs no
        // real time and the slept total can be compared exactly.
        CFakeClock clock;
        ScriptedPipes pipes;
        for (const auto& reply : c.replies)
            pipes.replies.push_back(reply);
        CCommandChannel channel(pipes, {}, "test");
        {
            CScopedClock installed(clock);
            EXPECT_EQ(channel.DownloadWithCrc(image.data(), uint32_t(image.size())), c.result);
        }
        int crcPackets = 0;
        for (const auto& t : pipes.log) {
            // The packet that starts the loader and the one that announces the image are both
            // checked, as each must carry the same size and CRC.
            if (!t.write || t.pipe != kCommandPipe || ReplyWord(t.bytes.data(), 0) != CMD_DOWNLOAD_CRC) continue;
            ++crcPackets;
            EXPECT_EQ(ReplyDword(t.bytes.data(), 16), image.size());
            EXPECT_EQ(ReplyDword(t.bytes.data(), 20), Crc32(image.data(), image.size()));
        }
        EXPECT_EQ(crcPackets, c.crcPackets);
        EXPECT_EQ(clock.SleptMs(), c.slept);
        // The image goes out only after the loader said 55 AA.
        EXPECT_EQ(pipes.BulkWriteSizes(), c.result || std::string(c.name) == "image refused at the end"
                                              ? (std::vector<DWORD>{65536, 70000 - 65536})
                                              : std::vector<DWORD>{});
    }
}

}  // namespace
