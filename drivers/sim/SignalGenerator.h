#pragma once
// Known traffic on 32 channels as a function of time, in ticks of 5 ns (the 200 MHz base clock).
// Each track repeats a table of words, one entry per step of stepTicks, shifted onto its
// channels; the level of all channels at a tick is the OR of every track's current entry.
#include <cstdint>
#include <vector>

namespace vynsim {

struct Track {
    std::vector<uint32_t> pattern;  // one word per step, before the shift
    uint64_t stepTicks = 1;
    int shift = 0;  // first channel of the track
};

class SignalGenerator {
public:
    // The default traffic:
    //   ch 0      clock, period 8 ticks (25 MHz at 200 MHz sampling)
    //   ch 1-8    8-bit counter, one count per 64 ticks
    //   ch 9-10   I2C-like: SCL, SDA (start, address 0x50 write, ACK, data bytes, stop)
    //   ch 11-14  SPI-like: CS, SCK, MOSI, MISO, mode 0
    //   ch 15     serial, ModBus RTU requests (115200 baud, 8N2): read holding register 0 of slave 1
    //   ch 16     clock, period 1000 ticks (for the frequency meter)
    //   ch 17-24  slow 8-bit counter, one count per 4096 ticks
    //   ch 25     serial, the slave's ModBus RTU responses to ch 15 (register value 0x002A)
    //   ch 26-30  idle, 0
    //   ch 31     toggles every 3000 ticks
    static SignalGenerator Default();

    void AddTrack(Track track) { m_tracks.push_back(std::move(track)); }
    uint32_t Level(uint64_t tick) const;
    // Frequency of a channel driven by a two-step clock track, in Hz (0 when none drives it).
    double ClockFrequency(int channel) const;
    // Tick of the n-th edge of a clock track on the channel (rising: level 1 after it).
    uint64_t ClockEdgeTick(int channel, uint64_t n, bool rising) const;

private:
    const Track* ClockTrack(int channel) const;
    std::vector<Track> m_tracks;
};

// How long the simulated I2C master keeps SDA after SCL falls before it drives the next bit. The
// bus allows none (the level may change as SCL falls); a quarter of a bit is what most masters
// give.
enum class I2cHold { None, QuarterBit };

// I2C traffic on two channels (SCL on `firstChannel`, SDA on the next): idle, a START, the bytes
// each acknowledged by the target, a STOP; four quarters of `quarterTicks` a bit, SCL high for the
// middle two. Repeats.
Track I2cTrack(int firstChannel, const std::vector<uint8_t>& bytes, uint64_t quarterTicks,
               I2cHold hold = I2cHold::QuarterBit);

// Base-clock ticks per second.
constexpr double kTicksPerSecond = 2e8;

}  // namespace vynsim
