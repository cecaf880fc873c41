#pragma once
// The simulated QXK4164 as the command server's USB layer sees it: one device, four pipes, the
// register protocol on channel 1 (the driver's interface around the simulator, for these tests).
#include <memory>

#include "CommArea.h"
#include "drivers/sim/qxk4164/Qxk4164Model.h"

namespace sim {

class CQxk4164Device : public demo::ICommDevice {
public:
    static constexpr char kPath[] = "/sim/usb/QXK4164-0";
    explicit CQxk4164Device(std::shared_ptr<CQxk4164Model> model) : model_(std::move(model)) {}

    uint32_t Open(int* index, char* path) override;
    void Close() override { open_ = false; }
    int Enumerate(char (*paths)[demo::kPathChars]) override;
    bool Read(int channel, uint8_t* buffer, uint32_t length, uint32_t* count, uint32_t timeoutMs) override;
    bool Write(int channel, const uint8_t* buffer, uint32_t length, uint32_t* count, uint32_t timeoutMs) override;
    bool WriteRead(int channel, const uint8_t* out, uint32_t outLength, uint32_t* outCount, uint8_t* in,
                   uint32_t inLength, uint32_t* inCount, uint32_t timeoutMs) override;

private:
    std::shared_ptr<CQxk4164Model> model_;
    bool open_ = false;
};

}  // namespace sim
