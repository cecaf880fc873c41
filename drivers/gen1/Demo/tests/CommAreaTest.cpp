// The command server's request area: hostile requests are refused before any copy, and the
// occupancy record's claim and release rules.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "CommArea.h"
#include "Occupancy.h"
#include "drivers/gen1/common/Bytes.h"

namespace {
using namespace demo;

// Records what reached it; copies nothing itself beyond the spans it is given.
struct Recorder : ICommDevice {
    // Counts calls of every kind, so zero after ServeRequest proves that the request was turned
    // down before the device was touched.
    int calls = 0;
    uint32_t Open(int* index, char* path) override
    {
        ++calls;
        *index = 1;
        std::memset(path, 'x', kPathChars);  // a device that forgets the end of the path
        return 512u << 16 | 64;
    }
    void Close() override { ++calls; }
    int Enumerate(char (*paths)[kPathChars]) override
    {
        ++calls;
        std::strcpy(paths[0], "/dev/bus/usb/001/004");
        // Only paths[0] is written, yet the count says 99, so a server that trusted the count
        // would go far past the path table.
        return 99;
    }
    bool Read(int, uint8_t* b, uint32_t n, uint32_t* c, uint32_t) override
    {
        ++calls;
        std::memset(b, 0x5A, n);
        *c = n + 1000;  // claims more than asked
        return true;
    }
    bool Write(int, const uint8_t*, uint32_t n, uint32_t* c, uint32_t) override
    {
        ++calls;
        *c = n;
        return true;
    }
    bool WriteRead(int, const uint8_t*, uint32_t o, uint32_t* oc, uint8_t* in, uint32_t i, uint32_t* ic,
                   uint32_t) override
    {
        ++calls;
        std::memset(in, 0xA5, i);
        *oc = o;
        *ic = i;
        return true;
    }
};

// A zero-filled request area. Set returns the area itself so that fields can be chained, and a
// field a test leaves out reads as 0.
struct Area {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kAreaSize);
    Area& Set(std::size_t at, uint32_t v)
    {
        gen1::PutU32(bytes.data() + at, v);
        return *this;
    }
    uint32_t Get(std::size_t at) const { return gen1::GetU32(bytes.data() + at); }
};

