#pragma once
// What the simulated second-generation analyzers understand on the wire, stated here for the
// simulator alone: command codes, the packet and status-reply layouts, the register map, the
// control bits, the DAC port and the run words of a compressed capture. A driver constant that
// strays from these no longer meets the simulator.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vynsim::gen2wire {

inline constexpr char kInterfaceGuid[] = "{CCC0AE75-D46F-4065-9AFF-A03C014C3D61}";

// Command codes: the number in the low byte, its complement in the high byte.
inline constexpr uint16_t CMD_INFO = 0xFF00;
inline constexpr uint16_t CMD_DOWNLOAD_IMAGE = 0xFE01;
inline constexpr uint16_t CMD_READ_STATUS = 0xFD02;
inline constexpr uint16_t CMD_WRITE_REGS = 0xFC03;
inline constexpr uint16_t CMD_READ_REGS = 0xFB04;
inline constexpr uint16_t CMD_WRITE_BLOCK = 0xFA05;
inline constexpr uint16_t CMD_READ_BLOCK = 0xF906;
inline constexpr uint16_t CMD_READ_SAMPLES = 0xF708;
inline constexpr uint16_t CMD_DOWNLOAD_CRC = 0xF50A;

// The 64-byte command packet: u16 command, u16 bank, u32 address, u32 length, u32 spare, then
// up to 48 bytes of inline data.
inline constexpr size_t kPacketSize = 64;
inline constexpr size_t kInlineDataSize = 48;
inline constexpr size_t kPacketBank = 2;
inline constexpr size_t kPacketAddress = 4;
inline constexpr size_t kPacketLength = 8;
inline constexpr size_t kPacketData = 16;
inline constexpr size_t kCrcImageLength = 16;  // CMD_DOWNLOAD_CRC: the image's length and CRC-32
inline constexpr size_t kCrcImageCrc = 20;

// Fields of the reply to CMD_READ_STATUS.
namespace StatusReply {
inline constexpr size_t kVersion = 4;
inline constexpr size_t kBoardId = 8;
inline constexpr size_t kUsbVersion = 12;
inline constexpr size_t kFpgaVersion = 16;
inline constexpr size_t kSerial = 20;
inline constexpr size_t kFirmware = 28;
inline constexpr size_t kLoaderMarkerA = 30;
inline constexpr size_t kLoaderMarkerB = 32;
inline constexpr uint32_t kBoardQXK8322A = 0x1209;
inline constexpr uint32_t kBoardQX8351 = 0x1201;
inline constexpr uint32_t kFpgaUnconfigured = 0xFFFFFFFF;
}  // namespace StatusReply
inline constexpr uint16_t kLoaderNormal = 0x1234;  // both loader markers: the image loader runs
inline constexpr uint16_t kLoaderReady = 0x5678;

// The register map (bank 0 unless noted).
inline constexpr uint32_t REG_DAC_PORT = 0x00000004;
inline constexpr uint32_t REG_DATA_AREA1 = 0x00036000;
inline constexpr uint32_t REG_DATA_AREA2 = 0x0003A000;
inline constexpr uint32_t kDataAreaBytes = 16384;
inline constexpr uint32_t REG_DEVICE_STATUS = 0x82000000;  // 15 words
inline constexpr uint32_t REG_CTRL_STATUS = 0x82000030;
inline constexpr uint32_t REG_SAMPLE_MODULE = 0x82001000;
inline constexpr uint32_t REG_TRIG_PROGRAM = 0x82001400;
inline constexpr uint32_t REG_TRIG_PROGRAM_MEMORY = 0x82001404;  // bank 1
inline constexpr uint32_t REG_PROTO_TRIG = 0x82001440;
inline constexpr uint32_t REG_PROTO_PATTERN = 0x82001444;  // bank 1
inline constexpr uint32_t REG_PROTO_PARAMS = 0x82001448;
inline constexpr uint32_t REG_TRIGINFO = 0x82001800;
inline constexpr uint32_t REG_DATA_SAMPLE = 0x82001C00;
inline constexpr uint32_t REG_SAMPLE_MEMORY = 0x82002000;

// REG_CTRL_STATUS bits.
inline constexpr uint32_t kCtrlReset = 1u << 0;
inline constexpr uint32_t kCtrlRunning = 1u << 1;
inline constexpr uint32_t kCtrlPositionPriority = 1u << 2;
inline constexpr uint32_t kCtrlTriggered = 1u << 3;
inline constexpr uint32_t kCtrlWrapped = 1u << 4;

// The DAC port write {0x1E, 0x03, channel, code >> 4, (code & 0x0F) << 4}.
inline constexpr uint8_t kDacChannelPodA = 24;  // channels 0-15
inline constexpr uint8_t kDacChannelPodB = 25;  // channels 16-31

// A compressed capture's word with bit 31 set repeats the sample before it.
inline constexpr uint32_t kRunWordBit = 0x80000000u;

inline uint16_t Word16(const uint8_t* p, size_t at)
{
    uint16_t v;
    std::memcpy(&v, p + at, 2);
    return v;
}

inline uint32_t Word32(const uint8_t* p, size_t at)
{
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}

// The CRC-32 of the image download through the loader (reflected, polynomial 0xEDB88320).
inline uint32_t Crc32(const uint8_t* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

}  // namespace vynsim::gen2wire
