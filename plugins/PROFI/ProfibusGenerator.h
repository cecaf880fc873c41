#pragma once
// PROFIBUS FDL telegrams as a sender puts them on the line: the bytes of SD1 (0x10), SD2 (0x68,
// the length twice and the delimiter again), SD3 (0xA2, 8 data bytes), SD4 (0xDC) and the short
// acknowledgement (0xE5), with the frame check octet (the sum of DA, SA, FC and the data) and the
// end delimiter 0x16; then either as UART characters of 11 bits (start, 8 data bits least
// significant first, even parity, stop) or as frames of the synchronous Manchester layer
// (preamble 10101010, start delimiter 1 N+ N- 1 0 N- N+ 0, octets most significant bit first, end
// delimiter 1 N+ N- N+ N- 1 0 1; a 1 is high then low). A synchronous frame carries the telegram
// without its check octet and end delimiter and ends with a 16-bit frame check (CRC-CCITT).
#include <string>
#include <vector>

#include "plugins/testing/EdgeCapture.h"

struct ProfibusTelegram {
    int sd = 0x10;
    int da = 0, sa = 0, fc = 0;
    std::vector<unsigned char> data;
};

std::vector<unsigned char> ProfibusTelegramBytes(const ProfibusTelegram& telegram);
std::vector<unsigned char> ProfibusSyncFrameBytes(const ProfibusTelegram& telegram);
// "sd1:DA:SA:FC", "sd2:DA:SA:FC:DATA", "sd3:DA:SA:FC:DATA", "sd4:DA:SA" or "sc" (hexadecimal);
// false with the reason.
bool ParseProfibusTelegram(const std::string& text, ProfibusTelegram* telegram, std::string* why);
// The characters' levels (true high) of the bytes, back to back.
std::vector<bool> ProfibusUartLevels(const std::vector<unsigned char>& bytes);
// One synchronous frame of the bytes onto the channel from `start` (the line low there); returns
// where its end delimiter ends.
LONGLONG AddProfibusSyncFrame(CSignalBuilder& signal, int channel, const std::vector<unsigned char>& bytes,
                              LONGLONG bitSamples, LONGLONG start);
