#pragma once
// DSA handshakes on three active-low lines, idle high: STB (the sender's strobe), ACK (the
// receiver's answer) and DATA. Each piece takes `phase` samples per step and returns its end.
//   start condition: DATA falls, ACK pulses low, DATA rises;
//   bit:             DATA set, STB falls, ACK falls, STB rises (DATA is taken), ACK rises;
//   acknowledge:     DATA low (ACK) or high (NACK), ACK falls, STB falls, ACK rises, STB rises,
//                    DATA released.
#include "plugins/testing/EdgeCapture.h"

struct DsaLines {
    int stb = 0;
    int ack = 1;
    int data = 2;
    LONGLONG phase = 10;
};

LONGLONG AddDsaStart(CSignalBuilder& signal, const DsaLines& lines, LONGLONG at);
LONGLONG AddDsaBit(CSignalBuilder& signal, const DsaLines& lines, int bit, LONGLONG at);
LONGLONG AddDsaAck(CSignalBuilder& signal, const DsaLines& lines, bool acknowledged, LONGLONG at);
// A start condition, the command and data bytes (most significant bit first) and the acknowledge.
LONGLONG AddDsaFrame(CSignalBuilder& signal, const DsaLines& lines, int command, int data, bool acknowledged,
                     LONGLONG at);
