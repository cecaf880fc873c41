#pragma once
// SHT1x sensor transmissions synthesised from the sensor's interface rules, for the SHT1x plug-in's
// tests and the runner: the transmission start (DATA falls and rises again while SCK is high,
// with one low SCK pulse between), bytes clocked on SCK with DATA changing while SCK is low, the
// acknowledge clock after each byte, and the measurement wait (DATA released high after the
// command's acknowledge, pulled low when the result is ready).
#include <string>
#include <vector>

#include "plugins/testing/EdgeCapture.h"

struct Sht11Byte {
    unsigned value = 0;
    bool nack = false;
};

struct Sht11Frame {
    Sht11Byte command;
    bool wait = true;  // the measurement wait after the command (measurements only)
    std::vector<Sht11Byte> bytes;
};

// SCK on channel 0, DATA on channel 1, `half` samples a clock half period, `wait` samples of the
// measurement's busy time; returns the end.
LONGLONG AddSht11Frames(CSignalBuilder& signal, const std::vector<Sht11Frame>& frames, LONGLONG half, LONGLONG wait);

// "CMD[n][!][:BYTE[n],...];..." in hexadecimal: 'n' not acknowledged, '!' no measurement wait
// ("03:1a,2b,c4n" measures the temperature 0x1A2B with CRC 0xC4). The wait is made for every
// command but 06, 07 and 1e that has bytes after it. False with the reason.
bool ParseSht11Frames(const std::string& text, std::vector<Sht11Frame>* frames, std::string* why);
