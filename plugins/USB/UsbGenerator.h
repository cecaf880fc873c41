#pragma once
// USB 1.1 packets on DATA- 0 and DATA+ 1: NRZI with bit stuffing, SYNC, PID and its check nibble,
// the token, SOF, data and handshake bodies with their CRCs, and the end of packet.
#include <vector>

#include "plugins/testing/EdgeCapture.h"

struct UsbLine {
    bool fullSpeed = true;
    LONGLONG bitSamples = 4;  // samples a bit
    bool stuffing = true;     // false sends seven ones in a row as they are (a violation)
    int eopBits = 2;          // bit times of the SE0 that ends a packet
};

// Sends the bits (in line order, before stuffing) as one packet after SYNC, then the EOP; the line
// is idle (J) from `start` for `idleBits` bit times first. Returns the end of the packet's EOP.
LONGLONG AddUsbPacket(CSignalBuilder& signal, const UsbLine& line, const std::vector<bool>& bits, int idleBits,
                      LONGLONG start);
// The bits of a packet: the PID byte and its body, LSB first, with the CRC5 or CRC16 a body needs.
std::vector<bool> UsbTokenBits(int pid, int address, int endpoint);
std::vector<bool> UsbSofBits(int frame);
std::vector<bool> UsbDataBits(int pid, const std::vector<unsigned char>& bytes);
std::vector<bool> UsbHandshakeBits(int pid);
// Both lines low for `samples` (a bus reset when over 10 ms), then idle.
LONGLONG AddUsbSe0(CSignalBuilder& signal, const UsbLine& line, LONGLONG samples, LONGLONG start);
