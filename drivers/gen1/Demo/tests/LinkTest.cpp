// Register transactions and the device-information query against the simulated QXK4164.
#include <gtest/gtest.h>

#include <vector>

#include "FramedLink.h"
#include "Registers.h"
#include "drivers/sim/qxk4164/Qxk4164Model.h"

namespace {
using namespace demo;

// Deterministic byte source for the link, giving 37, 74, 111 and so on. Because 37 is odd, the
// sequence runs through all 256 values before one repeats, so consecutive bytes always differ.
struct Counter {
    uint8_t next = 0;
    uint8_t operator()() { return next += 37; }
};

// Passes exchanges to the model, optionally tampering with the answer.
struct Tamper : IExchange {
    // Held by reference, so the test can read the model's counters and set its faults while the
    // link is using it.
    sim::CQxk4164Model& model;
    int changeKeyAt = -1;
    explicit Tamper(sim::CQxk4164Model& m) : model(m) {}
    bool WriteRead(const uint8_t* out, std::size_t outLen, uint8_t* in, std::size_t inLen, uint32_t t) override
    {
        // Read before the call, since the model counts the exchange while handling it; the value
        // is therefore this exchange's own number, starting at 0.
        const int number = model.exchanges;
        if (!model.WriteRead(out, outLen, in, inLen, t)) return false;
        if (number == changeKeyAt) {
            // Another key with the checksum made right again.
            uint8_t* status = in + inLen - kFrameSize;
            // Adding 1 to the key and taking 1 from the checksum leaves the byte sum unchanged
            // modulo 256, even when one of them wraps. Only a comparison of keys can then notice
            // the change.
            status[kHdrKey] += 1;
            status[kHdrChecksum] -= 1;
        }
        return true;
    }
};

TEST(DemoLink, RegisterWriteAndLaneRead)
{
    sim::CQxk4164Model model({});
    Tamper io(model);
    CFramedLink link(io, 512, Counter{});
    // Little-endian sample address 0x000010, which is why the lane is later compared with the
    // model's samples from index 0x10 on.
    uint8_t address[3] = {0x10, 0x00, 0x00};
    ASSERT_EQ(link.Transact(address, 0x0A, kRegMemoryAddress, 3), kTransactOk);
    ASSERT_EQ(model.writes.back().first, kRegMemoryAddress);
    EXPECT_EQ(model.writes.back().second, std::vector<uint8_t>(address, address + 3));

    // The lane answers as sample memory only once the control word selects its bank.
    std::vector<uint8_t> lane(70000);
    ASSERT_EQ(link.Transact(lane.data(), 0x42, kRegGroup0Lane0, lane.size()), kTransactOk);
    EXPECT_EQ(lane[1], 0);
    // The encoded control word is 24 bits wide and goes out low byte first, like the address.
    const uint32_t bank = EncodeControlWord(BankPattern(kRegGroup0Lane0));
    uint8_t word[3] = {uint8_t(bank), uint8_t(bank >> 8), uint8_t(bank >> 16)};
    ASSERT_EQ(link.Transact(word, 0x0A, kRegControlWord, 3), kTransactOk);
    // A lane read longer than one chunk comes back whole, chunk after chunk.
    ASSERT_EQ(link.Transact(lane.data(), 0x42, kRegGroup0Lane0, lane.size()), kTransactOk);
    // Lane 0 carries the low byte of each sample, so neighbouring lane bytes belong to
    // neighbouring samples.
    EXPECT_EQ(lane[0], uint8_t(model.group0[0x10]));
    EXPECT_EQ(lane[1], uint8_t(model.group0[0x11]));
}

// The read is 100 bytes longer than a chunk, so it takes exchanges 0 and 1. A good second chunk
// must not hide an error in the first, neither in the result nor in LastChunkError.
TEST(DemoLink, AnyChunkInErrorFailsTheTransaction)
{
    struct Case {
        const char* name;
        int corruptChecksumAt, changeKeyAt;
    } cases[] = {
        {"checksum wrong in the first of two chunks", 0, -1},
        {"checksum wrong in the last chunk", 1, -1},
        {"key changed, checksum right", -1, 0},
    };
    for (const Case& c : cases) {
        sim::CQxk4164Model model({});
        model.corruptChecksumAt = c.corruptChecksumAt;
        Tamper io(model);
        io.changeKeyAt = c.changeKeyAt;
        CFramedLink link(io, 512, Counter{});
        std::vector<uint8_t> lane(kChunkMax + 100);
        EXPECT_EQ(link.Transact(lane.data(), 0x42, kRegGroup0Lane0, lane.size()), kTransactFailed) << c.name;
        EXPECT_NE(link.LastChunkError(), 0) << c.name;
    }
}

TEST(DemoLink, DeviceInformation)
{
    sim::CQxk4164Model model({.hardwareVersion = 8, .configured = true, .packetSize = 64});
    Tamper io(model);
    CFramedLink link(io, 64, Counter{});
    AnalyzerInfo info;
    ASSERT_EQ(link.QueryDeviceInfo(info), kInfoOk);
    EXPECT_EQ(info.hardwareVersion, 8);
    EXPECT_TRUE(info.configured);

    // The number of exchanges so far is also the number of the next one, so this fault hits just
    // the following query. Once that has run, the number lies in the past and the checksum fault
    // below is tested alone.
    io.changeKeyAt = model.exchanges;
    EXPECT_EQ(link.QueryDeviceInfo(info), kInfoKey);
    model.corruptChecksumAt = model.exchanges;
    EXPECT_EQ(link.QueryDeviceInfo(info), kInfoChecksum);
    // The model works with 64-byte packets, so a link that plans for 512 fails in the transfer
    // itself, before there is an answer to check.
    CFramedLink wrongPacket(io, 512, Counter{});
    EXPECT_EQ(wrongPacket.QueryDeviceInfo(info), kInfoTransfer);
}

}  // namespace
