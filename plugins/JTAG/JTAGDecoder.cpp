#include "JTAGDecoder.h"

#include <algorithm>

namespace {

constexpr int kResetEdges = 5;  // five TCK cycles with TMS high reach Test-Logic-Reset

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
    // TRST is active low: its first low sample is the first reset it forces.
    m_nextTrst = 0;
    if (!m_trstEnabled || !trst.SeekLow(&m_nextTrst)) m_nextTrst = m_captureEnd;
    states.Clear();
    tdoWords.Clear();
    tdiWords.Clear();
    TrackStates();
    return TRUE;
}

bool CJTAGDecoder::NextRise(LONGLONG* position) const
{
    if (tck.NextHighEdge(position)) return true;
    *position = m_captureEnd;
    return false;
}

bool CJTAGDecoder::RiseAtOrAfter(LONGLONG* position) const
{
    // Sample 0 has nothing before it, so it is no edge.
    if (*position > 0) --*position;
    return NextRise(position);
}

bool CJTAGDecoder::FindReset(LONGLONG* start, LONGLONG* end) const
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
    if (!tms.SeekHigh(start)) return fail();
    for (;;) {
        *end = *start;
        if (!tms.SeekLow(end)) return fail();
        LONGLONG edge = *start;
        int count = 0;
        while (count < kResetEdges) {
            if (!tck.NextHighEdge(&edge)) return fail();
            if (edge > *end) break;
            ++count;
        }
        if (count == kResetEdges) return true;
        // Too few edges in this high stretch of TMS: try the next one.
        *start = *end;
        if (!tms.SeekHigh(start)) return fail();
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
    const BOOL found = IsKeptWithTmsLow(m_state) ? tms.SeekLow(position) : tms.SeekHigh(position);
    return found && RiseAtOrAfter(position);
}

void CJTAGDecoder::ScanFor(int level, LONGLONG* position) const
{
    for (;;) {
        const BOOL found = level != 0 ? tms.SeekHigh(position) : tms.SeekLow(position);
        if (!found) *position = m_captureEnd;
        if (*position >= m_captureEnd || !RiseAtOrAfter(position)) return;
        if ((tms.ValueAt(*position) != 0) == (level != 0)) return;
    }
}

bool CJTAGDecoder::Step(int state, LONGLONG* position, int* next)
{
    auto single = [&](int low, int high) {
        if (!NextRise(position)) return false;
        *next = tms.ValueAt(*position) != 0 ? high : low;
        return true;
    };
    switch (state) {
    case kTapNone:
    case kTapReset:
        ScanFor(0, position);
        *next = kTapIdle;
        return true;
    case kTapIdle:
        ScanFor(1, position);
        *next = kTapSelectDr;
        return true;
    case kTapSelectDr: return single(kTapCaptureDr, kTapSelectIr);
    case kTapCaptureDr:
    case kTapCaptureIr: return single(state + 1, state + 2);  // Shift, Exit1
    case kTapShiftDr:
    case kTapShiftIr: {
        const LONGLONG entry = *position;
        ScanFor(1, position);
        if (m_topAlign)
            CaptureShiftTopAligned(entry, *position);
        else
            CaptureShift(entry, *position);
        *next = state + 1;  // Exit1
        return true;
    }
    case kTapExit1Dr:
    case kTapExit1Ir: return single(state + 1, state + 3);  // Pause, Update
    case kTapPauseDr:
    case kTapPauseIr:
        ScanFor(1, position);
        *next = state + 1;  // Exit2
        return true;
    case kTapExit2Dr:
    case kTapExit2Ir: return single(state - 3, state + 1);  // Shift, Update
    case kTapUpdateDr:
    case kTapUpdateIr: return single(kTapIdle, kTapSelectDr);
    case kTapSelectIr: return single(kTapCaptureIr, kTapReset);
    default: return false;
    }
}

void CJTAGDecoder::TrackStates()
{
    LONGLONG position = 0;
    if (!SyncStart(&position)) return;
    while (position < m_captureEnd) {
        const int state = m_state;
        if (state == kTapIdle && m_trstEnabled) {
            // After a TRST reset Idle begins at the first edge with TMS low.
            if (!tms.SeekLow(&position) || !RiseAtOrAfter(&position)) return;
        }
        const LONGLONG entry = position;
        int next = state;
        if (!Step(state, &position, &next)) return;  // no edge left: the state gets no item
        if (m_trstEnabled && position > m_nextTrst) {
            const LONGLONG assertion = m_nextTrst;
            if (!trst.NextLowEdge(&m_nextTrst)) m_nextTrst = m_captureEnd;
            if (state != kTapNone && state != kTapReset) {
                // TRST low resets the controller at once: the step in progress is dropped.
                position = assertion;
                m_state = kTapReset;
                continue;
            }
        }
        states.Append(kJTAGStateItem, state == kTapNone ? kTapReset : state, entry, position);
        m_state = next;
    }
}

void CJTAGDecoder::CaptureShift(LONGLONG entry, LONGLONG exit)
{
    // Every TCK rising edge after the one that entered the shift state, up to and including the
    // one that leaves it, shifts one bit; the first bit is bit 0 of its word.
    CBitVector inBits(32), outBits(32);
    LONGLONG wordStart = entry;
    LONGLONG position = entry;
    for (;;) {
        if (inBits.Length() == static_cast<unsigned>(m_dataLength)) {
            tdiWords.Append(kJTAGWordItem, static_cast<int>(inBits.ToUInt()), wordStart, position);
            tdoWords.Append(kJTAGWordItem, static_cast<int>(outBits.ToUInt()), wordStart, position);
            inBits.Clear();
            outBits.Clear();
            wordStart = position;
        }
        if (!NextRise(&position) || position > exit) break;
        inBits.PushBit(tdi.ValueAt(position) == 1);
        outBits.PushBit(tdo.ValueAt(position) == 1);
    }
    if (inBits.Length() > 0) tdiWords.Append(kJTAGWordItem, static_cast<int>(inBits.ToUInt()), wordStart, exit);
    if (outBits.Length() > 0) tdoWords.Append(kJTAGWordItem, static_cast<int>(outBits.ToUInt()), wordStart, exit);
}

void CJTAGDecoder::CaptureShiftTopAligned(LONGLONG entry, LONGLONG exit)
{
    CBitVector inBits(32), outBits(32);
    std::vector<ShiftedBit> inList, outList;
    LONGLONG previous = entry;
    for (LONGLONG position = entry; NextRise(&position) && position <= exit; previous = position) {
        const bool in = tdi.ValueAt(position) == 1;
        const bool out = tdo.ValueAt(position) == 1;
        inBits.PushBit(in);
        outBits.PushBit(out);
        inList.push_back({in, previous, position});
        outList.push_back({out, previous, position});
    }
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
