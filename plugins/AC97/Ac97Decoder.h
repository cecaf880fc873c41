#pragma once
// The AC97 decoder: frames of 13 slots (a 16-bit TAG and twelve 20-bit slots) read at the falling
// edges of the bit clock from SDATA_IN and SDATA_OUT, each frame opened by the SYNC pulse. A frame
// whose slots all read goes whole into its line's row: the TAG, the command (OUT) or status (IN)
// address and data, and slots 3 to 12.
#include "Ac97Settings.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"

enum Ac97ItemType {
    kAc97Tag = 1,
    kAc97CommandAddress = 2,
    kAc97CommandData = 3,
    kAc97StatusAddress = 4,
    kAc97StatusData = 5,
    kAc97Slot3 = 6,  // slots 3 to 12: types 6 to 15
};
inline constexpr int kAc97Slots = 13;

struct ItemStyle;

class CAc97Decoder {
public:
    CBusReader clock, sync, out, in;
    ResultTimeline outFrames, inFrames;

    void ApplySettings(const CAc97Settings& settings);
    BOOL LoadBuses(const CAc97Settings& settings, const DecodeContext& context);
    // FALSE when SYNC is never low.
    BOOL Decode(const CAc97Settings& settings, const DecodeContext& context);

    // The items of output row `output`: the form's OUT row first, then IN.
    const ResultTimeline& OutputTimeline(int output) const { return output == 0 ? outFrames : inFrames; }
    // How its item types look (in Ac97Plug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();

private:
    // A slot's place and its value on each line read.
    struct Slot {
        DWORD values[2] = {};
        LONGLONG start = 0;
        LONGLONG end = 0;
    };
    // The lines from pos: where frames and slots lie does not depend on the data, so lines that
    // start at the same place are read together, in one walk.
    void DecodeLines(LONGLONG pos, const std::vector<const CBusReader*>& lines);
    // From pos (where SYNC is low, or rises) to the next frame: pos at the rising clock edge the
    // TAG starts from, tagLimit where the TAG's first 15 bits must end, frameLimit where the
    // frame's slots must (the next frame's SYNC rise). False at the capture end.
    bool FindFrameStart(LONGLONG& pos, LONGLONG& tagLimit, LONGLONG& frameLimit) const;
    // The rising clock edge where the TAG of the frame opened by a SYNC pulse from rise to fall
    // starts; false when the pulse is a glitch (or the clock stops).
    bool TagStart(LONGLONG rise, LONGLONG fall, LONGLONG* tag) const;
    // The rise of the next SYNC pulse after `from` that opens a frame; the capture end when none.
    LONGLONG NextFrameSync(LONGLONG from) const;
    // A slot of `bits` bits from the falling clock edges after pos (the last bit read, or where a
    // TAG starts) on, pos left at its last bit; false (pos at `limit` or the capture end) when one
    // of its first bits lies past `limit` or the clock stops first.
    bool ReadSlot(LONGLONG& pos, LONGLONG limit, Slot& slot, int bits, CClockEdges& edges);
    // The frame read into the row of line `line` (of the lines read): OUT's or IN's.
    void StoreFrame(int line, bool isOut);

    LONGLONG m_captureEnd = 0;
    Slot m_slots[kAc97Slots];
    // Where each line read's level lies in a bit's levels.
    int m_levelBits[2] = {};
    int m_lineCount = 0;
};
