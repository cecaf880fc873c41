#pragma once
// Modbus serial frames as line levels (true high): RTU frames are the bytes and their CRC-16 (low
// byte first) as 8-bit characters; ASCII frames are ':', the bytes and their LRC as upper-case
// hexadecimal digits, then CR LF, as 7-bit characters. Parity 0 none, 1 even, 2 odd.
#include <vector>

struct ModbusLineSpec {
    bool ascii = false;
    int parity = 0;
    int gapBits = 40;          // idle before each frame and after the last
    int characterGapBits = 0;  // idle between the characters of a frame
};

std::vector<bool> ModbusLineLevels(const std::vector<std::vector<unsigned char>>& frames, const ModbusLineSpec& spec);
