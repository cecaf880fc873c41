/*
 * Finds analyzers, opens one with its four pipes and moves data over two channels. A scan fills a
 * list of paths with their interface rows; opening takes an entry of that list, and its row
 * decides the pipe numbers and whether WriteRead translates bytes. Plain reads and writes go
 * through Pieces, combined ones through cycles sized by NextCycle, and both use Transfer for the
 * single bulk transfer. When a transfer reports the device gone, the pipes are closed and the same
 * entry is opened again.
 */
#include "UsbPipeDevice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "Frame.h"
#include "platform/core/Trace.h"

namespace demo {

namespace {
// The values are indexes into pipes_, not the device's pipe numbers; OpenEntry fills pipes_ in the
// order of the row.
constexpr int kPipeIn[2] = {0, 2};   // by channel
constexpr int kPipeOut[2] = {1, 3};  // by channel

void TranslateBytes(uint8_t* bytes, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = TranslateByte(bytes[i]);
}
}  // namespace

std::string PipeName(uint8_t pipeNumber)
{
    char name[8];
    std::snprintf(name, sizeof name, "PIPE%02x", pipeNumber);
    return name;
}

CycleSizes NextCycle(uint32_t outLeft, uint32_t inLeft, uint32_t packetSize, bool firstCycle)
{
    CycleSizes c;
    // With a packet size of 512 and 100000 bytes each way, the first cycle writes 65280 and reads
    // 64768, one packet less; the second writes the remaining 34720 and reads the remaining 35232.
    c.write = std::min(outLeft, kCycleBytes);
    if (outLeft > c.write) {
        // More out data follow: the device answers only what this cycle's data already asked for.
        const uint32_t read = inLeft <= packetSize ? 0 : firstCycle ? c.write - std::min(packetSize, c.write) : c.write;
        c.read = std::min(read, inLeft);
    } else {
        c.read = std::min(inLeft, kCycleBytes);
    }
    return c;
}

int CUsbPipeDevice::Scan()
{
    found_ = 0;
    for (auto& p : paths_)
        p.clear();
    for (int row = 0; row < 2; ++row) {
        for (const std::string& path : UsbEnumerateInterfaces(kInterfaceRows[row].guid)) {
            if (found_ == kMaxDevices) return found_;
            // A path must leave room for the terminating zero in the callers' kPathChars buffers.
            if (path.size() >= kPathChars) {
                VYN_TRACE("demo", "device path of %zu characters skipped", path.size());
                continue;
            }
            paths_[found_] = path;
            rows_[found_] = row;
            ++found_;
        }
    }
    return found_;
}

int CUsbPipeDevice::Enumerate(char (*paths)[kPathChars])
{
    Scan();
    // All kMaxDevices rows of the caller's array are written; those past the found devices become
    // empty strings.
    for (int i = 0; i < kMaxDevices; ++i) {
        std::memset(paths[i], 0, kPathChars);
        paths_[i].copy(paths[i], kPathChars - 1);
    }
    return found_;
}

// index receives the number of devices found and is not a choice; when it is null no scan is made
// and the last list is used. path is read and written: it names the wanted device and gets the
// path of the entry chosen, which is the first when nothing matches. Returns 0 on failure.
uint32_t CUsbPipeDevice::Open(int* index, char* path)
{
    if (open_) Close();
    if (index) {
        *index = Scan();
        if (*index == 0) {
            VYN_TRACE("demo", "no analyzer of either interface row present");
            return 0;
        }
    }
    int entry = 0;
    if (path) {
        const std::size_t length = strnlen(path, kPathChars - 1);
        for (int i = 0; i < found_; ++i) {
            if (paths_[i].compare(0, std::string::npos, path, length) == 0) {
                entry = i;
                break;
            }
        }
        std::memset(path, 0, kPathChars);
        paths_[entry].copy(path, kPathChars - 1);
    }
    return OpenEntry(entry);
}

uint32_t CUsbPipeDevice::OpenEntry(int entry)
{
    if (entry >= found_ || paths_[entry].empty()) {
        VYN_TRACE("demo", "no device path stored at entry %d", entry);
        return 0;
    }
    const InterfaceRow& row = kInterfaceRows[rows_[entry]];
    for (int k = 0; k < 4; ++k) {
        const std::string pipePath = paths_[entry] + "\\" + PipeName(row.pipeNumbers[k]);
        DWORD error = 0;
        pipes_[k] = UsbOpenPipe(pipePath, &error);
        if (!pipes_[k]) {
            VYN_TRACE("demo", "pipe %s not opened (error %u)", pipePath.c_str(), error);
            // Closes the pipes opened so far, as a device is used with all four or not at all.
            Close();
            return 0;
        }
    }
    packet0_ = UsbGetMaxPacketSize(pipes_[0]);
    packet1_ = UsbGetMaxPacketSize(pipes_[2]);
    // Each size has to fit 16 bits of the result, and a zero size is refused. Two sizes of 512
    // give 0x02000200.
    if (packet0_ == 0 || packet1_ == 0 || packet0_ > 0xFFFF || packet1_ > 0xFFFF) {
        VYN_TRACE("demo", "device %s: packet sizes %u and %u not usable", paths_[entry].c_str(), packet0_, packet1_);
        Close();
        return 0;
    }
    translate_ = rows_[entry] == 1;
    current_ = entry;
    open_ = true;
    return packet1_ << 16 | packet0_;
}

void CUsbPipeDevice::Close()
{
    for (UsbPipe*& pipe : pipes_) {
        if (!pipe) continue;
        UsbAbortPipe(pipe);
        UsbClosePipe(pipe);
        pipe = nullptr;
    }
    open_ = false;
    lastResult_ = 0;
}

void CUsbPipeDevice::Reopen()
{
    VYN_TRACE("demo", "device %s reported gone: pipes closed and opened again", paths_[current_].c_str());
    Close();
    // No new scan is made: Close leaves the path list and current_ alone. If opening fails, open_
    // stays false and Usable turns later calls away.
    OpenEntry(current_);
}

bool CUsbPipeDevice::Usable(int channel) const
{
    return open_ && (channel == 0 || channel == 1) && pipes_[kPipeIn[channel]] && pipes_[kPipeOut[channel]];
}

DWORD CUsbPipeDevice::Transfer(int k, UsbDirection direction, uint8_t* buffer, uint32_t length, uint32_t* moved,
                               uint32_t timeoutMs)
{
    DWORD transferred = 0;
    // The count is then held to the requested length, so callers do not advance past their buffer.
    const DWORD result = UsbBulkTransfer(pipes_[k], direction, buffer, length, &transferred, timeoutMs);
    *moved = std::min<DWORD>(transferred, length);
    if (result == UsbError::Timeout) UsbAbortPipe(pipes_[k]);
    if (result != UsbError::Success)
        VYN_TRACE("demo", "pipe %d: transfer of %u bytes failed (error %u, %u moved)", k, length, result, *moved);
    return result;
}

bool CUsbPipeDevice::Pieces(int k, UsbDirection direction, uint8_t* buffer, uint32_t length, uint32_t* count,
                            uint32_t timeoutMs)
{
    for (uint32_t at = 0; at < length;) {
        // A length of 20000 goes as 8192, 8192 and 3616 bytes, and the timeout holds for each
        // piece, not for the whole.
        const uint32_t piece = std::min(kPipePieceBytes, length - at);
        uint32_t moved = 0;
        lastResult_ = Transfer(k, direction, buffer + at, piece, &moved, timeoutMs);
        *count += moved;
        at += moved;
        if (lastResult_ == UsbError::DeviceNotConnected) Reopen();
        if (lastResult_ != UsbError::Success) return false;
        // A read cut short counts as success, and the caller learns the size from count; a short
        // write fails.
        if (moved < piece) return direction == UsbDirection::In;  // a short packet ends a read
    }
    return true;
}

bool CUsbPipeDevice::Read(int channel, uint8_t* buffer, uint32_t length, uint32_t* count, uint32_t timeoutMs)
{
    *count = 0;
    if (!Usable(channel)) return false;
    return Pieces(kPipeIn[channel], UsbDirection::In, buffer, length, count, timeoutMs);
}

bool CUsbPipeDevice::Write(int channel, const uint8_t* buffer, uint32_t length, uint32_t* count, uint32_t timeoutMs)
{
    *count = 0;
    if (!Usable(channel)) return false;
    // The transfer API takes a mutable buffer for both directions; a write only reads it.
    return Pieces(kPipeOut[channel], UsbDirection::Out, const_cast<uint8_t*>(buffer), length, count, timeoutMs);
}

bool CUsbPipeDevice::WriteRead(int channel, const uint8_t* out, uint32_t outLength, uint32_t* outCount, uint8_t* in,
                               uint32_t inLength, uint32_t* inCount, uint32_t timeoutMs)
{
    *outCount = *inCount = 0;
    if (!Usable(channel)) return false;
    // A copy, because translation works in place and the caller's data are const.
    std::vector<uint8_t> sent(out, out + outLength);
    if (translate_) TranslateBytes(sent.data(), sent.size());
    const int outPipe = kPipeOut[channel], inPipe = kPipeIn[channel];
    bool ok = true;
    // A successful cycle moves at least one byte, so the loop ends; with both lengths 0 it does
    // not run.
    for (bool first = true; ok && (*outCount < outLength || *inCount < inLength); first = false) {
        const CycleSizes c = NextCycle(outLength - *outCount, inLength - *inCount, packet1_, first);
        // The read is pending while the write goes out: the device answers as the data arrive.
        DWORD readResult = UsbError::Success;
        uint32_t readMoved = 0;
        std::atomic<bool> readDone{false};
        std::thread reader;
        if (c.read)
            reader = std::thread([&] {
                readResult = Transfer(inPipe, UsbDirection::In, in + *inCount, c.read, &readMoved, timeoutMs);
                readDone = true;
            });
        uint32_t written = 0;
        const DWORD writeResult =
            c.write ? Transfer(outPipe, UsbDirection::Out, sent.data() + *outCount, c.write, &written, timeoutMs)
                    : UsbError::Success;
        // No answer comes to a request that did not go out: cancel the pending read (the abort
        // waits for it to end), again if it was not submitted yet when the last abort came.
        while (writeResult != UsbError::Success && reader.joinable() && !readDone) {
            UsbAbortPipe(pipes_[inPipe]);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The thread writes to locals of this cycle, so it must end before they are read or go out
        // of scope, and before Reopen closes its pipe.
        if (reader.joinable()) reader.join();
        *outCount += written;
        *inCount += readMoved;
        // The write's error goes first, since a failed read may just be its cancellation.
        lastResult_ = writeResult != UsbError::Success ? writeResult : readResult;
        if (writeResult == UsbError::DeviceNotConnected || readResult == UsbError::DeviceNotConnected) {
            Reopen();
            // The request is not repeated on the reopened device; the caller gets false.
            ok = false;
            break;
        }
        ok = lastResult_ == UsbError::Success && written == c.write && readMoved == c.read;
    }
    // Done after a failure too, for the bytes that did arrive.
    if (translate_) TranslateBytes(in, *inCount);
    return ok;
}

}  // namespace demo
