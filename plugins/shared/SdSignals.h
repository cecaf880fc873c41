#pragma once
// SD card traffic as a host and a card exchange it, in SPI mode and on the native bus.
//
// SPI mode, on CS 0, CLK 1, MOSI 2, MISO 3: each command in a chip-select stretch of its own with
// the card's answer (response, data blocks with start token and CRC16, data responses, busy
// bytes, the stop token of a multiple-block write).
//
// Native bus, on CLK 0, CMD 1 and DAT0.. from channel 2: command and response tokens on CMD, data
// blocks on 1, 4 or 8 lines at single or double data rate with CRC16 and end bit, the CRC status
// and busy period of writes; CMD12 ends multiple-block transfers.
#include <string>
#include <vector>

#include "plugins/testing/SignalSynth.h"

struct SdCommand {
    int index = 0;
    unsigned argument = 0;
    bool application = false;  // an ACMD (the caller sends CMD55 before it)
    bool dataError = false;    // SPI mode: a read answered with the data-error token 0x0D instead of a block
    bool silentCard = false;   // the card does not answer
    bool sameStretch = false;  // SPI mode: sent in the previous command's chip-select stretch, after it
};

// "[a]INDEX[:ARGUMENT][!],...": a an application command, ! a read the card refuses. False with
// the reason (naming the option) when the text is no such list.
bool ParseSdCommands(const std::string& text, const char* option, std::vector<SdCommand>* commands, std::string* why);
// The CRC7 of a command or response token's first bytes, and the CRC16 of a data block.
unsigned char SdCrc7(const unsigned char* bytes, int count);
unsigned SdCrc16(const std::vector<unsigned char>& bytes);
// The bytes of a block of command `index`, as the generators send them.
unsigned char SdBlockByte(int index, int block, int i);

struct SdSpiCard {
    SerialTiming timing;  // mode, clock and chip-select timing (8-bit words, most significant first)
    int blockLength = 16;
    int blocks = 2;  // blocks of CMD18 and CMD25
};

inline constexpr int kSdSpiChannels = 4;

LONGLONG AddSdSpiCommands(CSignalBuilder& signal, const SdSpiCard& card, const std::vector<SdCommand>& commands,
                          LONGLONG start);

struct SdNativeBus {
    int width = 4;  // 1, 4 or 8 DAT lines
    bool ddr = false;
    LONGLONG halfPeriod = 4;  // samples a clock half period, even
    int blockLength = 16;     // even
    int blocks = 2;           // blocks of CMD18 and CMD25
};

inline int SdNativeChannels(const SdNativeBus& bus) { return 2 + bus.width; }

// Appends the commands and the card's answers from start (the clock runs throughout); returns the end.
LONGLONG AddSdNativeCommands(CSignalBuilder& signal, const SdNativeBus& bus, const std::vector<SdCommand>& commands,
                             LONGLONG start);
