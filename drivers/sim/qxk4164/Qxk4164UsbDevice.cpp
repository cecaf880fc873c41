/*
 * Carries the framed protocol between host transfers and the model. Bytes sent on channel 1 gather
 * in a request buffer; once a request is complete the model runs on the sending thread, and its
 * answer is queued for later reads. One lock guards both buffers, the abort counts and the answer
 * count, and the condition variable wakes reads that wait for an answer or an abort.
 */
#include "drivers/sim/qxk4164/Qxk4164UsbDevice.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace sim {
using namespace qxk4164wire;

namespace {
enum Pipe { kIn0 = 0, kOut0 = 1, kIn1 = 2, kOut1 = 3 };
}

CQxk4164UsbDevice::CQxk4164UsbDevice(std::shared_ptr<CQxk4164Model> model, int row)
    : model_(std::move(model)),
      row_(row == 1 ? 1 : 0)
{}

bool CQxk4164UsbDevice::Attach(const std::string& devicePath, std::shared_ptr<CQxk4164Model> model, int row)
{
    auto device = std::make_shared<CQxk4164UsbDevice>(std::move(model), row);
    return CSimUsbBus::Instance().Attach(kInterfaceRows[device->row_].guid, devicePath, device);
}

int CQxk4164UsbDevice::PipeIndex(const std::string& pipeName) const
{
    for (int k = 0; k < 4; ++k) {
        char name[8];
        // The number is two hex digits, so in row 1 the name PIPE86 gives index 2, channel 1's
        // input.
        std::snprintf(name, sizeof name, "PIPE%02x", kInterfaceRows[row_].pipeNumbers[k]);
        if (pipeName == name) return k;
    }
    return -1;
}

bool CQxk4164UsbDevice::HasPipe(const std::string& pipeName) const { return PipeIndex(pipeName) >= 0; }

DWORD CQxk4164UsbDevice::MaxPacketSize(const std::string& pipeName) const
{
    return PipeIndex(pipeName) == kIn1 ? DWORD(model_->PacketSize()) : kChannel0PacketSize;
}

int CQxk4164UsbDevice::Answered() const
{
    std::lock_guard guard(lock_);
    return answered_;
}

DWORD CQxk4164UsbDevice::Transfer(const std::string& pipeName, UsbDirection direction, BYTE* buffer, DWORD length,
                                  DWORD* transferred, DWORD timeoutMs)
{
    *transferred = 0;
    const int k = PipeIndex(pipeName);
    const bool out = direction == UsbDirection::Out;
    if (k < 0 || out != (k == kOut0 || k == kOut1)) return UsbError::InvalidParameter;
    if (k == kOut0) {
        *transferred = length;  // the reset packet: taken and forgotten
        return UsbError::Success;
    }
    if (k == kOut1) {
        Receive(buffer, length);
        *transferred = length;
        return UsbError::Success;
    }
    if (k == kIn1) return Answer(buffer, length, transferred, timeoutMs);
    std::unique_lock guard(lock_);
    // The count is sampled under the lock, so an abort made before this read does not cancel it;
    // only one that comes during the wait does.
    const unsigned aborts = aborts_[kIn0];
    arrived_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return aborts_[kIn0] != aborts; });
    return aborts_[kIn0] != aborts ? UsbError::OperationAborted : UsbError::Timeout;
}

void CQxk4164UsbDevice::AbortPipe(const std::string& pipeName)
{
    const int k = PipeIndex(pipeName);
    if (k < 0) return;
    std::lock_guard guard(lock_);
    ++aborts_[k];
    arrived_.notify_all();
}

void CQxk4164UsbDevice::Receive(const BYTE* bytes, DWORD length)
{
    std::lock_guard guard(lock_);
    for (DWORD i = 0; i < length; ++i)
        request_.push_back(row_ == 1 ? Translate(bytes[i]) : bytes[i]);
    const std::size_t packet = model_->PacketSize();
    // One transfer may complete several requests, or bring only part of one, which then stays
    // buffered until the next transfer.
    while (request_.size() >= kFrameSize) {
        // How much the request holds and how much its answer, from its header; a header that
        // does not parse is answered by one packet that no host takes for a status block.
        Header h;
        Framing framing;
        std::size_t outBytes = packet, inBytes = packet;
        if (ReadHeader(request_.data(), h) && h.command == kCommandRegister &&
            FramingOf(h.mode, h.param1, h.length, packet, framing)) {
            outBytes = framing.outBytes;
            inBytes = framing.inBytes;
        }
        // With 512-byte packets, a write of 600 data bytes takes 64 + 600 = 664 bytes, rounded up
        // to 1024, so it runs only once 1024 bytes are in.
        if (request_.size() < outBytes) return;
        std::vector<uint8_t> answer(inBytes, 0);
        // A refused request still gets its packets, zeroed so that nothing the model may have
        // filled in reaches the host.
        if (!model_->WriteRead(request_.data(), outBytes, answer.data(), inBytes, 0))
            std::fill(answer.begin(), answer.end(), 0);
        request_.erase(request_.begin(), request_.begin() + std::ptrdiff_t(outBytes));
        for (uint8_t b : answer)
            answer_.push_back(row_ == 1 ? Translate(b) : b);
        ++answered_;
        arrived_.notify_all();
    }
}

DWORD CQxk4164UsbDevice::Answer(BYTE* buffer, DWORD length, DWORD* transferred, DWORD timeoutMs)
{
    std::unique_lock guard(lock_);
    const unsigned aborts = aborts_[kIn1];
    arrived_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                      [&] { return !answer_.empty() || aborts_[kIn1] != aborts; });
    // The abort is tested first, so an answer that arrived as well stays queued for the next read.
    if (aborts_[kIn1] != aborts) return UsbError::OperationAborted;
    if (answer_.empty()) return UsbError::Timeout;
    // A read shorter than the queue takes its front and leaves the rest: 512 bytes out of 1024
    // leave 512 for the next read.
    const DWORD n = DWORD(std::min<std::size_t>(length, answer_.size()));
    std::copy_n(answer_.begin(), n, buffer);
    answer_.erase(answer_.begin(), answer_.begin() + n);
    *transferred = n;
    return UsbError::Success;
}

}  // namespace sim
