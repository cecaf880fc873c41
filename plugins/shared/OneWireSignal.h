#pragma once
// Single-wire pulse-width signals (1-Wire, and SDQ, which codes its bits the same way): the line
// idles high; a reset is a long low answered by a presence low; each bit is a time slot that
// begins with a falling edge, a short low for 1 and a long low for 0.
#include <vector>

#include "plugins/testing/EdgeCapture.h"

// Phase lengths in microseconds.
struct OneWireTiming {
    double resetLow, resetHigh, presenceLow, presenceHigh;
    double zeroLow, zeroHigh, oneLow, oneHigh;
    double idle;  // high after a transaction's last bit
};
// Standard speed, and overdrive ("high speed").
OneWireTiming OneWireStandardTiming();
OneWireTiming OneWireOverdriveTiming();

class COneWireSignal {
public:
    COneWireSignal(CSignalBuilder& signal, int channel, const OneWireTiming& timing, double samplesPerUs)
        : m_signal(signal),
          m_channel(channel),
          m_timing(timing),
          m_perUs(samplesPerUs)
    {}
    LONGLONG Position() const { return m_position; }
    // A low of lowUs, then a high of highUs.
    void Pulse(double lowUs, double highUs);
    void Reset(bool presence = true);
    // With spikeUs, a low spike of that length halfway through the bit's high phase.
    void Bit(bool one, double spikeUs = 0);
    // The bits of each byte, least significant first.
    void Bytes(const std::vector<unsigned>& bytes);
    void Idle() { Hold(m_timing.idle); }
    void Hold(double us);
    // A reset that no presence answers, so the transaction before it ends on a falling edge.
    void Close();

private:
    LONGLONG Samples(double us) const;

    CSignalBuilder& m_signal;
    int m_channel;
    OneWireTiming m_timing;
    double m_perUs;
    LONGLONG m_position = 0;
};
