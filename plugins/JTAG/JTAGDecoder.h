#pragma once
// The JTAG decoder: follows the TAP controller's state machine on the rising edges of TCK with
// the level of TMS at each edge, optionally reset by TRST, and cuts the bits shifted on TDI and
// TDO in Shift-DR and Shift-IR into words of the data length.
#include <vector>

#include "EdgeWalk.h"
#include "JTAGSettings.h"
#include "framework/BitVector.h"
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
    // One bit shifted on TDI and TDO: its value and the span from the edge before to its edge.
    struct ShiftedBit {
        bool value;
        LONGLONG start, end;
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
    void TrackStates();
    // The state machine stepped over TCK's rising edges after `*position`, the edge that entered
    // m_state at `*entry`, in one loop over the edge walk's kept changes. Stops at the capture end
    // (*position there), on entering a shift whose words are cut from its end (*position at its
    // entering edge), or where a long stay in a scan state is skipped to (*position where TMS
    // changes): Step takes the state up there, entered at *entry.
    void WalkEdges(LONGLONG* entry, LONGLONG* position);
    // The same with the lines' levels taken as read(levels, line) at each edge.
    template <class Read>
    void WalkEdgesReading(LONGLONG* entry, LONGLONG* position, CEdgeWalk::KeptLine inLine, CEdgeWalk::KeptLine outLine,
                          CEdgeWalk::KeptLine modeLine, Read read);
    // Runs the step of state `state` entered at `*position`; false when its next edge is missing.
    bool Step(int state, LONGLONG* position, int* next);
    // Moves to the first TCK rising edge at or after the position at which TMS has `level` (the
    // capture end when none).
    void ScanFor(int level, LONGLONG* position);
    // A long stay in a scan state (a free-running TCK in Idle, Reset or a pause), entered at
    // `stayStart`: TMS's own reader tells where it takes the level; when that is many TCK periods
    // ahead, the walk starts afresh there (the position moves to it) instead of stepping through
    // every edge. False when the walk steps on.
    bool SkipLongStay(int level, LONGLONG stayStart, LONGLONG* position);
    // The first position at or after `*position` where TMS has `level`; false when there is none.
    bool SeekTms(int level, LONGLONG* position) const;
    int TmsAt(LONGLONG position) { return m_walk.ValueAt(tms, position); }
    // TCK rises at the position (its level was low at the sample before).
    bool IsRise(LONGLONG position);
    bool NextRise(LONGLONG* position);
    bool RiseAtOrAfter(LONGLONG* position);
    // The shift state entered at the TCK rising edge `entry`: every rising edge after it, up to
    // and including the first with TMS high (which leaves it), shifts one bit on TDI and TDO;
    // `*exit` is that edge (the capture end when none).
    void CaptureShift(LONGLONG entry, LONGLONG* exit);
    // Whether the shift state entered at `entry` shifts any bit.
    bool ShiftsAfter(LONGLONG entry);
    void CaptureShiftTopAligned(LONGLONG entry, LONGLONG* exit);
    // Calls shifted(tdi, tdo, previous edge, edge) for each bit of the shift entered at `entry`
    // (the top-aligned words, which are cut once the whole shift is read).
    template <class Shifted>
    void ForEachShiftedBit(LONGLONG entry, LONGLONG* exit, Shifted shifted);
    void SplitTopAligned(const std::vector<ShiftedBit>& list, CBitVector& bits, ResultTimeline& words) const;
    void AppendWords(DWORD in, DWORD out, LONGLONG start, LONGLONG end);
    // One bit shifted at `edge` into the word, which is appended when it is whole.
    void ShiftBit(ShiftedWord& word, bool in, bool out, LONGLONG edge)
    {
        word.in |= DWORD{in} << word.length;
        word.out |= DWORD{out} << word.length;
        if (++word.length == m_dataLength) {
            AppendWords(word.in, word.out, word.start, edge);
            word = {0, 0, 0, edge};
        }
    }
    // The part of a word shifted when the shift ends at `end`.
    void AppendPartWord(const ShiftedWord& word, LONGLONG end)
    {
        if (word.length > 0) AppendWords(word.in, word.out, word.start, end);
    }

    // TCK's changes with the whole sample at each: TMS, TDI and TDO are read from it at the edges.
    // The walk keeps no other line's changes, so what it holds stays a few batches long; TMS's
    // stretches and TRST are sought by their own readers.
    CEdgeWalk m_walk;
    DecodeContext m_context;  // the decode's, for a walk started afresh
    bool m_trstEnabled = false;
    int m_initialState = kTapNone;
    int m_dataLength = 8;
    bool m_topAlign = false;
    int m_state = kTapNone;
    LONGLONG m_captureEnd = 0;
    LONGLONG m_nextTrst = 0;
};
