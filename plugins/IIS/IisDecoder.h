#pragma once
// The IIS decoder: each half-period of the word select WS carries one channel word, read from the
// serial data SD at the rising edges of the bit clock SCK, in I2S (one bit late), left-justified
// or right-justified alignment. Words go to the row of all words and to the row of their WS level.
#include "IisSettings.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"

inline constexpr int kIisHighWord = 1;  // a word sent while WS was high
inline constexpr int kIisLowWord = 2;   // a word sent while WS was low

struct ItemStyle;

class CIisDecoder {
public:
    CBusReader sck, ws, sd;
    ResultTimeline words, highWords, lowWords;

    void ApplySettings(const CIisSettings& settings);
    BOOL LoadBuses(const DecodeContext& context);
    // The whole capture into the three rows. FALSE for an empty capture, one where WS never
    // changes, or lengths the alignment cannot hold (why says which).
    BOOL Decode(const CIisSettings& settings, const DecodeContext& context);

    // The items of output row `output`, counted in the form's output rows.
    const ResultTimeline& OutputTimeline(int output) const
    {
        return output == 1 ? highWords : output == 2 ? lowWords : words;
    }
    // How its item types look (in IisPlug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();

private:
    // One word from the WS change at m_wsEdge, its bits SD's levels at SCK's rising edges; FALSE
    // when the capture ends first.
    bool ReadWord(int format, CClockEdges& edges);
    // m_wsEdge to the next WS change; false (unchanged) when there is none.
    bool NextWsEdge();
    void StoreWord(LONGLONG start, DWORD word);

    int m_samplingBits = 8;
    int m_validBits = 8;
    DWORD m_fullScale = 0xFF;
    LONGLONG m_captureEnd = 0;
    LONGLONG m_wsEdge = 0;
    bool m_wsHigh = false;  // WS's level from m_wsEdge on
    // Where the next I2S word's first clock period is passed when this word took its bit as its
    // last (-1: from the WS change).
    LONGLONG m_i2sStart = -1;
};

// Why these lengths cannot be decoded in this alignment (empty when they can): I2S and
// right-justified words are placed in the sampling length, so the valid bits must fit in it.
CString IisLengthProblem(const CIisSettings& settings, int language);
