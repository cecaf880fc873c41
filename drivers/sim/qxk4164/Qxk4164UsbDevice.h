#pragma once
// The simulated QXK4164 on the simulated USB bus: the four bulk pipes of an interface row. What
// goes out on channel 1's output pipe is collected until a whole request (header and payload, as
// the header's framing asks) has arrived; the model's answer then waits on channel 1's input
// pipe. Channel 0's output takes the reset packet; nothing ever arrives on channel 0's input.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/sim/qxk4164/Qxk4164Model.h"
#include "platform/usb/UsbSimBus.h"

namespace sim {

class CQxk4164UsbDevice : public ISimUsbDevice {
public:
    static constexpr DWORD kChannel0PacketSize = 64;

    // row: 0 or 1, as the driver's interface rows; a row-1 device sees every byte translated.
    CQxk4164UsbDevice(std::shared_ptr<CQxk4164Model> model, int row = 0);

    bool HasPipe(const std::string& pipeName) const override;
    DWORD Transfer(const std::string& pipeName, UsbDirection direction, BYTE* buffer, DWORD length, DWORD* transferred,
                   DWORD timeoutMs) override;
    void AbortPipe(const std::string& pipeName) override;
    DWORD MaxPacketSize(const std::string& pipeName) const override;

    // Attaches a model under its row's interface class at `devicePath`; false when the path is taken.
    static bool Attach(const std::string& devicePath, std::shared_ptr<CQxk4164Model> model, int row = 0);

    // Requests the model answered, for tests.
    int Answered() const;

private:
    int PipeIndex(const std::string& pipeName) const;
    void Receive(const BYTE* bytes, DWORD length);
    DWORD Answer(BYTE* buffer, DWORD length, DWORD* transferred, DWORD timeoutMs);

    std::shared_ptr<CQxk4164Model> model_;
    int row_;
    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<uint8_t> request_;  // channel-1 bytes of the request being collected
    std::deque<uint8_t> answer_;    // channel-1 bytes waiting for the host
    unsigned aborts_[4] = {};       // per pipe: an abort cancels only what waits on its own pipe
    int answered_ = 0;
};

}  // namespace sim
