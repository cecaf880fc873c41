#pragma once
// The external bus of an MCS-51 running from external code memory, as its bus cycles put it on the
// lines: two ALE pulses a machine cycle, each latching an address (low byte on P0, high byte on
// P2) at its falling edge; a code read puts the byte on P0 while PSEN is low (still there where
// PSEN rises). An instruction of L bytes and C cycles reads its L bytes and then reads on
// (dummy fetches) to fill its 2C ALE pulses; MOVX reads its opcode, makes one dummy fetch and one
// external-data address cycle, then spends a data cycle without an ALE pulse.
#include <cstdint>
#include <vector>

#include "plugins/testing/EdgeCapture.h"

struct Mcs51Lines {
    int ale = 0;
    int psen = 1;
    int p0 = 2;  // 8 channels from here, lowest first
    int p2 = 10;
    LONGLONG step = 2;  // samples per step of a bus slot (six steps a slot)
};

// One instruction as executed: its code address, its bytes, its machine cycles.
struct Mcs51Executed {
    uint16_t address = 0;
    std::vector<uint8_t> bytes;
    int cycles = 1;
    bool movx = false;
};

inline constexpr int kMcs51Channels = 18;

// The bus at rest from position 0: ALE low, PSEN high, P0 floating high, P2 0.
void StartMcs51Bus(CSignalBuilder& signal, const Mcs51Lines& lines);
// One ALE slot latching `address`; with a byte, a code read of it follows. Returns the slot's end.
LONGLONG AddMcs51Slot(CSignalBuilder& signal, const Mcs51Lines& lines, uint16_t address, const uint8_t* byte,
                      LONGLONG at);
// The bus cycles of one instruction from `at`; returns their end.
LONGLONG AddMcs51Instruction(CSignalBuilder& signal, const Mcs51Lines& lines, const Mcs51Executed& instruction,
                             LONGLONG at);
// The buses a host would define over the lines: ALE, PSEN, P0 and P2 (in that order).
PlugBusArray Mcs51Buses(const Mcs51Lines& lines);
