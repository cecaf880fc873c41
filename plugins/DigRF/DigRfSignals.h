#pragma once
// DigRF-style signals on data 0, clock 1, enable 2 (the DigRF plug-in's default buses): control
// frames and the sample packets of the five packet kinds.
#include <vector>

#include "plugins/testing/EdgeCapture.h"

struct DigRfLines {
    int data = 0;
    int clock = 1;
    int enable = 2;
};

struct DigRfTiming {
    LONGLONG halfPeriod = 4;  // samples a clock half period
    LONGLONG frameGap = 24;   // enable low and the clock stopped between frames or packets
    int addressBits = 7;
    int dataBits = 16;
    bool fallingEdge = false;   // RxTx: bits are sampled on the falling clock edge (clock idles high)
    bool enableGlitch = false;  // control frames: a one-sample enable pulse just before each frame
};

struct DigRfFrame {
    bool read = false;
    unsigned address = 0;
    unsigned data = 0;
};

enum class DigRfKind { kTxStream, kTxBlock, kRxX1, kRxX2, kRx16 };

// Control frames: enable high over the read/write bit and the address, the data next (a write
// keeps enable high, a read drops it and waits two clock periods first); data are sampled on the
// rising clock edge. Returns the end.
LONGLONG AddDigRfCtrlFrames(CSignalBuilder& signal, const DigRfLines& lines, const DigRfTiming& timing,
                            const std::vector<DigRfFrame>& frames, LONGLONG start);

// Packets of one kind: Tx words (4 bits; a stream holds each bit over 24 clock periods), or I and
// Q words (X1: 8 + 8 bits taking turns, X2: 8 bits each, Q on the enable line, back to back
// without framing; Rx 16: 16 I bits, then 16 Q bits). Values are I (or Tx) and Q. Returns the end.
struct DigRfPacket {
    unsigned i = 0;
    unsigned q = 0;
};
LONGLONG AddDigRfPackets(CSignalBuilder& signal, const DigRfLines& lines, const DigRfTiming& timing, DigRfKind kind,
                         const std::vector<DigRfPacket>& packets, LONGLONG start);
