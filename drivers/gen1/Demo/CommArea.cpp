#include "CommArea.h"

#include <algorithm>
#include <cstring>

#include "drivers/gen1/common/Bytes.h"
#include "platform/core/Trace.h"

namespace demo {

namespace {

uint32_t Field(const uint8_t* area, std::size_t at) { return gen1::GetU32(area + at); }
void SetField(uint8_t* area, std::size_t at, uint32_t v) { gen1::PutU32(area + at, v); }

bool SpanInDataRegion(uint32_t at, uint32_t length)
{
    return at >= kOutDataAt && at <= kAreaSize && length <= kAreaSize - at && length <= kDataRoom;
}

bool ChannelOk(const uint8_t* area) { return Field(area, kFieldChannel) <= 1; }

}  // namespace

bool CheckRequest(const uint8_t* area, std::string& why)
{
    switch (Field(area, kFieldCommand)) {
    case kCmdOpen:
        if (!std::memchr(area + kFieldPath, 0, kPathChars)) return why = "device path without an end", false;
        return true;
    case kCmdClose:
    case kCmdEnumerate: return true;
    case kCmdRead:
    case kCmdWrite:
        if (!ChannelOk(area)) return why = "channel past 1", false;
        if (!SpanInDataRegion(Field(area, kFieldDataAt), Field(area, kFieldLength)))
            return why = "data span outside the area", false;
        return true;
    case kCmdWriteRead:
        if (!ChannelOk(area)) return why = "channel past 1", false;
        if (!SpanInDataRegion(Field(area, kFieldOutAt), Field(area, kFieldOutLength)) ||
            !SpanInDataRegion(Field(area, kFieldInAt), Field(area, kFieldInLength)))
            return why = "data span outside the area", false;
        return true;
    default: return why = "unknown command", false;
    }
}

void ServeRequest(uint8_t* area, ICommDevice& device)
{
    std::string why;
    const uint32_t command = Field(area, kFieldCommand);
    if (!CheckRequest(area, why)) {
        VYN_TRACE("demo", "command server: request %u refused: %s", command, why.c_str());
        SetField(area, kFieldCommand, 0);
        return;
    }
    const int channel = int(Field(area, kFieldChannel));
    uint32_t result = 0;
    switch (command) {
    case kCmdOpen: {
        int index = int(Field(area, kFieldIndex));
        result = device.Open(&index, reinterpret_cast<char*>(area + kFieldPath));
        area[kFieldPath + kPathChars - 1] = 0;  // whatever the device did, the path keeps its end
        SetField(area, kFieldIndex, uint32_t(index));
        break;
    }
    case kCmdClose:
        device.Close();
        result = 1;
        break;
    case kCmdEnumerate: {
        char paths[kMaxDevices][kPathChars] = {};
        const int found = device.Enumerate(paths);
        for (auto& p : paths)
            p[kPathChars - 1] = 0;
        std::memcpy(area + kFieldPaths, paths, sizeof paths);
        result = found < 0 ? 0 : uint32_t(found > kMaxDevices ? kMaxDevices : found);
        break;
    }
    case kCmdRead:
    case kCmdWrite: {
        uint8_t* data = area + Field(area, kFieldDataAt);
        const uint32_t length = Field(area, kFieldLength), timeoutMs = Field(area, kFieldTimeout);
        uint32_t count = 0;
        result = command == kCmdRead ? device.Read(channel, data, length, &count, timeoutMs)
                                     : device.Write(channel, data, length, &count, timeoutMs);
        SetField(area, kFieldCount, std::min(count, length));
        break;
    }
    case kCmdWriteRead: {
        uint32_t outCount = 0, inCount = 0;
        result = device.WriteRead(channel, area + Field(area, kFieldOutAt), Field(area, kFieldOutLength), &outCount,
                                  area + Field(area, kFieldInAt), Field(area, kFieldInLength), &inCount,
                                  Field(area, kFieldWrTimeout));
        SetField(area, kFieldOutCount, std::min(outCount, Field(area, kFieldOutLength)));
        SetField(area, kFieldInCount, std::min(inCount, Field(area, kFieldInLength)));
        break;
    }
    }
    SetField(area, kFieldCommand, result);
}

std::string BoundedText(const uint8_t* bytes, std::size_t room)
{
    const void* end = std::memchr(bytes, 0, room);
    if (!end) return {};
    const std::size_t n = static_cast<const uint8_t*>(end) - bytes;
    for (std::size_t i = 0; i < n; ++i)
        if (bytes[i] < 0x20 || bytes[i] == 0x7F) return {};
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

}  // namespace demo
