#pragma once
// Signals synthesised from the protocols' own rules, for the plug-in tests, the runner and the
// benchmarks: clocked serial words (SPI, all four modes, chip-select frames), UART-like frames and
// edges at given positions.
#include <vector>

#include "EdgeCapture.h"

struct SerialLines {
    int chipSelect = -1;  // -1: none
    int clock = 0;
    int mosi = 1;
    int miso = -1;  // -1: none
};

struct SerialTiming {
    int mode = 0;  // SPI mode: CPOL = mode / 2, CPHA = mode % 2
    int bits = 8;
    bool msbFirst = true;
    LONGLONG halfPeriod = 4;   // samples per clock half period
    LONGLONG wordGap = 0;      // idle samples between words of a frame
    LONGLONG selectSetup = 4;  // chip select low to the first clock edge, last edge to chip select high
    int wordsPerFrame = 0;     // words between chip-select gaps; 0: one frame for all
    LONGLONG frameGap = 16;    // chip select high between frames
};

struct SerialWord {
    unsigned mosi = 0;
    unsigned miso = 0;
};

// Appends the words from `start`; returns the position after the last frame.
LONGLONG AddSerialWords(CSignalBuilder& signal, const SerialLines& lines, const SerialTiming& timing,
                        const std::vector<SerialWord>& words, LONGLONG start);

// 8N1 frames (idle high, start bit, 8 data bits LSB first, stop bit); returns the end.
LONGLONG AddUartFrames(CSignalBuilder& signal, int channel, const std::vector<unsigned char>& bytes,
                       LONGLONG bitSamples, LONGLONG start);

// The channel toggles at each position (ascending).
void AddEdges(CSignalBuilder& signal, int channel, const std::vector<LONGLONG>& positions);

// Levels one bit time each (true high) onto the channel from start; returns the end.
LONGLONG AddLineBits(CSignalBuilder& signal, int channel, const std::vector<bool>& levels, LONGLONG bitSamples,
                     LONGLONG start);

// One CAN frame as its sender puts it on the line: SOF, arbitration and control fields, data,
// CRC-15 over all of them, stuff bits after five equal bits up to the CRC's end, the CRC
// delimiter, an acknowledged ACK slot, its delimiter and the seven EOF bits. true is recessive.
struct CanFrameSpec {
    unsigned id = 0;  // 11 bits, or 29 when extended
    bool extended = false;
    bool remote = false;
    int dlc = -1;  // -1: the number of data bytes
    std::vector<unsigned char> data;
};
std::vector<bool> CanFrameBits(const CanFrameSpec& frame);
