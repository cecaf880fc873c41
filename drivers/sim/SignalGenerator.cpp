#include "SignalGenerator.h"

#include <stdexcept>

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

// An asynchronous serial line: idle high; each byte a start bit (low), eight data bits least
// significant first and `stopBits` stop bits (high). The bytes go out from bit `firstBit` of a
// round of `roundBits` bits, which then repeats.
Track SerialLine(int channel, const std::vector<uint8_t>& bytes, int stopBits, size_t firstBit, size_t roundBits,
                 uint64_t bitTicks)
{
    Track t{std::vector<uint32_t>(roundBits, 1), bitTicks, channel};
    size_t bit = firstBit;
    for (uint8_t byte : bytes) {
        t.pattern.at(bit++) = 0;
        for (int b = 0; b < 8; ++b)
            t.pattern.at(bit++) = (byte >> b) & 1;
        bit += static_cast<size_t>(stopBits);
    }
    if (bit > roundBits) throw std::length_error("the serial bytes do not fit their round");
    return t;
}

// A ModBus RTU exchange at 115200 baud, eight data bits, no parity, two stop bits (eleven bits a
// character): the master asks slave 1 for holding register 0 on one line, the slave answers 0x002A
// on the other, 3.5 characters after the request. A round is short enough that a capture of 2.62 ms
// (512K samples at 200 MHz) holds a whole request and a whole response wherever it starts.
void AddModBusExchange(SignalGenerator& g, int requestChannel, int responseChannel)
{
    constexpr uint64_t kBitTicks = 1736;  // 115207 baud at 200 MHz, within 0.01 % of 115200
    constexpr int kStopBits = 2;
    constexpr size_t kCharacterBits = 11;
    constexpr size_t kRoundBits = 212;
    const std::vector<uint8_t> request = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};  // CRC 0x0A84
    const std::vector<uint8_t> response = {0x01, 0x03, 0x02, 0x00, 0x2A, 0x39, 0x9B};       // CRC 0x9B39
    const size_t responseStart = request.size() * kCharacterBits + 39;                      // 3.5 characters later
    g.AddTrack(SerialLine(requestChannel, request, kStopBits, 0, kRoundBits, kBitTicks));
    g.AddTrack(SerialLine(responseChannel, response, kStopBits, responseStart, kRoundBits, kBitTicks));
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

Track I2cTrack(int firstChannel, const std::vector<uint8_t>& bytes, uint64_t quarterTicks, I2cHold hold)
{
    constexpr uint32_t kScl = 1, kSda = 2;
    const bool holds = hold == I2cHold::QuarterBit;
    Track t{{}, quarterTicks, firstChannel};
    auto put = [&](uint32_t w, int n) {
        for (int i = 0; i < n; ++i)
            t.pattern.push_back(w);
    };
    // SCL low for two quarters with SDA set up for the bit (after the hold, if any), then high.
    auto bit = [&](uint32_t sda) {
        put(sda, holds ? 1 : 2);
        put(sda | kScl, 2);
        if (holds) put(sda, 1);
    };
    put(kScl | kSda, 7);   // idle
    put(kScl, 2);          // start: SDA falls while SCL is high
    if (holds) put(0, 1);  // SCL falls; SDA holds its level a quarter before the first bit
    for (uint8_t byte : bytes) {
        for (int b = 7; b >= 0; --b)
            bit(((byte >> b) & 1) ? kSda : 0);
        bit(0);  // ACK from the target: SDA low during the ninth clock
    }
    put(0, holds ? 1 : 2);
    put(kScl, 2);  // stop: SDA rises while SCL is high
    put(kScl | kSda, 8);
    return t;
}

SignalGenerator SignalGenerator::Default()
{
    SignalGenerator g;
    g.AddTrack(Clock(0, 4));
    g.AddTrack(Counter(1, 8, 64));
    g.AddTrack(I2cTrack(9, {0xA0, 0x12, 0x34}, 40));
    g.AddTrack(Spi(11, {0x9F, 0x00, 0x55}, {0xFF, 0xC2, 0xAA}, 24));
    AddModBusExchange(g, 15, 25);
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
