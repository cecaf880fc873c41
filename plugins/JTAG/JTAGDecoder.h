#pragma once
// The JTAG decoder: follows the TAP controller's state machine on the rising edges of TCK with
// the level of TMS at each edge, optionally reset by TRST, and cuts the bits shifted on TDI and
// TDO in Shift-DR and Shift-IR into words of the data length.
#include <vector>

#include "JTAGSettings.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"

inline constexpr int kJTAGWordItem = 1;   // a shifted word, value = the word
inline constexpr int kJTAGStateItem = 2;  // a TAP state, value = its TapState

struct ItemStyle;

class CJTAGDecoder {
public:
    CBusReader tck, tms, trst, tdo, tdi;
    ResultTimeline states, tdoWords, tdiWords;

    // The settings' bus indices into the readers (TRST only when one is chosen).
    void ApplySettings(const CJTAGSettings& settings);
    // The readers of the buses in use onto the capture.
    BOOL LoadBuses(const CJTAGSettings& settings, const DecodeContext& context);
    // The whole capture into the three timelines.
    BOOL Decode(const CJTAGSettings& settings, const DecodeContext& context);

    // The items of output row `output`, counted in the form's output rows.
    const ResultTimeline& OutputTimeline(int output) const { return output == 0 ? tdoWords : tdiWords; }
    // How its item types look (in JTAGPlug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();

private:
    // One bit shifted on TDI and TDO at its edge.
    struct ShiftedBit {
        bool in, out;
        LONGLONG edge;
    };

    // The word being shifted in Shift-DR or Shift-IR: the first bit is bit 0, and a word is cut
    // at every data-length bits.
    struct ShiftedWord {
        DWORD in = 0, out = 0;
        int length = 0;
        LONGLONG start = 0;
    };

    // The first point the state machine can be followed from; false when there is none.
    bool SyncStart(LONGLONG* position);
    // A reset: TRST low, or TMS high over five TCK rising edges; its span in start and end.
    bool FindReset(LONGLONG* start, LONGLONG* end);
    // The state machine followed over TCK's rising edges, in one loop over the clock's walk.
    void TrackStates();
    // One TCK rising edge in the state under way, with TMS, TDI and TDO in `levels`: a shift takes
    // a bit, and TMS steps the state machine. False where the walk must stop at the edge: TRST
    // has reset the controller (m_resetAt), or a scan state has stayed long enough to ask TMS's
    // own reader how long it stays.
    bool OnEdge(LONGLONG edge, DWORD levels);
    // The state left at `edge` for `next`: the shift's last words and the state's item. False
    // when TRST was asserted during the state (m_resetAt): the state is dropped.
    bool LeaveState(int next, LONGLONG edge);
    // The state under way counted anew from `position`, with `edges` of its TCK edges there.
    void StartStay(LONGLONG position, int edges);
    // The walk taken up at `position` in the state under way, where it may stand on no edge of it
    // (the start, a TRST reset, a long stay skipped): a rising edge right there counts for a scan
    // state (whose TMS level there may leave it at once) and leaves a shift whose TMS is high
    // there; other states and a shift that goes on take their first edge after it.
    void TakeUp(LONGLONG position);
    // No edge is left: a shift or a scan state lasts to the capture end, any other state is left
    // by an edge that is not there and gets no item.
    void EndAtCaptureEnd();
    // A long stay in a scan state (a free-running TCK in Idle, Reset or a pause) at `*position`:
    // TMS's own reader tells where it takes the leaving level; when that is many TCK periods
    // ahead (or nowhere: the capture end), the walk is taken up there (the position moves to
    // it) instead of stepping through every edge. False when the walk steps on.
    bool SkipLongStay(LONGLONG* position);
    // The first position at or after `*position` where TMS has `level`; false when there is none.
    bool SeekTms(int level, LONGLONG* position) const;
    // TCK rises at the position (its level was low at the sample before); RiseAtOrAfter moves to
    // the first such position at or after it.
    bool IsRise(LONGLONG position) const;
    bool RiseAtOrAfter(LONGLONG* position) const;
    // The kept bits of a shift cut from its end into its words: the words are cut from the end
    // and the bits left over at the start make a short first word.
    void CutFromEnd();
    void AppendWords(DWORD in, DWORD out, LONGLONG start, LONGLONG end);
    // One bit shifted at `edge` into the word, which is appended when it is whole.
    void ShiftBit(bool in, bool out, LONGLONG edge)
    {
        ShiftedWord& word = m_word;
        word.in |= DWORD{in} << word.length;
        word.out |= DWORD{out} << word.length;
        if (++word.length == m_wordLength) {
            AppendWords(word.in, word.out, word.start, edge);
            word = {0, 0, 0, edge};
            m_wordLength = m_dataLength;
        }
    }

    bool m_trstEnabled = false;
    int m_dataLength = 8;
    bool m_topAlign = false;
    LONGLONG m_captureEnd = 0;
    LONGLONG m_nextTrst = 0;  // TRST's next assertion (its low edge); the capture end without one
    // Where TMS, TDI and TDO lie in the levels of an edge.
    int m_tmsBit = 0;
    int m_tdiBit = 0;
    int m_tdoBit = 0;
    // The state under way: entered at m_entry; a scan state's edges so far from m_stayStart on;
    // a shift's word of m_wordLength bits (the data length but for the short first word of a
    // shift cut from its end), and the bits of a shift cut from its end.
    int m_state = kTapNone;
    LONGLONG m_entry = 0;
    int m_stay = 0;
    LONGLONG m_stayStart = 0;
    LONGLONG m_stayEdge = 0;  // the edge a long stay was asked about at
    ShiftedWord m_word;
    int m_wordLength = 8;
    std::vector<ShiftedBit> m_shifted;
    LONGLONG m_resetAt = -1;  // the TRST assertion that dropped the state under way
};
