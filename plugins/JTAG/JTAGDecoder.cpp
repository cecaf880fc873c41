#include "JTAGDecoder.h"

#include <algorithm>
#include <utility>

#include "platform/core/Trace.h"

namespace {

constexpr int kResetEdges = 5;  // five TCK cycles with TMS high reach Test-Logic-Reset
constexpr LONGLONG kMaxReservedItems = LONGLONG{1} << 24;
// TCK edges a scan walks one by one before it asks TMS's own reader where the state is left, and
// how many TCK periods ahead that must be for the walk to be taken up there (reading the clock
// afresh costs about as much as stepping over a thousand edges).
constexpr int kEdgesBeforeSeek = 64;
constexpr LONGLONG kFarPeriods = 2048;

// The TAP controller's next state from each state at a TCK rising edge, with TMS low and high
// (no known state is taken as Test-Logic-Reset, which it stays until TMS is low).
constexpr int kNextState[kTapStateCount][2] = {
    {kTapIdle, kTapNone},          {kTapIdle, kTapReset},       {kTapIdle, kTapSelectDr},
    {kTapCaptureDr, kTapSelectIr}, {kTapShiftDr, kTapExit1Dr},  {kTapShiftDr, kTapExit1Dr},
    {kTapPauseDr, kTapUpdateDr},   {kTapPauseDr, kTapExit2Dr},  {kTapShiftDr, kTapUpdateDr},
    {kTapIdle, kTapSelectDr},      {kTapCaptureIr, kTapReset},  {kTapShiftIr, kTapExit1Ir},
    {kTapShiftIr, kTapExit1Ir},    {kTapPauseIr, kTapUpdateIr}, {kTapPauseIr, kTapExit2Ir},
    {kTapShiftIr, kTapUpdateIr},   {kTapIdle, kTapSelectDr},
};

int NextState(int state, bool tmsHigh) { return kNextState[state][tmsHigh ? 1 : 0]; }

bool IsShift(int state) { return state == kTapShiftDr || state == kTapShiftIr; }

// A state kept while TMS stays at one level: a shift, or a scan state (Test-Logic-Reset,
// Run-Test/Idle and the pauses, where TCK may run on for long).
bool IsKept(int state) { return NextState(state, false) == state || NextState(state, true) == state; }

bool IsScan(int state) { return IsKept(state) && !IsShift(state); }

// The TMS level that leaves a state kept.
int LeavingLevel(int state) { return NextState(state, false) == state ? 1 : 0; }

// States whose step is a scan: they are kept while TMS stays at their level.
bool IsKeptWithTmsLow(int state)
{
    return state == kTapIdle || state == kTapCaptureDr || state == kTapShiftDr || state == kTapPauseDr ||
           state == kTapCaptureIr || state == kTapShiftIr || state == kTapPauseIr;
}

}  // namespace

void CJTAGDecoder::ApplySettings(const CJTAGSettings& settings)
{
    tck.busIndex = settings.tckBus;
    tms.busIndex = settings.tmsBus;
    tdo.busIndex = settings.tdoBus;
    tdi.busIndex = settings.tdiBus;
    m_trstEnabled = settings.trstChoice != kJTAGNoTrst;
    if (m_trstEnabled) trst.busIndex = settings.trstChoice - 1;
    m_state = settings.initialState;  // where the walk starts
    m_dataLength = m_wordLength = std::clamp(settings.dataLength, 1, kJTAGMaxDataLength);
    m_topAlign = settings.topAlign != 0;
}

BOOL CJTAGDecoder::LoadBuses(const CJTAGSettings&, const DecodeContext& context)
{
    for (CBusReader* line : {&tck, &tms, &tdo, &tdi})
        if (!CheckBusWidth(*line, 1, context)) return FALSE;
    return !m_trstEnabled || CheckBusWidth(trst, 1, context);
}

