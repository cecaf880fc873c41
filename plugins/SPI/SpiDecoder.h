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
    // The bits of a word as they come, as a number in the frame's bit order (0 above 32 bits).
    class WordBits {
    public:
        void Start(bool lsbFirst)
        {
            m_lsbFirst = lsbFirst;
            m_value = 0;
            m_weight = 1;
            m_length = 0;
        }
        void Push(bool bit)
        {
            Add(DWORD{bit}, &m_value, &m_weight);
            ++m_length;
        }
        // Push(level(words[k])) for k = 0, step, 2 * step, ... below end, in locals: the level of
        // a line of one channel, 0 or 1.
        void PushEach(const DWORD* words, int end, int step, CBusReader::WordValue level)
        {
            DWORD value = m_value;
            DWORD weight = m_weight;
            for (int k = 0; k < end; k += step)
                Add(static_cast<DWORD>(level(words[k])), &value, &weight);
            m_value = value;
            m_weight = weight;
            m_length += (end + step - 1) / step;
        }
        DWORD Value() const { return m_length <= 32 ? m_value : 0; }

    private:
        // A bit (0 or 1) onto a value: least significant first, at the weight the bit before left
        // (past 32 bits the weight is 0 and the value is not used); else the bits before move up.
        void Add(DWORD bit, DWORD* value, DWORD* weight) const
        {
            if (m_lsbFirst)
                *value |= *weight & (0u - bit);
            else
                *value = (*value << 1) | bit;
            *weight <<= 1;
        }

        bool m_lsbFirst = true;
        DWORD m_value = 0;
        DWORD m_weight = 1;
        int m_length = 0;
    };
    // A data line being decoded: its reader, its words and the bits of the word under way. Both
    // lines are read on the same clock edges, so one walk over the clock serves both.
    struct DataLine {
        const CBusReader* reader;
        ResultTimeline* words;
        WordBits bits;
    };
    // The chip-select window the next word must lie in; FALSE when no window is left.
    BOOL SeekFrame(LONGLONG* position);
    // One word of frame-length bits read at once from the clock's changes that `walk` holds, as
    // ReadWord reads it, when they tell how it ends; kNotHeld (nothing read) otherwise or without
    // a walk.
    enum HeldWord { kNotHeld, kWordRead, kWordDropped };
    HeldWord ReadHeldWord(LONGLONG* position, CChangeWalk* walk);
    // One word of frame-length bits over the clock's edges as `edges` gives them (the data lines'
    // levels with each sampling edge); FALSE when it is cut short (dropped).
    template <class ClockEdges>
    BOOL ReadWord(LONGLONG* position, ClockEdges& edges);
    template <class ClockEdges>
    void DecodeWords(ClockEdges& edges);

    bool m_useChipSelect = false;
    bool m_clearOnCsInvalid = true;
    bool m_samplesOnRise = true;
    bool m_lsbFirst = true;
    int m_frameLength = 8;
    LONGLONG m_captureEnd = 0;
    LONGLONG m_frameEnd = 0;
    LONGLONG m_selectStart = 0;  // the low stretch of chip select that the frame lies in
    LONGLONG m_selectEnd = 0;
    LONGLONG m_wordStart = 0;
    LONGLONG m_wordEnd = 0;
    std::vector<DataLine> m_lines;
};
