#pragma once
// The occupancy record that the QXK4164 driver and the emulator application share (1080 bytes,
// named after the device): identity and occupancy words, an owner name and a stamp per resource,
// and the claim and release rules over it. Read from another process: names are bounded.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace demo {

constexpr std::size_t kOccupancySize = 1080;
constexpr std::size_t kOwnerNameBytes = 260;
constexpr int kResources = 4;
constexpr uint32_t kClaimConflict = 0x80030020;
constexpr uint32_t kRecordExisted = 183;

struct OccupancyRecord {
    uint8_t configured = 0;
    uint32_t identity[2] = {};                  // first, second
    uint32_t occupancy[2] = {};                 // first, second
    std::array<std::string, kResources> owner;  // by resource number
    uint32_t stamp[kResources] = {};

    // Byte layout: owner names of resources 0, 2, 1, 3 at 24, 284, 544, 804; stamps 0-3 at 1064.
    void ToBytes(uint8_t* out) const;
    // Owner names longer than 259 bytes, without an end, or with control characters read as empty.
    static OccupancyRecord FromBytes(const uint8_t* in);

    // Resource r: 0 = low half of the second words, 1 = high half of the second words, 2 = low
    // half of the first words, 3 = high half of the first words.
    uint16_t Half(const uint32_t (&words)[2], int r) const;
    void SetHalf(uint32_t (&words)[2], int r, uint16_t v);
    bool Holds(int r) const { return Half(occupancy, r) != 0; }
};

// Step 4 of a claim on an existing record: takes every resource that `mine` asks for, or none on
// a conflict (then returns kClaimConflict and fills `message`). t: the tick count.
uint32_t ClaimExisting(OccupancyRecord& shared, OccupancyRecord& mine, uint32_t t, std::string& message);
// A claim on a new record: mine with all stamps t becomes the record.
void ClaimNew(OccupancyRecord& shared, OccupancyRecord& mine, uint32_t t);
// Clears what the kept copy of a claim holds; false when nothing matched.
bool ReleaseClaim(OccupancyRecord& shared, const OccupancyRecord& mine);

}  // namespace demo
