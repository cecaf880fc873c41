#pragma once
// The Spiform decoder: the command frames of AT25F-style serial flash on an SPI bus (mode 0, most
// significant bit first). Per chip-select frame it reads the opcode from SI and then its operands
// (status value, 24-bit address, data bytes) from SI or SO, and appends them to the SI and SO
// timelines.
#include "SpiformSettings.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"

// The name of an opcode or field code; null for codes outside the table.
const char* SpiformCodeName(int code);

struct ItemStyle;

class CSpiformDecoder {
public:
    CBusReader chipSelect, clock, hold, si, so;
    ResultTimeline siItems, soItems;

    void ApplySettings(const CSpiformSettings& settings);
    BOOL LoadBuses(const DecodeContext& context);
    BOOL Decode(const DecodeContext& context);

    // The items of output row `output`, counted in the form's output rows.
    const ResultTimeline& OutputTimeline(int output) const { return output == 0 ? siItems : soItems; }
    // How its item types look (in SpiformPlug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();

private:
    // One frame from the next chip-select falling edge; false when it cannot be decoded whole.
    bool DecodeCommandFrame(LONGLONG* position);
    // count bits of line on the clock's rising edges up to limit, most significant first; false,
    // the position at the limit, when an edge lies beyond it.
    bool ReadBits(LONGLONG* position, LONGLONG limit, const CBusReader& line, int count, int* value) const;
    // A field of count bits appended to the line's timeline from the position on.
    bool ReadField(LONGLONG* position, LONGLONG frameEnd, bool fromSo, int count, int code);

    LONGLONG m_captureEnd = 0;
};
