#pragma once
// Store sections for the QXK8322A tests.
#include <cstdint>
#include <cstring>
#include <vector>

namespace k8322atest {

// A document section of the store: u32 P, u32 V, P int64 positions, V u32 values; `runs` runs of
// alternating lengths 1 and 2 and of values that differ from their neighbours.
inline std::vector<uint8_t> StoreSection(uint32_t runs, size_t trailingBytes = 0)
{
    std::vector<int64_t> positions{0};
    std::vector<uint32_t> values;
    for (uint32_t r = 0; r < runs; ++r) {
        positions.push_back(positions.back() + 1 + r % 2);
        values.push_back(r * 2654435761u);
    }
    const uint32_t counts[2] = {runs ? runs + 1 : 0, runs};
    std::vector<uint8_t> bytes(8 + (runs ? 8 * positions.size() : 0) + 4 * values.size() + trailingBytes, 0);
    std::memcpy(bytes.data(), counts, 8);
    if (runs) std::memcpy(bytes.data() + 8, positions.data(), 8 * positions.size());
    if (runs) std::memcpy(bytes.data() + 8 + 8 * counts[0], values.data(), 4 * values.size());
    return bytes;
}

}  // namespace k8322atest
