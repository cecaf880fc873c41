#pragma once
// The JTAG decoder: follows the TAP controller's state machine on the rising edges of TCK with
// the level of TMS at each edge, optionally reset by TRST, and cuts the bits shifted on TDI and
// TDO in Shift-DR and Shift-IR into words of the data length.
#include <vector>

#include "JTAGSettings.h"
#include "framework/BitVector.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"

inline constexpr int kJTAGWordItem = 1;   // a shifted word, value = the word
inline constexpr int kJTAGStateItem = 2;  // a TAP state, value = its TapState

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

private:
    // One bit shifted on TDI and TDO: its value and the span from the edge before to its edge.
    struct ShiftedBit {
        bool value;
        LONGLONG start, end;
    };

    // The first point the state machine can be followed from; false when there is none.
    bool SyncStart(LONGLONG* position);
    // A reset: TRST low, or TMS high over five TCK rising edges; its span in start and end.
    bool FindReset(LONGLONG* start, LONGLONG* end) const;
    void TrackStates();
    // Runs the step of state `state` entered at `*position`; false when its next edge is missing.
    bool Step(int state, LONGLONG* position, int* next);
    // Moves to the first TCK rising edge at which TMS has `level` (the capture end when none).
    void ScanFor(int level, LONGLONG* position) const;
    bool NextRise(LONGLONG* position) const;
    bool RiseAtOrAfter(LONGLONG* position) const;
    void CaptureShift(LONGLONG entry, LONGLONG exit);
    void CaptureShiftTopAligned(LONGLONG entry, LONGLONG exit);
    void SplitTopAligned(const std::vector<ShiftedBit>& list, CBitVector& bits, ResultTimeline& words) const;

    bool m_trstEnabled = false;
    int m_initialState = kTapNone;
    int m_dataLength = 8;
    bool m_topAlign = false;
    int m_state = kTapNone;
    LONGLONG m_captureEnd = 0;
    LONGLONG m_nextTrst = 0;
};
