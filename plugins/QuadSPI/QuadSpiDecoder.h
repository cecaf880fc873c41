#pragma once
// The QuadSPI decoder: command frames of serial NOR flash on chip select, clock and four data
// lines. Per chip-select frame it reads the opcode on IO0, looks it up in the chosen family's
// command table and reads the command's phases (address, dummy cycles, register or ID values,
// data) on one, two or four lines, all into one timeline.
#include <map>
#include <vector>

#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"
#include "plugins/QuadSPI/QuadSpiSettings.h"

// Item codes: 1 to 50 the commands (value: the opcode), then the fields.
enum QuadSpiItem {
    kQuadSpiAddr = 52,
    kQuadSpiDummy = 53,
    kQuadSpiSeriData = 54,
    kQuadSpiDualData = 55,
    kQuadSpiQuadData = 56,
    kQuadSpiRegVal = 57,
    kQuadSpiIdVal = 58,
    kQuadSpiError = 59,
};
inline constexpr int kQuadSpiLastCommand = 50;

// The name of an item code ("RDARY", "Addr", ...); null for a code without one.
const char* QuadSpiItemName(int code);

enum class QuadSpiPhaseLines { kIo0 = 0, kIo1 = 1, kDual = 2, kQuad = 3 };

struct QuadSpiPhase {
    QuadSpiPhaseLines lines;
    int field;  // kQuadSpiAddr, kQuadSpiDummy, kQuadSpiSeriData, kQuadSpiRegVal or kQuadSpiIdVal
    int bits;   // 0: bytes up to the frame end (always the last phase)
};

struct QuadSpiCommand {
    int code = 0;
    std::vector<QuadSpiPhase> phases;
};

// The family's command table by opcode; empty for a family outside 0..3.
std::map<int, QuadSpiCommand> BuildCommandTable(int family);

struct ItemStyle;

class CQuadSpiDecoder {
public:
    CBusReader chipSelect, clock, io[4];
    ResultTimeline items;

    void ApplySettings(const CQuadSpiSettings& settings);
    BOOL LoadBuses(const DecodeContext& context);
    BOOL Decode(const CQuadSpiSettings& settings, const DecodeContext& context);

    // The items of its one output row.
    const ResultTimeline& OutputTimeline(int) const { return items; }
    // How its item types look (in QuadSpiPlug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();

private:
    bool ReadCommandFrame(LONGLONG* position);
    // bits bits on the clock's rising edges up to limit; dummy cycles are counted, not kept.
    bool ReadPhaseBits(LONGLONG* position, LONGLONG limit, int bits, QuadSpiPhaseLines lines, bool skip,
                       unsigned long long* value) const;
    void Fail(LONGLONG start, LONGLONG frameEnd, LONGLONG* position);

    std::map<int, QuadSpiCommand> m_table;
    LONGLONG m_captureEnd = 0;
    bool m_afterFixedCommand = false;  // the position is where such a command ended, in its window
};