BOOL CJTAGDecoder::Decode(const CJTAGSettings& settings, const DecodeContext& context)
{
    ApplySettings(settings);
    m_captureEnd = context.end;
    m_resetAt = -1;
    // TRST is active low: its first low sample is the first reset it forces.
    m_nextTrst = 0;
    if (!m_trstEnabled || !trst.SeekLow(&m_nextTrst)) m_nextTrst = m_captureEnd;
    // The states hold about one item a TCK cycle (two samples) at most: reserved once for that
    // many (up to a bound), so that the row seldom moves while it grows; reserved memory that is
    // never written costs nothing. The words' rows are not: a word's value soon needs wider
    // cells than those reserved, and the room readied ahead in the narrow ones would be cleared
    // for nothing.
    for (ResultTimeline* row : {&states, &tdoWords, &tdiWords})
        row->Clear();
    states.Reserve(static_cast<size_t>(std::min(m_captureEnd / 2 + 2, kMaxReservedItems)));
    TrackStates();
    return TRUE;
}

bool CJTAGDecoder::IsRise(LONGLONG position) const
{
    // Sample 0 has nothing before it and the capture end is no sample: neither is an edge.
    return position > 0 && position < m_captureEnd && tck.ValueAt(position) != 0 && tck.ValueAt(position - 1) == 0;
}

bool CJTAGDecoder::RiseAtOrAfter(LONGLONG* position) const { return IsRise(*position) || tck.NextHighEdge(position); }

bool CJTAGDecoder::SeekTms(int level, LONGLONG* position) const
{
    // TMS's own reader: it passes TCK's changes by without reading them, however far TMS stays put.
    return (level != 0 ? tms.SeekHigh(position) : tms.SeekLow(position)) != FALSE;
}

bool CJTAGDecoder::FindReset(LONGLONG* start, LONGLONG* end)
{
    if (m_trstEnabled) {
        // TRST low holds the controller in Test-Logic-Reset until it rises.
        if (!trst.SeekLow(start)) return false;
        *end = *start;
        if (!trst.SeekHigh(end)) *end = m_captureEnd;
        return true;
    }
    while (SeekTms(1, start)) {
        *end = *start;
        if (!SeekTms(0, end)) return false;
        LONGLONG edge = *start;
        int count = 0;
        while (count < kResetEdges && tck.NextHighEdge(&edge) && edge <= *end)
            ++count;
        if (count == kResetEdges) return true;
        *start = *end;  // too few edges in this high stretch of TMS: the next one
    }
    return false;
}

bool CJTAGDecoder::SyncStart(LONGLONG* position)
{
    // No known state waits for a reset, as Test-Logic-Reset does: the walk starts in Idle after it.
    if (m_state == kTapNone || m_state == kTapReset) {
        LONGLONG start = *position;
        if (!FindReset(&start, position)) return false;
        states.Append(kJTAGStateItem, kTapReset, start, *position);
        m_state = kTapIdle;
        return true;
    }
    // A known state is taken up where TMS first has the level that keeps or leaves it.
    return SeekTms(IsKeptWithTmsLow(m_state) ? 0 : 1, position) && RiseAtOrAfter(position);
}

void CJTAGDecoder::TrackStates()
{
    if (m_state < 0 || m_state >= kTapStateCount) {
        VYN_TRACE("JTAG", "no walk: %d is no TAP state", m_state);
        return;
    }
    LONGLONG position = 0;
    if (!SyncStart(&position)) return;
    // After a TRST reset Idle begins at the first edge with TMS low.
    if (m_state == kTapIdle && m_trstEnabled && !(SeekTms(0, &position) && RiseAtOrAfter(&position))) return;
    if (position >= m_captureEnd) return;
    // TMS, TDI and TDO sampled at TCK's rising edges, from the clock's held changes.
    CClockEdges edges(tck, 1, {&tms, &tdi, &tdo});
    m_tmsBit = edges.LevelBit(0);
    m_tdiBit = edges.LevelBit(1);
    m_tdoBit = edges.LevelBit(2);
    const auto onEdge = [this](const CClockEdges::Bit& bit) { return OnEdge(bit.sample, bit.levels); };
    m_entry = position;
    TakeUp(position);
    for (;;) {
        if (m_resetAt >= 0) {
            // TRST low resets the controller at once: the walk goes back there, in Test-Logic-Reset.
            position = m_entry = std::exchange(m_resetAt, -1);
            m_state = kTapReset;
            TakeUp(position);
        } else if (!edges.Settle(&position) ||
                   edges.ForEachBit(&position, m_captureEnd, onEdge) != CClockEdges::BitsStop::kVisit) {
            EndAtCaptureEnd();  // the clock ends: so does the state under way, unless TRST reset it
            if (m_resetAt < 0) return;
        } else if (m_resetAt < 0 && SkipLongStay(&position)) {
            TakeUp(position);  // a long stay skipped: else the walk steps on from where it stopped
        }
    }
}

