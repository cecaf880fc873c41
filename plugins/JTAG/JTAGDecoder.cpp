#include "JTAGDecoder.h"

#include <algorithm>

#include "platform/core/Trace.h"

namespace {

constexpr int kResetEdges = 5;  // five TCK cycles with TMS high reach Test-Logic-Reset
constexpr LONGLONG kMaxReservedItems = LONGLONG{1} << 24;
// TCK edges a scan walks one by one before it asks TMS's own reader where the state is left, and
// how many TCK periods ahead that must be for the walk to start afresh there (a fresh start costs
// about as much as stepping over a thousand edges).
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

// A state kept while TMS stays at one level, other than a shift (which shifts at every edge):
// Test-Logic-Reset, Run-Test/Idle and the pauses, where TCK may run on for long.
bool IsScan(int state)
{
    return !IsShift(state) && (NextState(state, false) == state || NextState(state, true) == state);
}

// The TMS level that leaves a scan state.
int LeavingLevel(int state) { return NextState(state, false) == state ? 1 : 0; }

// The state's item value: no known state is shown as the reset it is taken for.
int StateItemValue(int state) { return state == kTapNone ? kTapReset : state; }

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
    m_initialState = settings.initialState;
    m_dataLength = std::clamp(settings.dataLength, 1, kJTAGMaxDataLength);
    m_topAlign = settings.topAlign != 0;
}

BOOL CJTAGDecoder::LoadBuses(const CJTAGSettings&, const DecodeContext& context)
{
    if (!CheckBusWidth(tck, 1, context) || !CheckBusWidth(tms, 1, context) || !CheckBusWidth(tdo, 1, context) ||
        !CheckBusWidth(tdi, 1, context))
        return FALSE;
    return !m_trstEnabled || CheckBusWidth(trst, 1, context);
}

