#pragma once
// HDQ frames: a host break (a long low and a recovery high), seven address bits and the
// read/write bit from the host, then eight data bits from the host (write) or the device (read),
// each bit a slot that begins with a falling edge, a short low for 1 and a long one for 0.
#include "plugins/testing/EdgeCapture.h"

// Phase lengths in microseconds.
struct HdqTiming {
    double breakLow = 200, recovery = 50;
    double hostOneLow = 30, hostZeroLow = 100, hostCycle = 200;
    double directionCycle = 250;  // the R/W bit's slot, up to the first data bit
    double deviceOneLow = 40, deviceZeroLow = 100, deviceCycle = 200;
    double firstAddressLow = 0;  // when not 0, the first address bit's low instead
    double idle = 300;           // high after the frame
};

class CHdqSignal {
public:
    CHdqSignal(CSignalBuilder& signal, int channel, double samplesPerUs);
    void Frame(bool write, int address, int data, const HdqTiming& timing = {});
    // A short low pulse, so the last frame's final bit ends on a falling edge.
    void Close();
    LONGLONG Position() const { return m_position; }
    void Hold(double us);

private:
    void Pulse(double lowUs, double cycleUs);
    LONGLONG Samples(double us) const;

    CSignalBuilder& m_signal;
    int m_channel;
    double m_perUs;
    LONGLONG m_position = 0;
};
