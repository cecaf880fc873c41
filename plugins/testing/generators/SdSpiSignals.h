#pragma once
// SD card traffic in SPI mode on CS 0, CLK 1, MOSI 2, MISO 3: each command in a chip-select
// stretch of its own with the card's answer as a card gives it (response, data blocks with start
// token and CRC16, data responses, busy bytes, the stop token of a multiple-block write).
#include <vector>

#include "SignalSynth.h"

struct SdSpiCommand {
    int index = 0;
    unsigned argument = 0;
    bool application = false;  // an ACMD (the caller sends CMD55 before it)
    bool dataError = false;    // a read answered with the data-error token 0x0D instead of a block
    bool silentCard = false;   // the card leaves MISO high
    bool sameStretch = false;  // sent in the previous command's chip-select stretch, after it
};

struct SdSpiCard {
    SerialTiming timing;  // mode, clock and chip-select timing (8-bit words, most significant first)
    int blockLength = 16;
    int blocks = 2;  // blocks of CMD18 and CMD25
};

inline constexpr int kSdSpiChannels = 4;

// The bytes of a block of command `index`, as the generator sends them.
unsigned char SdSpiBlockByte(int index, int block, int i);

LONGLONG AddSdSpiCommands(CSignalBuilder& signal, const SdSpiCard& card, const std::vector<SdSpiCommand>& commands,
                          LONGLONG start);
