#pragma once
// The QXK4164 driver's blob in the capture document: 8,388,984 bytes, settings and both groups.
#include <cstddef>
#include <cstdint>

#include "SampleStore.h"

namespace demo {

constexpr uint32_t kBlobSize = 8388984;
constexpr uint32_t kBlobMagic = 0x55AA55AA;
constexpr uint8_t kBlobVersion = 10;
constexpr char kBlobModelText[] = "QXK-4164";

enum BlobOffset : std::size_t {
    kBlobSizeAt = 0,
    kBlobMagicAt = 4,
    kBlobVersionAt = 8,
    kBlobModelAt = 9,  // 256 bytes, zero-terminated
    kBlobSettingsAt = 268,
    kBlobGroup0SettingsAt = 304,
    kBlobGroup1SettingsAt = 340,
    kBlobGroup0At = 376,
    kBlobGroupBytes = 4194304,  // 524,288 values, then 2,097,152 reserved bytes
    kBlobGroup1At = kBlobGroup0At + kBlobGroupBytes,
};
static_assert(kBlobGroup1At + kBlobGroupBytes == kBlobSize);
static_assert(kStoreSamples * 4 <= kBlobGroupBytes);

void WriteBlob(uint8_t* out, const CaptureSettings& device, CSimpleDataManager* const groups[2]);
// Loads only a blob whose size word is right; false (nothing changed) otherwise.
bool ReadBlob(const uint8_t* in, CaptureSettings& device, CSimpleDataManager* const groups[2]);

}  // namespace demo
