#pragma once
// The SPI decoder: on every sampling edge of the clock it takes one bit of the data line, groups
// the bits into words of the frame length inside chip-select windows, and appends the words to
// the MOSI and MISO timelines. It walks the capture edge by edge through the bus readers.
#include <vector>

#include "SpiSettings.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"

struct ItemStyle;

inline constexpr int kSpiWordItem = 1;  // item type of a decoded word

class CSpiDecoder {
public:
    CBusReader clock, chipSelect, mosi, miso;
    ResultTimeline mosiWords, misoWords;

    // The settings' bus indices into the readers (chip select only when one is chosen).
    void ApplySettings(const CSpiSettings& settings);
    // The readers of the buses in use onto the capture.
    BOOL LoadBuses(const CSpiSettings& settings, const DecodeContext& context);
    // The whole capture into the timelines of the rows in use. FALSE for a frame length below 1.
    BOOL Decode(const CSpiSettings& settings, const DecodeContext& context);

    // The words of output row `output`: MOSI, then MISO.
    const ResultTimeline& OutputTimeline(int output) const { return output == 0 ? mosiWords : misoWords; }
    // How a word looks (SpiPlug.cpp, beside the form whose fields it names).
    static const std::vector<ItemStyle>& ItemStyles();

private:
    // A data line being decoded: its reader, its words and the value of the word last read.
    // Both lines are read on the same clock edges, so one walk over the clock serves both.
    struct DataLine {
        const CBusReader* reader;
        ResultTimeline* words;
        DWORD value;
        int levelBit;  // where its level lies in a bit's levels
    };
    // The chip-select window the next word must lie in; FALSE when no window is left.
    BOOL SeekFrame(LONGLONG* position);
    // Chip select's next change: its windows are walked change by change.
    bool NextSelectChange(LONGLONG* position);
    // One word of frame-length bits over the clock's edges; FALSE when it is cut short (dropped).
    BOOL ReadWord(LONGLONG* position, CClockEdges& edges);

    bool m_useChipSelect = false;
    bool m_clearOnCsInvalid = true;
    bool m_samplesOnRise = true;
    bool m_lsbFirst = true;
    int m_frameLength = 8;
    LONGLONG m_captureEnd = 0;
    LONGLONG m_frameEnd = 0;
    LONGLONG m_selectStart = 0;  // the low stretch of chip select that the frame lies in
    LONGLONG m_selectEnd = 0;
    CChangeWalk m_selectSteps;
    LONGLONG m_wordStart = 0;
    LONGLONG m_wordEnd = 0;
    std::vector<DataLine> m_lines;
    std::vector<DWORD> m_levels;  // room for a word's levels where the walk does not hold them
};
