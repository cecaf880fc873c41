/*
 * Moves the packets built by the protocol functions over the port library's two pipes. Requests
 * and short answers share the command pipe; bulk reads and image bytes take the data pipe.
 * ReadDeviceInformation and DownloadImage build on Command, which checks the reply's echo, while
 * the register methods send their own packets and check only how many bytes moved. No step is
 * retried, so after a false result part of a transfer may already have reached the analyzer.
 */
#include "CommandLayer.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "PortLib.h"
#include "StandInGuard.h"
#include "platform/core/Trace.h"

namespace qx7134 {

namespace {
// Every exchange of the driver, whichever device object makes it.
std::recursive_mutex& DriverLock()
{
    // Recursive because DownloadImage holds it while it calls Command, which takes it again; a
    // plain mutex would lock up there.
    static std::recursive_mutex lock;
    return lock;
}
using Guard = std::lock_guard<std::recursive_mutex>;

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    uint8_t buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return bytes;
}
}  // namespace

bool CCommandLayer::Send(const uint8_t* packet, int length, const char* what)
{
    DWORD written = 0;
    // A short write counts as a failure; the remaining bytes are not sent separately.
    if (WritePort(kDevice, kCommandPipe, const_cast<uint8_t*>(packet), DWORD(length), &written, kTimeoutMs) &&
        written == DWORD(length))
        return true;
    VYN_TRACE(kTraceArea, "%s: %lu of %d bytes went out on pipe %d", what, (unsigned long)written, length,
              kCommandPipe);
    return false;
}

bool CCommandLayer::Command(uint8_t code, uint32_t parameter, uint8_t (&reply)[kReplySize])
{
    Guard guard(DriverLock());
    const auto packet = CmdPacket14(code, parameter);
    if (!Send(packet.data(), kCommandSize, "command")) return false;
    DWORD read = 0;
    if (!ReadPort(kDevice, kCommandPipe, reply, kReplySize, &read, kTimeoutMs) || read != kReplySize) {
        VYN_TRACE(kTraceArea, "command %d: %lu of %d reply bytes came", code, (unsigned long)read, kReplySize);
        return false;
    }
    // Judged only once all 16 bytes are in: code 2 must come back as 02 FD.
    if (!ReplyAccepted(reply, code)) {
        VYN_TRACE(kTraceArea, "command %d: the reply begins %02X %02X", code, reply[0], reply[1]);
        return false;
    }
    return true;
}

bool CCommandLayer::ReadDeviceInformation(DeviceInformation* info)
{
    uint8_t reply[kReplySize] = {};
    if (!Command(kCmdDeviceInfo, 0, reply)) return false;
    *info = ParseDeviceInformation(reply);
    return true;
}

// Holds the lock over all the packets, so no other exchange falls between the parts of one value.
// A packet that fails leaves the earlier ones written; a length of 0 sends nothing and succeeds.
bool CCommandLayer::WriteRegister(uint16_t reg, const uint8_t* data, int length, bool plain)
{
    Guard guard(DriverLock());
    for (const auto& packet : RegisterWritePackets(reg, plain, data, length)) {
        if (!Send(packet.data(), int(packet.size()), "register write")) {
            VYN_TRACE(kTraceArea, "register %03X: write of %d bytes failed", reg, length);
            return false;
        }
    }
    return true;
}

bool CCommandLayer::ReadRegister(uint16_t reg, uint16_t count, uint8_t* out)
{
    Guard guard(DriverLock());
    const auto packet = RegisterReadPacket(kOpRegisterRead, RegisterAddress(reg, false), count);
    if (!Send(packet.data(), int(packet.size()), "register read")) return false;
    DWORD read = 0;
    if (!ReadPort(kDevice, kCommandPipe, out, count, &read, kTimeoutMs) || read != count) {
        VYN_TRACE(kTraceArea, "register %03X: %lu of %u bytes came back", reg, (unsigned long)read, unsigned(count));
        return false;
    }
    return true;
}

bool CCommandLayer::BulkRead(uint16_t reg, uint32_t count, uint8_t* out)
{
    Guard guard(DriverLock());
    const auto packet = RegisterReadPacket(kOpBulkRead, RegisterAddress(reg, true), uint16_t(count));
    // The packet carries the count in 16 bits, so a larger one is refused here before its
    // shortened form is sent. A full ring needs 2048 * 5 = 10240.
    if (count > 0xFFFF || !Send(packet.data(), int(packet.size()), "bulk read")) return false;
    for (uint32_t got = 0; got < count;) {
        DWORD read = 0;
        // The data may come in several pieces. A read of 0 bytes ends the attempt, since the loop
        // would otherwise make no progress.
        if (!ReadPort(kDevice, kDataPipe, out + got, count - got, &read, kTimeoutMs) || read == 0) {
            VYN_TRACE(kTraceArea, "bulk read %03X: pipe %d stopped after %u of %u bytes", reg, kDataPipe, unsigned(got),
                      unsigned(count));
            return false;
        }
        got += read;
    }
    return true;
}

bool CCommandLayer::DownloadImage(const std::string& path)
{
    // Read before the lock is taken, so other exchanges do not wait for the disk.
    const std::vector<uint8_t> image = ReadFile(path);
    if (image.empty()) {
        VYN_TRACE(kTraceArea, "image download: cannot read \"%s\"", path.c_str());
        return false;
    }
    if (portlib::RefuseSimulatorStandIn(portlib::StandInKind::Image, image.data(), image.size(), kTraceArea,
                                        path.c_str()))
        return false;
    Guard guard(DriverLock());
    uint8_t reply[kReplySize] = {};
    if (!Command(kCmdImageDownload, uint32_t(image.size()), reply)) return false;
    for (size_t sent = 0; sent < image.size();) {
        const DWORD piece = DWORD(std::min<size_t>(kImagePiece, image.size() - sent));
        DWORD written = 0;
        if (!WritePort(kDevice, kDataPipe, const_cast<uint8_t*>(image.data() + sent), piece, &written, kTimeoutMs) ||
            written == 0) {
            VYN_TRACE(kTraceArea, "image download: pipe %d failed at byte %zu of %zu", kDataPipe, sent, image.size());
            return false;
        }
        // Steps by what was written, not by what was offered, so a short write resumes at the
        // right byte. With full writes, 2500 bytes go out as 1024, 1024 and 452.
        sent += written;
    }
    // the closing reply says nothing the driver uses; it is read so that it is not taken for the
    // reply of the next command
    uint8_t closing[kClosingReplySize];
    DWORD read = 0;
    // The result is ignored: a missing closing reply does not fail the download.
    ReadPort(kDevice, kCommandPipe, closing, kClosingReplySize, &read, kClosingReplyTimeoutMs);
    return true;
}

}  // namespace qx7134
