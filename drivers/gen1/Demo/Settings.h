#pragma once
// The QXK4164's acquisition settings: nine little-endian words S0-S8, also addressed by byte, and
// their validation against the analyzer's model.
#include <array>
#include <cstddef>
#include <cstdint>

namespace demo {

constexpr uint32_t kRate100MHz = 100000000;
constexpr uint32_t kRate200MHz = 200000000;
constexpr uint32_t kMinRate = 1000;
constexpr std::size_t kStoreSamples = 0x80000;  // entries of one group's sample store
// The deepest capture the stores hold; deeper model depths are limited to it.
constexpr uint32_t kMaxDepthMinus1 = kStoreSamples - 1;
// The shallowest depth offered (the "1K " entry of the depth list).
constexpr uint32_t kMinDepthMinus1 = 1023;

enum ModelCode : uint32_t {
    kModel101 = 0x101AA,
    kModel102 = 0x102AA,
    kModel201 = 0x201AA,
    kModel301 = 0x301AA,
    kModel401 = 0x401AA,
};
bool IsKnownModel(uint32_t code);

struct CaptureSettings {
    static constexpr int kWords = 9;
    static constexpr std::size_t kBytes = kWords * 4;
    // Words and the bytes the driver addresses inside them.
    enum Word { kMaxDepth = 1, kDepth = 2, kRate = 3, kTriggerPercent = 4, kThreshold = 5, kSampleCount = 8 };
    enum Byte {
        kStartSelector = 0,
        kFastCapable = 1,
        kTriggerOnMonitor = 24,
        kExt0Enabled = 25,
        kExt0High = 26,
        kExt1Enabled = 27,
        kExt1High = 28,
        kExtCombineOr = 29,
    };
    static constexpr uint8_t kArmStartSelector = 4;

    std::array<uint32_t, kWords> S{};

    static CaptureSettings Defaults();
    uint8_t Get(Byte b) const { return uint8_t(S[b / 4] >> (8 * (b % 4))); }
    void Set(Byte b, uint8_t v)
    {
        const int shift = 8 * (b % 4);
        S[b / 4] = (S[b / 4] & ~(0xFFu << shift)) | uint32_t(v) << shift;
    }
    void ToBytes(uint8_t* out36) const;
    static CaptureSettings FromBytes(const uint8_t* in36);
    bool operator==(const CaptureSettings&) const = default;

    // Double-rate mode: the 200 MHz capability is set and the rate is 200 MHz.
    bool DoubleRate() const { return Get(kFastCapable) != 0 && S[kRate] == kRate200MHz; }
    // Samples before the trigger: S4 percent of the depth (64-bit, whatever a document holds).
    uint32_t PreTriggerCount() const;
};

// What validation reads of the connected analyzer.
struct ModelInfo {
    uint32_t code = 0;
    uint16_t hardwareVersion = 0;
};

// Brings the settings into range for the model: rate onto a divider of the maximum rate, depth a
// power-of-two fraction of the maximum depth within the sample stores, trigger position at most
// 100 %, threshold one of the four levels. Never divides by zero, whatever the words held.
void Validate(CaptureSettings& s, const ModelInfo& model);

// The nearest rate R / d (d a whole divider) to `requested`, R the maximum rate.
uint32_t RoundRate(uint32_t requested, uint32_t maxRate);

}  // namespace demo
