/*
 * Packs and unpacks unsigned integers byte by byte, lowest first, so neither the host's byte order
 * nor the pointer's alignment matters.
 */
#pragma once
// Little-endian fields of the first-generation packets, replies and records.
#include <cstdint>

namespace gen1 {

// Higher bits are dropped: 0x12345 is stored as 45 23.
inline void PutU16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline uint32_t GetU16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t GetU24(const uint8_t* p) { return GetU16(p) | uint32_t(p[2]) << 16; }
inline uint32_t GetU32(const uint8_t* p) { return GetU16(p) | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace gen1
