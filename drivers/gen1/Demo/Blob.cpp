/*
 * Packs the device settings and both sample groups into one fixed-layout block of kBlobSize bytes
 * and unpacks it again, both directions going by the same BlobOffset positions. Neither function
 * is told the buffer's length, so the caller must provide the whole block.
 */
#include "Blob.h"

#include <cstring>
#include <vector>

#include "drivers/gen1/common/Bytes.h"

namespace demo {

namespace {
constexpr std::size_t kGroupSettingsAt[2] = {kBlobGroup0SettingsAt, kBlobGroup1SettingsAt};
constexpr std::size_t kGroupAt[2] = {kBlobGroup0At, kBlobGroup1At};
}  // namespace

void WriteBlob(uint8_t* out, const CaptureSettings& device, CSimpleDataManager* const groups[2])
{
    // Clears only the 376 bytes ahead of group 0, so the gaps between header fields and the tail
    // of the model text are zero; the loop below covers all the rest.
    std::memset(out, 0, kBlobGroup0At);
    gen1::PutU32(out + kBlobSizeAt, kBlobSize);
    gen1::PutU32(out + kBlobMagicAt, kBlobMagic);
    out[kBlobVersionAt] = kBlobVersion;
    std::memcpy(out + kBlobModelAt, kBlobModelText, sizeof kBlobModelText);
    device.ToBytes(out + kBlobSettingsAt);
    for (int g = 0; g < 2; ++g) {
        groups[g]->Settings().ToBytes(out + kGroupSettingsAt[g]);
        uint8_t* values = out + kGroupAt[g];
        std::memcpy(values, groups[g]->Values().data(), kStoreSamples * 4);
        std::memset(values + kStoreSamples * 4, 0, kBlobGroupBytes - kStoreSamples * 4);
    }
}

bool ReadBlob(const uint8_t* in, CaptureSettings& device, CSimpleDataManager* const groups[2])
{
    if (gen1::GetU32(in + kBlobSizeAt) != kBlobSize) return false;
    device = CaptureSettings::FromBytes(in + kBlobSettingsAt);
    std::vector<uint32_t> values(kStoreSamples);
    for (int g = 0; g < 2; ++g) {
        groups[g]->Settings() = CaptureSettings::FromBytes(in + kGroupSettingsAt[g]);
        std::memcpy(values.data(), in + kGroupAt[g], kStoreSamples * 4);
        groups[g]->Serialize(1, values.data());
    }
    return true;
}

}  // namespace demo
