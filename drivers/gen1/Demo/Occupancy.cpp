/*
 * Converts the occupancy record to and from its fixed byte layout and decides who may use its
 * resources. ClaimNew fills a fresh record, ClaimExisting joins one that others may hold, and
 * ReleaseClaim gives back what still matches. A claim is recognised by its stamp, so the caller
 * must keep its own record from claim to release. These functions take no lock, so the caller must
 * keep others off the shared record from check to write.
 */
#include "Occupancy.h"

#include <algorithm>
#include <cstring>

#include "CommArea.h"
#include "drivers/gen1/common/Bytes.h"

namespace demo {

namespace {
// The name fields lie 260 bytes apart in the order 0, 2, 1, 3, and the stamps start 260 bytes
// after the last.
constexpr std::size_t kOwnerAt[kResources] = {24, 544, 284, 804};  // by resource number
constexpr std::size_t kStampsAt = 1064;
}  // namespace

void OccupancyRecord::ToBytes(uint8_t* out) const
{
    std::memset(out, 0, kOccupancySize);
    out[0] = configured;
    for (int i = 0; i < 2; ++i) {
        gen1::PutU32(out + 8 + 4 * i, identity[i]);
        gen1::PutU32(out + 16 + 4 * i, occupancy[i]);
    }
    for (int r = 0; r < kResources; ++r) {
        // Leaves at least the field's last byte alone, so the zero fill above ends the name.
        std::memcpy(out + kOwnerAt[r], owner[r].data(), std::min(owner[r].size(), kOwnerNameBytes - 1));
        gen1::PutU32(out + kStampsAt + 4 * r, stamp[r]);
    }
}

OccupancyRecord OccupancyRecord::FromBytes(const uint8_t* in)
{
    OccupancyRecord rec;
    rec.configured = in[0];
    for (int i = 0; i < 2; ++i) {
        rec.identity[i] = gen1::GetU32(in + 8 + 4 * i);
        rec.occupancy[i] = gen1::GetU32(in + 16 + 4 * i);
    }
    for (int r = 0; r < kResources; ++r) {
        rec.owner[r] = BoundedText(in + kOwnerAt[r], kOwnerNameBytes);
        rec.stamp[r] = gen1::GetU32(in + kStampsAt + 4 * r);
    }
    return rec;
}

uint16_t OccupancyRecord::Half(const uint32_t (&words)[2], int r) const
{
    // Resources 0 and 1 live in word 1, and 2 and 3 in word 0; odd numbers take the high half.
    // Resource 3 is therefore the top 16 bits of word 0.
    const uint32_t w = words[r < 2 ? 1 : 0];
    return uint16_t(r % 2 ? w >> 16 : w);
}

void OccupancyRecord::SetHalf(uint32_t (&words)[2], int r, uint16_t v)
{
    uint32_t& w = words[r < 2 ? 1 : 0];
    // Keeps the other half: 0x11112222 with r 1 and v 0xFFFF becomes 0xFFFF2222.
    w = r % 2 ? (w & 0x0000FFFF) | uint32_t(v) << 16 : (w & 0xFFFF0000) | v;
}

void ClaimNew(OccupancyRecord& shared, OccupancyRecord& mine, uint32_t t)
{
    for (uint32_t& s : mine.stamp)
        s = t;
    shared = mine;
}

namespace {

std::string ConflictMessage(const OccupancyRecord& shared)
{
    std::string text = "Qarscope was occupied by \r\n\r\n";
    for (int r = 0; r < kResources; ++r)
        if (shared.Holds(r)) text += "  -" + shared.owner[r] + "\r\n";
    return text + "\r\n" + "Please exit these appilications, and restart agin.";
}

}  // namespace

uint32_t ClaimExisting(OccupancyRecord& shared, OccupancyRecord& mine, uint32_t t, std::string& message)
{
    // Checked whole before anything changes, so a conflict leaves the record as it was.
    for (int r = 0; r < kResources; ++r) {
        if (!mine.Holds(r)) continue;
        const bool otherIdentity = mine.Half(mine.identity, r) != shared.Half(shared.identity, r);
        // A held resource with the stamp this claim already carries may be claimed again, while a
        // different identity conflicts even when the resource is free.
        const bool heldByOther = shared.Holds(r) && mine.stamp[r] != shared.stamp[r];
        if (otherIdentity || heldByOther) {
            message = ConflictMessage(shared);
            return kClaimConflict;
        }
    }
    for (int r = 0; r < kResources; ++r) {
        if (!mine.Holds(r)) continue;
        shared.owner[r] = mine.owner[r];
        for (uint32_t& s : mine.stamp)
            s = t;
        shared.stamp[r] = t;
        shared.SetHalf(shared.occupancy, r, 0xFFFF);
    }
    return kRecordExisted;
}

// A resource claimed since then with another stamp is left alone. Only occupancy and stamp are
// cleared, so the owner's name stays in the record. False means nothing was freed.
bool ReleaseClaim(OccupancyRecord& shared, const OccupancyRecord& mine)
{
    bool changed = false;
    for (int r = 0; r < kResources; ++r) {
        if (!mine.Holds(r)) continue;
        if (mine.Half(mine.identity, r) == shared.Half(shared.identity, r) && mine.stamp[r] == shared.stamp[r] &&
            mine.Half(mine.occupancy, r) == shared.Half(shared.occupancy, r)) {
            shared.SetHalf(shared.occupancy, r, 0);
            shared.stamp[r] = 0;
            changed = true;
        }
    }
    return changed;
}

}  // namespace demo
