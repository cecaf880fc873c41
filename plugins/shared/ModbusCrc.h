#pragma once
// CRC-16/MODBUS: the reflected polynomial 0xA001, starting at 0xFFFF, no final exclusive or; sent
// low byte first. A byte at a time from a table built at compile time: the decoder runs it over
// the characters as they come (over bytes that end with their CRC it ends at 0), the generator
// appends it.
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr uint16_t kModbusCrcStart = 0xFFFF;

namespace modbus_crc_detail {
constexpr std::array<uint16_t, 256> MakeTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
        table[byte] = static_cast<uint16_t>(crc);
    }
    return table;
}
inline constexpr std::array<uint16_t, 256> kTable = MakeTable();
}  // namespace modbus_crc_detail

// The CRC so far (kModbusCrcStart before the first byte) after one more byte.
constexpr uint16_t ModbusCrcStep(uint16_t crc, uint8_t byte)
{
    return static_cast<uint16_t>((crc >> 8) ^ modbus_crc_detail::kTable[(crc ^ byte) & 0xFFu]);
}

constexpr uint16_t ModbusCrc(const uint8_t* bytes, std::size_t count)
{
    uint16_t crc = kModbusCrcStart;
    for (std::size_t i = 0; i < count; ++i)
        crc = ModbusCrcStep(crc, bytes[i]);
    return crc;
}
