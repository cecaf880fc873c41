#include "SignalGenerator.h"

#include <string>

namespace vynsim {

namespace {

Track Clock(int channel, uint64_t halfPeriodTicks) { return {{0, 1}, halfPeriodTicks, channel}; }

Track Counter(int firstChannel, int bits, uint64_t stepTicks)
{
    Track t{{}, stepTicks, firstChannel};
    for (uint32_t v = 0; v < (1u << bits); ++v)
        t.pattern.push_back(v);
    return t;
}

// UART 8N1: idle high, start bit low, eight data bits LSB first, stop bit high.
Track Uart(int channel, const std::string& text, uint64_t bitTicks)
{
    Track t{{}, bitTicks, channel};
    for (int i = 0; i < 4; ++i)
        t.pattern.push_back(1);
    for (unsigned char c : text) {
        t.pattern.push_back(0);
        for (int b = 0; b < 8; ++b)
            t.pattern.push_back((c >> b) & 1);
        t.pattern.push_back(1);
        t.pattern.push_back(1);
    }
    return t;
}

// I2C: bit 0 SCL, bit 1 SDA; four steps a bit (SDA changes only while SCL is low).
Track I2c(int firstChannel, const std::vector<uint8_t>& bytes, uint64_t quarterTicks)
{
    constexpr uint32_t kScl = 1, kSda = 2;
    Track t{{}, quarterTicks, firstChannel};
    auto put = [&](uint32_t w, int n) {
        for (int i = 0; i < n; ++i)
            t.pattern.push_back(w);
    };
    put(kScl | kSda, 8);  // idle
    put(kScl, 2);         // start: SDA falls while SCL is high
    for (size_t i = 0; i <= bytes.size(); ++i) {
        for (int b = 7; b >= 0 && i < bytes.size(); --b) {
            const uint32_t sda = ((bytes[i] >> b) & 1) ? kSda : 0;
            put(sda, 1);
            put(sda | kScl, 2);
            put(sda, 1);
        }
        if (i < bytes.size()) {  // ACK from the target: SDA low during the ninth clock
            put(0, 1);
            put(kScl, 2);
            put(0, 1);
        }
    }
    put(0, 1);
    put(kScl, 2);  // stop: SDA rises while SCL is high
    put(kScl | kSda, 8);
    return t;
}

// SPI mode 0: bit 0 CS (active low), bit 1 SCK, bit 2 MOSI, bit 3 MISO; two steps a bit.
Track Spi(int firstChannel, const std::vector<uint8_t>& mosi, const std::vector<uint8_t>& miso, uint64_t halfTicks)
{
    constexpr uint32_t kCs = 1, kSck = 2, kMosi = 4, kMiso = 8;
    Track t{{}, halfTicks, firstChannel};
    for (int i = 0; i < 6; ++i)
        t.pattern.push_back(kCs);
    for (size_t i = 0; i < mosi.size(); ++i)
        for (int b = 7; b >= 0; --b) {
            const uint32_t data = (((mosi[i] >> b) & 1) ? kMosi : 0) | (((miso[i] >> b) & 1) ? kMiso : 0);
            t.pattern.push_back(data);         // data set up while SCK is low
            t.pattern.push_back(data | kSck);  // sampled on the rising edge
        }
    for (int i = 0; i < 6; ++i)
        t.pattern.push_back(kCs);
    return t;
}

}  // namespace

SignalGenerator SignalGenerator::Default()
{
    SignalGenerator g;
    g.AddTrack(Clock(0, 4));
    g.AddTrack(Counter(1, 8, 64));
    g.AddTrack(I2c(9, {0xA0, 0x12, 0x34}, 40));
    g.AddTrack(Spi(11, {0x9F, 0x00, 0x55}, {0xFF, 0xC2, 0xAA}, 24));
    g.AddTrack(Uart(15, "vynTrace\r\n", 16));
    g.AddTrack(Clock(16, 500));
    g.AddTrack(Counter(17, 8, 4096));
    g.AddTrack(Clock(31, 3000));
    return g;
}

uint32_t SignalGenerator::Level(uint64_t tick) const
{
    uint32_t level = 0;
    for (const Track& t : m_tracks)
        level |= t.pattern[(tick / t.stepTicks) % t.pattern.size()] << t.shift;
    return level;
}

const Track* SignalGenerator::ClockTrack(int channel) const
{
    for (const Track& t : m_tracks)
        if (t.shift == channel && t.pattern == std::vector<uint32_t>{0, 1}) return &t;
    return nullptr;
}

double SignalGenerator::ClockFrequency(int channel) const
{
    const Track* t = ClockTrack(channel);
    return t ? kTicksPerSecond / double(2 * t->stepTicks) : 0;
}

uint64_t SignalGenerator::ClockEdgeTick(int channel, uint64_t n, bool rising) const
{
    const Track* t = ClockTrack(channel);
    if (!t) return n;  // no clock: every tick counts as an edge
    return (2 * n + (rising ? 1 : 2)) * t->stepTicks;
}

}  // namespace vynsim
