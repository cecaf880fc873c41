/*
 * Stands in for the USB layer by handing combined transfers on channel 1 to the simulated
 * analyzer. Open must come first: until then writes and transfers fail. Plain writes are accepted
 * in full but their bytes are dropped, and plain reads time out. Transfer counts are zeroed up
 * front, so a failed exchange reports nothing moved.
 */
#include "drivers/gen1/Demo/tests/Qxk4164CommDevice.h"

#include <cstring>

namespace sim {

uint32_t CQxk4164Device::Open(int* index, char* path)
{
    if (index) *index = 1;
    if (path) std::strcpy(path, kPath);
    open_ = true;
    // Two packet sizes share the result, the model's in the upper half and 64 in the lower: 512
    // gives 0x02000040.
    const uint32_t packet1 = uint32_t(model_->PacketSize());
    return packet1 << 16 | 64;
}

int CQxk4164Device::Enumerate(char (*paths)[demo::kPathChars])
{
    std::strcpy(paths[0], kPath);
    return 1;
}

bool CQxk4164Device::Read(int, uint8_t*, uint32_t, uint32_t* count, uint32_t)
{
    // Nothing is ever pending on the input pipes: a flushing read times out.
    *count = 0;
    return false;
}

bool CQxk4164Device::Write(int, const uint8_t*, uint32_t length, uint32_t* count, uint32_t)
{
    *count = open_ ? length : 0;
    return open_;
}

bool CQxk4164Device::WriteRead(int channel, const uint8_t* out, uint32_t outLength, uint32_t* outCount, uint8_t* in,
                               uint32_t inLength, uint32_t* inCount, uint32_t timeoutMs)
{
    *outCount = *inCount = 0;
    if (!open_ || channel != 1 || !model_->WriteRead(out, outLength, in, inLength, timeoutMs)) return false;
    *outCount = outLength;
    *inCount = inLength;
    return true;
}

}  // namespace sim
