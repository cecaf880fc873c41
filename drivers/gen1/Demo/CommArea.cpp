/*
 * Carries out one command at a time from a memory area shared with another process. ServeRequest
 * copies the command fields into a Request, checks that copy, passes it to the ICommDevice and
 * writes the outcome back into the area. The command field doubles as the reply, ending up with
 * the result in place of the command. Transfer data is not copied: the device reads and writes it
 * in the area itself.
 */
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
    // The order matters: once at <= kAreaSize holds, the unsigned subtraction cannot wrap, whereas
    // at + length could. With at 16 bytes before the end, a length of 16 passes and 17 fails; a
    // length of 0 passes even at the very end.
    return at >= kOutDataAt && at <= kAreaSize && length <= kAreaSize - at && length <= kDataRoom;
}

// Another process may change the area at any time: each field is read once, here, and the copy
// is what is checked and used.
struct Request {
    uint32_t command = 0;
    uint32_t index = 0;    // Open; also the channel of the transfers
    uint32_t dataAt = 0;   // Read, Write; WriteRead: where the data going out lies
    uint32_t length = 0;   // Read, Write; WriteRead: its length
    uint32_t timeout = 0;  // Read, Write
    uint32_t inAt = 0;     // WriteRead
    uint32_t inLength = 0;
    uint32_t writeReadTimeout = 0;
    char path[kPathChars] = {};  // Open
};
// ReadRequest reads each of these fields once for several commands, which works only while their
// offsets coincide.
static_assert(kFieldChannel == kFieldIndex && kFieldOutAt == kFieldDataAt && kFieldOutLength == kFieldLength);

Request ReadRequest(const uint8_t* area)
{
    Request r;
    r.command = Field(area, kFieldCommand);
    r.index = Field(area, kFieldIndex);
    r.dataAt = Field(area, kFieldDataAt);
    r.length = Field(area, kFieldLength);
    r.timeout = Field(area, kFieldTimeout);
    r.inAt = Field(area, kFieldInAt);
    r.inLength = Field(area, kFieldInLength);
    r.writeReadTimeout = Field(area, kFieldWrTimeout);
    // For other commands the path stays all zeros.
    if (r.command == kCmdOpen) std::memcpy(r.path, area + kFieldPath, kPathChars);
    return r;
}

bool CheckRequest(const Request& r, std::string& why)
{
    switch (r.command) {
    case kCmdOpen:
        // Serve hands the path to the device as a C string, so a zero must lie within its
        // kPathChars bytes.
        if (!std::memchr(r.path, 0, kPathChars)) return why = "device path without an end", false;
        return true;
    case kCmdClose:
    case kCmdEnumerate: return true;
    case kCmdRead:
    case kCmdWrite:
        if (r.index > 1) return why = "channel past 1", false;
        if (!SpanInDataRegion(r.dataAt, r.length)) return why = "data span outside the area", false;
        return true;
    case kCmdWriteRead:
        if (r.index > 1) return why = "channel past 1", false;
        if (!SpanInDataRegion(r.dataAt, r.length) || !SpanInDataRegion(r.inAt, r.inLength))
            return why = "data span outside the area", false;
        return true;
    default: return why = "unknown command", false;
    }
}

uint32_t Serve(const Request& r, uint8_t* area, ICommDevice& device)
{
    const int channel = int(r.index);
    switch (r.command) {
    case kCmdOpen: {
        // The device gets a pointer to a local copy and may change the index; the value it leaves
        // goes back into the area.
        int index = int(r.index);
        char path[kPathChars];
        std::memcpy(path, r.path, kPathChars);
        const uint32_t sizes = device.Open(&index, path);
        path[kPathChars - 1] = 0;  // whatever the device did, the path keeps its end
        std::memcpy(area + kFieldPath, path, kPathChars);
        SetField(area, kFieldIndex, uint32_t(index));
        return sizes;
    }
    case kCmdClose: device.Close(); return 1;
    case kCmdEnumerate: {
        char paths[kMaxDevices][kPathChars] = {};
        const int found = device.Enumerate(paths);
        for (auto& p : paths)
            p[kPathChars - 1] = 0;
        std::memcpy(area + kFieldPaths, paths, sizeof paths);
        // A negative count becomes 0 and one above kMaxDevices is cut to it, so the reply never
        // exceeds the paths stored.
        return found < 0 ? 0 : uint32_t(found > kMaxDevices ? kMaxDevices : found);
    }
    case kCmdRead:
    case kCmdWrite: {
        uint32_t count = 0;
        const bool done = r.command == kCmdRead ? device.Read(channel, area + r.dataAt, r.length, &count, r.timeout)
                                                : device.Write(channel, area + r.dataAt, r.length, &count, r.timeout);
        // The reported count is capped at the length asked for: if 64 bytes were requested and the
        // device says 80, the area gets 64.
        SetField(area, kFieldCount, std::min(count, r.length));
        return done;
    }
    case kCmdWriteRead: {
        uint32_t outCount = 0, inCount = 0;
        const bool done = device.WriteRead(channel, area + r.dataAt, r.length, &outCount, area + r.inAt, r.inLength,
                                           &inCount, r.writeReadTimeout);
        SetField(area, kFieldOutCount, std::min(outCount, r.length));
        SetField(area, kFieldInCount, std::min(inCount, r.inLength));
        return done;
    }
    default: return 0;
    }
}

}  // namespace

// The verdict holds for this one reading of the area; ServeRequest reads and checks afresh.
bool CheckRequest(const uint8_t* area, std::string& why) { return CheckRequest(ReadRequest(area), why); }

void ServeRequest(uint8_t* area, ICommDevice& device)
{
    const Request request = ReadRequest(area);
    std::string why;
    if (!CheckRequest(request, why)) {
        VYN_TRACE("demo", "command server: request %u refused: %s", request.command, why.c_str());
        // A refused request gets 0, the same reply as a failed transfer, and the device is not
        // called.
        SetField(area, kFieldCommand, 0);
        return;
    }
    // Serve runs to its end before the command field is overwritten, so counts and paths are
    // stored ahead of the result.
    SetField(area, kFieldCommand, Serve(request, area, device));
}

std::string BoundedText(const uint8_t* bytes, std::size_t room)
{
    // Without a zero inside room the text is refused whole, not cut short. One control character
    // also empties the result, while bytes from 0x80 up pass.
    const void* end = std::memchr(bytes, 0, room);
    if (!end) return {};
    const std::size_t n = static_cast<const uint8_t*>(end) - bytes;
    for (std::size_t i = 0; i < n; ++i)
        if (bytes[i] < 0x20 || bytes[i] == 0x7F) return {};
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

}  // namespace demo