BOOL CJTAGDecoder::Decode(const CJTAGSettings& settings, const DecodeContext& context)
{
    ApplySettings(settings);
    m_state = m_initialState;
    m_captureEnd = context.end;
    m_context = context;
    m_walk = CEdgeWalk(tck, context);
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

bool CJTAGDecoder::NextRise(LONGLONG* position)
{
    if (m_walk.NextHighEdge(position)) return true;
    *position = m_captureEnd;
    return false;
}

bool CJTAGDecoder::IsRise(LONGLONG position)
{
    // Sample 0 has nothing before it, so it is no edge.
    return position > 0 && m_walk.ValueAt(tck, position) != 0 && m_walk.ValueAt(tck, position - 1) == 0;
}

bool CJTAGDecoder::RiseAtOrAfter(LONGLONG* position) { return IsRise(*position) || NextRise(position); }

bool CJTAGDecoder::SeekTms(int level, LONGLONG* position) const
{
    // TMS's own reader: it passes TCK's changes by without reading them, however far TMS stays put.
    return (level != 0 ? tms.SeekHigh(position) : tms.SeekLow(position)) != FALSE;
}

bool CJTAGDecoder::FindReset(LONGLONG* start, LONGLONG* end)
{
    auto fail = [&] {
        *start = *end = m_captureEnd;
        return false;
    };
    if (m_trstEnabled) {
        // TRST low holds the controller in Test-Logic-Reset until it rises.
        if (!trst.SeekLow(start)) return fail();
        *end = *start;
        if (!trst.SeekHigh(end)) *end = m_captureEnd;
        return true;
    }
    if (!SeekTms(1, start)) return fail();
    for (;;) {
        *end = *start;
        if (!SeekTms(0, end)) return fail();
        LONGLONG edge = *start;
        int count = 0;
        while (count < kResetEdges) {
            if (!m_walk.NextHighEdge(&edge)) return fail();
            if (edge > *end) break;
            ++count;
        }
        if (count == kResetEdges) return true;
        // Too few edges in this high stretch of TMS: try the next one.
        *start = *end;
        if (!SeekTms(1, start)) return fail();
    }
}

bool CJTAGDecoder::SyncStart(LONGLONG* position)
{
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

void CJTAGDecoder::ScanFor(int level, LONGLONG* position)
{
    if (!RiseAtOrAfter(position)) return;
    LONGLONG stayStart = *position;
    int passed = 0;
    while ((TmsAt(*position) != 0) != (level != 0)) {
        if (++passed == kEdgesBeforeSeek && SkipLongStay(level, stayStart, position)) {
            if (*position >= m_captureEnd || !RiseAtOrAfter(position)) return;
            stayStart = *position;
            passed = 0;
            continue;
        }
        if (!NextRise(position)) return;
    }
}

bool CJTAGDecoder::SkipLongStay(int level, LONGLONG stayStart, LONGLONG* position)
{
    LONGLONG change = *position;
    if (!SeekTms(level, &change)) {
        *position = m_captureEnd;  // no edge can find TMS at the level
        return true;
    }
    const LONGLONG period = std::max<LONGLONG>((*position - stayStart) / (kEdgesBeforeSeek - 1), 1);
    if (change - *position < kFarPeriods * period) return false;
    m_walk = CEdgeWalk(tck, m_context);
    *position = change;
    return true;
}

bool CJTAGDecoder::Step(int state, LONGLONG* position, int* next)
{
    if (state < 0 || state >= kTapStateCount) {
        VYN_TRACE("JTAG", "the walk stops: %d is no TAP state", state);
        return false;
    }
    if (IsShift(state)) {
        if (m_topAlign)
            CaptureShiftTopAligned(*position, position);
        else
            CaptureShift(*position, position);
        *next = NextState(state, true);
        return true;
    }
    if (IsScan(state)) {
        const int leaving = LeavingLevel(state);
        ScanFor(leaving, position);
        *next = NextState(state, leaving != 0);
        return true;
    }
    if (!NextRise(position)) return false;
    *next = NextState(state, TmsAt(*position) != 0);
    return true;
}

void CJTAGDecoder::TrackStates()
{
    LONGLONG position = 0;
    if (!SyncStart(&position)) return;
    LONGLONG entry = position;
    // Once a step has ended at the edge that enters the next state, the edges are stepped in one
    // loop; not with TRST, whose low level cuts a step short.
    bool atEnteringEdge = false;
    while (position < m_captureEnd) {
        if (atEnteringEdge && !m_trstEnabled) {
            WalkEdges(&entry, &position);
            atEnteringEdge = false;
            continue;
        }
        const int state = m_state;
        if (state == kTapIdle && m_trstEnabled) {
            // After a TRST reset Idle begins at the first edge with TMS low.
            if (!SeekTms(0, &position) || !RiseAtOrAfter(&position)) return;
            entry = position;
        }
        int next = state;
        if (!Step(state, &position, &next)) return;  // no edge left: the state gets no item
        if (m_trstEnabled && position > m_nextTrst) {
            const LONGLONG assertion = m_nextTrst;
            if (!trst.NextLowEdge(&m_nextTrst)) m_nextTrst = m_captureEnd;
            if (state != kTapNone && state != kTapReset) {
                // TRST low resets the controller at once: the step in progress is dropped.
                position = assertion;
                entry = position;
                m_state = kTapReset;
                continue;
            }
        }
        states.Append(kJTAGStateItem, StateItemValue(state), entry, position);
        m_state = next;
        entry = position;
        atEnteringEdge = true;
    }
}

[[gnu::flatten]] void CJTAGDecoder::WalkEdges(LONGLONG* entry, LONGLONG* position)
{
    const CEdgeWalk::KeptLine inLine = m_walk.KeptLineOf(tdi), outLine = m_walk.KeptLineOf(tdo);
    const CEdgeWalk::KeptLine modeLine = m_walk.KeptLineOf(tms);
    // Mostly every line lies in a kept word: asked once here, not at each edge.
    if (inLine.direct && outLine.direct && modeLine.direct) {
        const auto inWord = [](const CEdgeWalk::Levels& levels, const CEdgeWalk::KeptLine& line) {
            return levels.InWord(line);
        };
        WalkEdgesReading(entry, position, inLine, outLine, modeLine, inWord);
    } else {
        const auto anyWay = [](const CEdgeWalk::Levels& levels, const CEdgeWalk::KeptLine& line) {
            return levels(line);
        };
        WalkEdgesReading(entry, position, inLine, outLine, modeLine, anyWay);
    }
}

template <class Read>
[[gnu::flatten]] void CJTAGDecoder::WalkEdgesReading(LONGLONG* entry, LONGLONG* position,
                                                     const CEdgeWalk::KeptLine inLine,
                                                     const CEdgeWalk::KeptLine outLine,
                                                     const CEdgeWalk::KeptLine modeLine, Read read)
{
    // A busy capture has tens of millions of edges. The lines' levels come from the walk's kept
    // samples, and flattened (the walk's loop and the visit below compiled as one), the state and
    // the word stay in registers instead of being reached through the visit's captures; so do the
    // settings, which the item stores' writes would otherwise make the compiler load again.
    const bool topAlign = m_topAlign;
    int state = m_state;
    LONGLONG stateEntry = *entry;
    bool shifting = IsShift(state);
    int stay = 1;  // the state's edges so far, the one that entered it the first (as ScanFor counts)
    ShiftedWord word{0, 0, 0, stateEntry};
    const auto step = [&](LONGLONG edge, const CEdgeWalk::Levels& levels) {
        if (shifting) ShiftBit(word, read(levels, inLine) == 1, read(levels, outLine) == 1, edge);
        const int next = NextState(state, read(levels, modeLine) != 0);
        if (next == state) return shifting || ++stay != kEdgesBeforeSeek;
        if (shifting) AppendPartWord(word, edge);
        states.Append(kJTAGStateItem, StateItemValue(state), stateEntry, edge);
        state = next;
        stateEntry = edge;
        stay = 1;
        shifting = IsShift(state);
        if (!shifting) return true;
        word = {0, 0, 0, edge};
        return !topAlign;
    };
    bool ended = false;
    for (;;) {
        if (!m_walk.ForEachEdge(position, true, step)) {
            ended = true;
            break;
        }
        if (shifting) break;  // a shift whose words are cut from its end: Step reads it whole
        // A long stay in a scan state: where TMS's reader finds it left far ahead, Step takes the
        // state up there; else the walk goes on (asking once a stay).
        if (SkipLongStay(LeavingLevel(state), stateEntry, position)) {
            ended = *position >= m_captureEnd;
            break;
        }
    }
    m_state = state;
    *entry = stateEntry;
    if (!ended) return;
    // No edge is left: a shift or a scan state lasts to the capture end, any other state is left
    // by an edge that is not there and gets no item.
    *position = m_captureEnd;
    if (IsShift(state)) AppendPartWord(word, m_captureEnd);
    if (IsShift(state) || IsScan(state)) states.Append(kJTAGStateItem, StateItemValue(state), stateEntry, m_captureEnd);
}

bool CJTAGDecoder::ShiftsAfter(LONGLONG entry)
{
    // Left at the very edge that entered it (TMS already high there), the state shifts nothing.
    return !IsRise(entry) || TmsAt(entry) == 0;
}

template <class Shifted>
void CJTAGDecoder::ForEachShiftedBit(LONGLONG entry, LONGLONG* exit, Shifted shifted)
{
    LONGLONG position = entry;
    if (ShiftsAfter(entry)) {
        for (LONGLONG previous = entry; NextRise(&position); previous = position) {
            shifted(m_walk.ValueAt(tdi, position) == 1, m_walk.ValueAt(tdo, position) == 1, previous, position);
            if (TmsAt(position) != 0) break;
        }
    }
    *exit = position;
}

void CJTAGDecoder::AppendWords(DWORD in, DWORD out, LONGLONG start, LONGLONG end)
{
    tdiWords.Append(kJTAGWordItem, static_cast<int>(in), start, end);
    tdoWords.Append(kJTAGWordItem, static_cast<int>(out), start, end);
}

void CJTAGDecoder::CaptureShift(LONGLONG entry, LONGLONG* exit)
{
    ShiftedWord word{0, 0, 0, entry};
    ForEachShiftedBit(entry, exit,
                      [&](bool in, bool out, LONGLONG, LONGLONG position) { ShiftBit(word, in, out, position); });
    AppendPartWord(word, *exit);
}

void CJTAGDecoder::CaptureShiftTopAligned(LONGLONG entry, LONGLONG* exit)
{
    CBitVector inBits(32), outBits(32);
    std::vector<ShiftedBit> inList, outList;
    ForEachShiftedBit(entry, exit, [&](bool in, bool out, LONGLONG previous, LONGLONG position) {
        inBits.PushBit(in);
        outBits.PushBit(out);
        inList.push_back({in, previous, position});
        outList.push_back({out, previous, position});
    });
    SplitTopAligned(inList, inBits, tdiWords);
    SplitTopAligned(outList, outBits, tdoWords);
}

void CJTAGDecoder::SplitTopAligned(const std::vector<ShiftedBit>& list, CBitVector& bits, ResultTimeline& words) const
{
    // Words are cut from the end of the shift: the last data-length bits form the last word and
    // the bits left over at the start form a short first word.
    const size_t n = list.size();
    const size_t length = static_cast<size_t>(m_dataLength);
    const size_t whole = n / length;
    const size_t rest = n % length;
    std::vector<ResultItem> fromLast;
    for (size_t i = 0; i < whole; ++i) {
        const int value = static_cast<int>(bits.TakeLast(m_dataLength));
        fromLast.push_back({kJTAGWordItem, value, list[n - (i + 1) * length].start, list[n - 1 - i * length].end});
    }
    if (rest > 0) words.Append(kJTAGWordItem, static_cast<int>(bits.ToUInt()), list[0].start, list[rest - 1].end);
    for (auto word = fromLast.rbegin(); word != fromLast.rend(); ++word)
        words.Append(word->type, word->value, word->start, word->end);
}