// Inline into the walk's loop, which calls it at every rising edge of TCK.
inline bool CJTAGDecoder::OnEdge(LONGLONG edge, DWORD levels)
{
    const bool shifting = IsShift(m_state);
    if (shifting) {
        const bool in = ((levels >> m_tdiBit) & 1) != 0;
        const bool out = ((levels >> m_tdoBit) & 1) != 0;
        if (m_topAlign)
            m_shifted.push_back({in, out, edge});
        else
            ShiftBit(in, out, edge);
    }
    const int next = NextState(m_state, ((levels >> m_tmsBit) & 1) != 0);
    if (next != m_state) return LeaveState(next, edge);
    if (shifting || ++m_stay != kEdgesBeforeSeek) return true;
    m_stayEdge = edge;  // a long stay: asked about once
    return false;
}

bool CJTAGDecoder::LeaveState(int next, LONGLONG edge)
{
    if (IsShift(m_state)) {  // the shift's last words
        if (m_topAlign) CutFromEnd();
        if (m_word.length > 0) AppendWords(m_word.in, m_word.out, m_word.start, edge);
    }
    if (edge > m_nextTrst) {
        const LONGLONG assertion = m_nextTrst;
        if (!trst.NextLowEdge(&m_nextTrst)) m_nextTrst = m_captureEnd;
        if (m_state != kTapReset) {
            m_resetAt = assertion;  // the state under way is dropped
            return false;
        }
    }
    states.Append(kJTAGStateItem, m_state, m_entry, edge);
    m_state = next;
    m_entry = edge;
    StartStay(edge, 1);  // the edge that entered it is the first
    return true;
}

void CJTAGDecoder::StartStay(LONGLONG position, int edges)
{
    m_stay = edges;
    m_stayStart = position;
    m_word = {0, 0, 0, position};
    m_shifted.clear();
}

void CJTAGDecoder::TakeUp(LONGLONG position)
{
    StartStay(position, 0);
    if (!IsRise(position)) return;
    const bool tmsHigh = tms.ValueAt(position) != 0;
    if (IsScan(m_state))
        OnEdge(position, DWORD{tmsHigh} << m_tmsBit);
    else if (IsShift(m_state) && tmsHigh)  // left at the very edge that entered it: no bit shifted
        LeaveState(NextState(m_state, true), position);
}

void CJTAGDecoder::EndAtCaptureEnd()
{
    if (IsKept(m_state)) LeaveState(NextState(m_state, LeavingLevel(m_state) != 0), m_captureEnd);
}

bool CJTAGDecoder::SkipLongStay(LONGLONG* position)
{
    LONGLONG change = m_stayEdge;
    if (!SeekTms(LeavingLevel(m_state), &change)) {
        *position = m_captureEnd;  // no edge can find TMS at the level
        return true;
    }
    const LONGLONG period = std::max<LONGLONG>((m_stayEdge - m_stayStart) / (kEdgesBeforeSeek - 1), 1);
    if (change - m_stayEdge < kFarPeriods * period) return false;
    *position = change;
    return true;
}

void CJTAGDecoder::AppendWords(DWORD in, DWORD out, LONGLONG start, LONGLONG end)
{
    tdiWords.Append(kJTAGWordItem, static_cast<int>(in), start, end);
    tdoWords.Append(kJTAGWordItem, static_cast<int>(out), start, end);
}

void CJTAGDecoder::CutFromEnd()
{
    // The bits left over at the start make a short first word.
    const auto rest = static_cast<int>(m_shifted.size() % static_cast<size_t>(m_dataLength));
    m_wordLength = rest != 0 ? rest : m_dataLength;
    for (const ShiftedBit& bit : m_shifted)
        ShiftBit(bit.in, bit.out, bit.edge);
}
