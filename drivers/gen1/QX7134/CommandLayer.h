#pragma once
// The QX7134's command layer over the port library: CmdPacket14 exchanges, register reads and
// writes (longer writes split into packets), bulk reads, the image download. One driver-wide lock
// keeps each request and its reply together; every failure says why through the trace.
#include <cstdint>
#include <string>

#include "Protocol.h"
#include "platform/core/Types.h"

namespace qx7134 {

class CCommandLayer {
public:
    // The exchange of a plain command: false when it could not be sent or the reply did not echo
    // the code and its complement.
    bool Command(uint8_t code, uint32_t parameter, uint8_t (&reply)[kReplySize]);
    bool ReadDeviceInformation(DeviceInformation* info);
    bool WriteRegister(uint16_t reg, const uint8_t* data, int length, bool plain = false);
    bool WriteRegisterByte(uint16_t reg, uint8_t value, bool plain = false)
    {
        return WriteRegister(reg, &value, 1, plain);
    }
    bool ReadRegister(uint16_t reg, uint16_t count, uint8_t* out);
    // count bytes from a plain register on the data pipe; false unless every byte came.
    bool BulkRead(uint16_t reg, uint32_t count, uint8_t* out);
    bool DownloadImage(const std::string& path);

private:
    bool Send(const uint8_t* packet, int length, const char* what);
};

}  // namespace qx7134