// Each case breaks one bound. Two rely on 32-bit wraparound: 0x4FFFF + 0xFFFFFFFF comes to
// 0x4FFFE, and 0xFFFFFFF0 + 64 comes to 0x30, so a check that adds offset and length in 32 bits
// would see a small, harmless end. The write-read case with 0x40000 + 0x10001 ends at 0x50001
// without wrapping, and its out span is in order, so the in span has to be checked separately.
TEST(DemoCommArea, HostileRequestsAreRefusedBeforeAnyCopy)
{
    struct Case {
        const char* name;
        uint32_t command, channel, at, length, inAt, inLength;
    } cases[] = {
        {"read past the area", kCmdRead, 1, kInDataAt, 0x20001, 0, 0},
        {"read at the end, length wraps", kCmdRead, 1, 0x4FFFF, 0xFFFFFFFF, 0, 0},
        {"read into the header", kCmdRead, 1, 0, 16, 0, 0},
        {"read offset past the area", kCmdRead, 0, 0x50001, 0, 0, 0},
        {"write channel 2", kCmdWrite, 2, kOutDataAt, 16, 0, 0},
        {"write larger than the data room", kCmdWrite, 0, kOutDataAt, 0x20001, 0, 0},
        {"write-read, in span past the area", kCmdWriteRead, 1, kOutDataAt, 64, 0x40000, 0x10001},
        {"write-read, out offset huge", kCmdWriteRead, 1, 0xFFFFFFF0, 64, kInDataAt, 64},
        {"unknown command", 6, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Area a;
        a.Set(kFieldChannel, c.channel).Set(kFieldDataAt, c.at).Set(kFieldLength, c.length);
        if (c.command == kCmdWriteRead) a.Set(kFieldInAt, c.inAt).Set(kFieldInLength, c.inLength);
        a.Set(kFieldCommand, c.command);
        Recorder device;
        ServeRequest(a.bytes.data(), device);
        EXPECT_EQ(device.calls, 0) << c.name;
        // The answer goes back in the command field, where 0 stands for a refusal.
        EXPECT_EQ(a.Get(kFieldCommand), 0u) << c.name;
    }

    Area open;
    // Fills all kPathChars bytes, which leaves no terminating zero inside the field.
    std::memset(open.bytes.data() + kFieldPath, 'p', kPathChars);  // a path without an end
    Recorder device;
    ServeRequest(open.bytes.data(), device);
    EXPECT_EQ(device.calls, 0) << "open with an unterminated path";
}

// One Recorder serves all three requests, and each of its answers oversteps: a count 1000 too
// high, a path without an end, 99 devices. The server has to cut each one before it lands in the
// area.
TEST(DemoCommArea, GoodRequestsAreServedAndAnswersBounded)
{
    Recorder device;
    Area read;
    read.Set(kFieldChannel, 1).Set(kFieldDataAt, kInDataAt).Set(kFieldLength, kDataRoom).Set(kFieldCommand, kCmdRead);
    ServeRequest(read.bytes.data(), device);
    EXPECT_EQ(read.Get(kFieldCommand), 1u);
    EXPECT_EQ(read.Get(kFieldCount), kDataRoom) << "a count past the request is cut to it";
    // The largest read, kDataRoom bytes from kInDataAt, runs up to the last byte of the area, so
    // this also catches a bound that is one too strict.
    EXPECT_EQ(read.bytes[kAreaSize - 1], 0x5A);

    Area open;
    open.Set(kFieldIndex, 0).Set(kFieldCommand, kCmdOpen);
    ServeRequest(open.bytes.data(), device);
    // Open's packed result is passed on unchanged in the command field: 512 in the upper half and
    // 64 in the lower, 33554496 in all.
    EXPECT_EQ(open.Get(kFieldCommand), 512u << 16 | 64);
    EXPECT_EQ(open.Get(kFieldIndex), 1u);
    EXPECT_EQ(open.bytes[kFieldPath + kPathChars - 1], 0) << "the path keeps its end";

    Area list;
    list.Set(kFieldCommand, kCmdEnumerate);
    ServeRequest(list.bytes.data(), device);
    EXPECT_EQ(list.Get(kFieldCommand), uint32_t(kMaxDevices)) << "a count past 8 is cut";
    EXPECT_STREQ(reinterpret_cast<const char*>(list.bytes.data() + kFieldPaths), "/dev/bus/usb/001/004");
}

// Another process may rewrite a request while the server looks at it: what reaches the device is
// what was checked, whatever the fields hold by then.
TEST(DemoCommArea, ARequestRewrittenWhileServedReachesTheDeviceAsChecked)
{
    // Only Read matters here. It counts lengths above kDataRoom instead of copying, so a bad
    // length is reported without damaging memory.
    struct Bounds : ICommDevice {
        uint32_t Open(int*, char*) override { return 0; }
        void Close() override {}
        int Enumerate(char (*)[kPathChars]) override { return 0; }
        bool Read(int, uint8_t*, uint32_t n, uint32_t* c, uint32_t) override
        {
            if (n > kDataRoom) ++oversized;
            *c = 0;
            return true;
        }
        bool Write(int, const uint8_t*, uint32_t, uint32_t*, uint32_t) override { return false; }
        bool WriteRead(int, const uint8_t*, uint32_t, uint32_t*, uint8_t*, uint32_t, uint32_t*, uint32_t) override
        {
            return false;
        }
        int oversized = 0;
    } device;
    Area a;
    a.Set(kFieldChannel, 0).Set(kFieldDataAt, kInDataAt).Set(kFieldLength, 16);
    std::atomic<bool> done{false};
    std::thread other([&] {
        // The server reads this field while the thread writes it, hence the atomic access.
        // atomic_ref needs the address aligned for a uint32_t, so kFieldLength has to stay a
        // suitably aligned offset.
        std::atomic_ref<uint32_t> length(*reinterpret_cast<uint32_t*>(a.bytes.data() + kFieldLength));
        for (uint32_t i = 0; !done; ++i)
            length.store(i % 2 ? 0xFFFFFFF0u : 16u, std::memory_order_relaxed);
    });
    // The command is written again every round because the previous answer replaced it. The first
    // oversized length ends the loop early.
    for (int i = 0; i < 200000 && device.oversized == 0; ++i) {
        a.Set(kFieldCommand, kCmdRead);
        ServeRequest(a.bytes.data(), device);
    }
    done = true;
    // The thread holds references to the area and to done, so it has to finish before they go out
    // of scope. It stops only once done is set, so the join comes second.
    other.join();
    EXPECT_EQ(device.oversized, 0);
}

// A claim on resource 2 with the same stamp in every slot. Two claims built here with different
// stamps differ in nothing else.
OccupancyRecord Driver(uint32_t stamp = 0)
{
    OccupancyRecord r;
    r.identity[0] = 4;
    r.occupancy[0] = 0xFFFF;  // resource 2: low half of the first words
    r.owner[2] = "Qarscope Driver for vynTrace LogicAnalyzer";
    for (uint32_t& s : r.stamp)
        s = stamp;
    return r;
}

TEST(DemoOccupancy, ClaimsConflictsAndRelease)
{
    OccupancyRecord shared;
    OccupancyRecord emulator;
    emulator.identity[0] = 4;
    emulator.identity[1] = 7;
    emulator.occupancy[1] = 0xFFFF;  // resource 0
    emulator.owner[0] = "Qarscope";
    ClaimNew(shared, emulator, 100);

    // The driver takes resource 2 next to the emulator; the record keeps its creator's identity.
    OccupancyRecord mine = Driver();
    std::string message;
    // kRecordExisted is the success result for joining a record that is already there. The tick
    // 200 is also written into the caller's own claim, which later identifies it as the holder.
    ASSERT_EQ(ClaimExisting(shared, mine, 200, message), kRecordExisted);
    EXPECT_EQ(shared.identity[1], 7u);
    EXPECT_EQ(shared.occupancy[0], 0xFFFFu);
    EXPECT_EQ(mine.stamp[2], 200u);
    // The same holder again succeeds.
    EXPECT_EQ(ClaimExisting(shared, mine, 300, message), kRecordExisted);

    // Another holder of resource 2 conflicts and changes nothing.
    OccupancyRecord other = Driver(5);
    const OccupancyRecord before = shared;
    // This claim was built like the first one, with the same owner name and resource, but it
    // carries stamp 5. The stamp therefore tells holders apart, not the name.
    EXPECT_EQ(ClaimExisting(shared, other, 400, message), kClaimConflict);
    // The message lists the owner of each held resource, including the emulator on resource 0,
    // which is not in dispute.
    EXPECT_EQ(message,
              "Qarscope was occupied by \r\n\r\n  -Qarscope\r\n  -Qarscope Driver for vynTrace LogicAnalyzer"
              "\r\n\r\nPlease exit these appilications, and restart agin.");
    EXPECT_EQ(shared.stamp[2], before.stamp[2]);

    // Another identity in the low half of the first word conflicts even on a free resource.
    OccupancyRecord fresh;
    fresh.identity[0] = 4;
    OccupancyRecord alien = Driver();
    alien.identity[0] = 5;
    EXPECT_EQ(ClaimExisting(fresh, alien, 1, message), kClaimConflict);

    // Release takes the claim that ClaimExisting stamped and clears only that claim's resource.
    ASSERT_TRUE(ReleaseClaim(shared, mine));
    EXPECT_EQ(shared.occupancy[0], 0u);
    EXPECT_EQ(shared.occupancy[1], 0xFFFFu) << "the emulator keeps its part";
}

// Offsets are written as plain numbers so that a change to the byte layout fails here, even if
// ToBytes and FromBytes still agree with each other.
TEST(DemoOccupancy, RecordBytesAndBoundedNames)
{
    OccupancyRecord r = Driver(0x11223344);
    r.identity[1] = 0x170019;
    r.configured = 1;
    uint8_t bytes[kOccupancySize];
    r.ToBytes(bytes);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(gen1::GetU32(bytes + 8), 4u);
    EXPECT_EQ(gen1::GetU32(bytes + 12), 0x170019u);
    EXPECT_EQ(gen1::GetU32(bytes + 16), 0xFFFFu);
    EXPECT_EQ(bytes[284], 'Q') << "resource 2's owner name";
    EXPECT_EQ(gen1::GetU32(bytes + 1072), 0x11223344u);

    // An owner name without an end, or with control characters, reads as empty.
    std::memset(bytes + 24, 'A', kOwnerNameBytes);
    bytes[544] = '\x1b';
    const OccupancyRecord back = OccupancyRecord::FromBytes(bytes);
    EXPECT_EQ(back.owner[0], "");
    EXPECT_EQ(back.owner[1], "");
    // A bad name is dropped on its own; the rest of the record is still read.
    EXPECT_EQ(back.owner[2], r.owner[2]);
}

}  // namespace
