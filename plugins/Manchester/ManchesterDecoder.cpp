#include "ManchesterDecoder.h"

#include <cmath>

#include "LineCodeRows.h"
#include "LineCodeTexts.h"
#include "SerialWords.h"
#include "framework/SampleRate.h"
#include "platform/core/Trace.h"

namespace {
constexpr size_t kPassedBitItems = 4096;
constexpr size_t kMaxKeptEdges = size_t{1} << 20;  // 12 MB of kept changes
bool IsBreak(const ResultItem& item) { return item.type == kIdleItemType || item.type == kManchesterSyncItem; }
}  // namespace

double ManchesterBitPeriod(const CManchesterSettings& settings)
{
    // The unit choice counts up from ns: a text in unit u is 10^(3(3 - u)) times the period in seconds.
    return LineCodeNumber(settings.bitPeriod) / std::pow(10.0, (3 - settings.unit) * 3);
}

ManchesterTiming ManchesterTimingFor(const CManchesterSettings& settings, double sampleRate)
{
    const double period = ManchesterBitPeriod(settings);
    const double tol = LineCodeNumber(settings.errorRange);
    const HalfBitBounds bounds = LineCodeHalfBitBounds(sampleRate * period * 0.5, tol);
    ManchesterTiming timing;
    timing.tMin = bounds.tMin;
    timing.tMax = bounds.tMax;
    timing.glitch = timing.tMin / 4;
    return timing;
}

double ManchesterRate(const CManchesterSettings& settings, const DecodeContext& context)
{
    // The capture's own rate; the rate recorded with the settings only where the capture has none.
    return context.sampleRate > 0 ? context.sampleRate : settings.sampleRate;
}

BOOL CManchesterDecoder::Decode(const CManchesterSettings& settings, const DecodeContext& context)
{
    Prepare(settings, context);
    CString why = SampleRateProblem(ManchesterRate(settings, context), PlugTiming::kMeasuresTime);
    if (!why.IsEmpty()) {
        VYN_TRACE("Manchester", "nothing decoded: %s, nor do the settings record one", why.GetString());
        return FALSE;
    }
    if (!CheckLineCodeTexts(ManchesterBitPeriod(settings), settings.errorRange, settings.wordLength,
                            kPlugLanguageEnglish, &why)) {
        VYN_TRACE("Manchester", "nothing decoded: %s", why.GetString());
        return FALSE;
    }
    m_timing = ManchesterTimingFor(settings, ManchesterRate(settings, context));
    // Line phase: every segment into the three bit timelines.
    LONGLONG pos = 0;
    bool firstSearch = true;
    while (pos < m_end) {
        const BOOL found = ScanSegment(&pos);
        if (found && m_lastSegment) break;
        if (!found && firstSearch) return TRUE;  // no activity anywhere in the capture
        firstSearch = false;
    }
    for (int k = 0; k < 3; ++k) {
        m_bitItems[k] += bits[k].Size();
        if (k != selector) bits[k].Clear();
    }
    ReadFrames(bits[selector]);
    return TRUE;
}

void CManchesterDecoder::Prepare(const CManchesterSettings& settings, const DecodeContext& context)
{
    decoded.Clear();
    for (ResultTimeline& t : bits)
        t.Clear();
    for (size_t& count : m_bitItems)
        count = 0;
    m_edgeFrom = m_edgeAt = -1;
    m_edges.Start(data, context);
    m_end = context.end;
    m_wordLength = static_cast<unsigned>(LineCodeInteger(settings.wordLength));
    m_idleLevel = settings.idleLevel;
    m_parity = settings.parity;
    m_differential = settings.differential != 0;
    m_syncHeader = settings.syncHeader != 0;
    m_ignoreCount = settings.ignoreFlag ? settings.ignoreCount : 0;
    m_gapCount = settings.gapFlag ? settings.gapCount : 0;
    m_collector.Clear();
    m_collector.lsbFirst = settings.bitOrder == 0;
    // The timeline the frames come from: the start bit's value, the first-bit choice without a
    // start bit, or the value of the ignored start bit.
    m_startMode = settings.startBit;
    if (m_startMode <= kManchesterStart1)
        selector = m_startMode;
    else if (m_startMode == kManchesterNoStart)
        selector = settings.firstBit;
    else
        selector = m_startMode - kManchesterStart0Ignored;
    // IEEE writes 0 as high-then-low: the cells read by the G.E. rule are inverted, and so is the
    // start bit sought in them.
    m_invert = settings.convention == kManchesterIeee && !m_differential;
    if (m_invert) {
        if (m_startMode == kManchesterStart0 || m_startMode == kManchesterStart1) m_startMode ^= 1;
        if (m_startMode == kManchesterStart0Ignored)
            m_startMode = kManchesterStart1Ignored;
        else if (m_startMode == kManchesterStart1Ignored)
            m_startMode = kManchesterStart0Ignored;
        if (selector != kManchesterBest) selector ^= 1;
    }
    m_activityEnd = m_segmentStart = 0;
    m_lastSegment = false;
    m_cell = {};
    m_phase = 0;
    m_chained = m_failedWhileChained = m_cellEndSeen = false;
    m_syncLevel = 0;
    m_hasSync = false;
    m_sync = m_start = m_data = m_parityItem = {};
    m_startBitsFound = 0;
    m_syncEmitted = false;
    m_lastSyncStart = 0;
}

LONGLONG CManchesterDecoder::NextEdge(LONGLONG from) const
{
    if (from == m_edgeFrom) return m_edgeAt;
    m_edgeFrom = from;
    // A segment without end (the line never idles) keeps only so many changes: the passes behind
    // this one fetch again.
    if (m_edges.Kept() > kMaxKeptEdges) m_edges.DropBefore(m_edges.FirstAfter(from));
    m_edges.Next(&from);  // the capture end when there is no further change
    m_edgeAt = from;
    return from;
}

// ---- Line phase -------------------------------------------------------------------------------

// A pulse from an edge during the search: a glitch right after the edge, or right after the next
// one, is merged into the pulse.
LONGLONG CManchesterDecoder::SearchPulseEnd(LONGLONG from) const
{
    const LONGLONG t1 = NextEdge(from);
    if (t1 - from < m_timing.glitch) return NextEdge(t1);
    const LONGLONG t2 = NextEdge(t1);
    if (t2 - t1 < m_timing.glitch) return NextEdge(t2);
    return t1;
}

// A pulse during the walk over the activity: a glitch after its end extends it.
LONGLONG CManchesterDecoder::ActivityPulseEnd(LONGLONG from) const
{
    const LONGLONG t1 = NextEdge(from);
    const LONGLONG t2 = NextEdge(t1);
    return t2 - t1 < m_timing.glitch ? t2 : t1;
}

BOOL CManchesterDecoder::FindSegment(LONGLONG* pos)
{
    const ManchesterTiming& t = m_timing;
    LONGLONG cursor = m_activityEnd;
    for (;;) {
        // Activity starts at the first pulse that is at least a half cell and at most a whole one.
        LONGLONG e0 = NextEdge(cursor);
        LONGLONG end = e0;
        while (e0 < m_end) {
            end = SearchPulseEnd(e0);
            if (end - e0 >= t.tMin && end - e0 <= 2 * t.tMax) break;
            e0 = end;
        }
        if (e0 >= m_end || end >= m_end) {
            *pos = m_end;
            return FALSE;
        }
        m_segmentStart = e0 - t.tMin < 0 ? 0 : e0 - t.tMin;
        // It ends before the first level longer than a whole cell (the line went idle).
        LONGLONG s0 = end;
        LONGLONG pulseEnd = s0;
        while (s0 < m_end) {
            pulseEnd = ActivityPulseEnd(s0);
            if (pulseEnd - s0 > 2 * t.tMax) break;
            s0 = pulseEnd;
        }
        m_activityEnd = s0;
        m_lastSegment = pulseEnd >= m_end;
        if (m_activityEnd - m_segmentStart >= 2 * t.tMin) return TRUE;
        cursor = e0;  // too short for a cell: search on
    }
}

BOOL CManchesterDecoder::ScanSegment(LONGLONG* pos)
{
    if (!FindSegment(pos)) return FALSE;
    *pos = m_activityEnd;
    // The passes below read the segment's changes again and again; those before it are done with.
    m_edges.DropBefore(m_edges.FirstAfter(m_segmentStart));
    const int zeros = DecodeSegment(0, 0, true);
    const int ones = DecodeSegment(1, 1, true);
    if (zeros == 0 && ones == 0) return TRUE;
    // The assumption with the longer error-free run from the segment start; ties go to 0. Only
    // the frames read it, and only when it is their timeline.
    if (selector == kManchesterBest) DecodeSegment(ones > zeros ? 1 : 0, kManchesterBest, false);
    return TRUE;
}

// One pass over the segment into bit timeline `timeline`; returns the cells read before the
// first failure.
int CManchesterDecoder::DecodeSegment(int firstBit, int timeline, bool count)
{
    ResultTimeline& target = bits[timeline];
    LONGLONG pos = m_segmentStart;
    m_phase = firstBit;
    m_chained = m_failedWhileChained = m_cellEndSeen = false;
    int errorFree = 0;
    bool failed = false;
    while (pos <= m_activityEnd && pos < m_end) {
        if (AppendBitCell(&pos, firstBit, target)) {
            if (count && !failed) ++errorFree;
            m_chained = true;
        } else {
            failed = true;
            m_chained = false;
        }
        // A bit timeline the frames do not read is only counted, its items passed through.
        if (timeline != selector) m_bitItems[timeline] += DropPassedItems(target, kPassedBitItems);
    }
    return errorFree;
}

BOOL CManchesterDecoder::AppendBitCell(LONGLONG* pos, int firstBit, ResultTimeline& target)
{
    if (m_failedWhileChained) {  // the run broke: re-align with the pass's assumption
        m_phase = firstBit;
        m_failedWhileChained = false;
    }
    if (!ReadBitCell(pos)) return FALSE;
    if (m_cell.start >= m_activityEnd) {
        // The read went past the segment's activity (a level longer than a cell starts there): the
        // cell belongs to the next segment, which reads it itself.
        *pos = m_activityEnd + 1;
        return FALSE;
    }
    if (!m_cell.hasEnd) return TRUE;
    if (!m_cellEndSeen && m_syncHeader) {
        // The level before the pass's first cell, Tmin long, is its sync header. It is kept in
        // position order behind what the previous segment left.
        LONGLONG start = m_cell.start <= m_timing.tMin ? 0 : m_cell.start - m_timing.tMin;
        if (start < target.LastEnd()) start = target.LastEnd();
        target.Push({kManchesterSyncItem, m_syncLevel, start, m_cell.start});
    }
    m_cellEndSeen = true;
    if (target.IsEmpty())
        target.Push({kManchesterBitItem, m_cell.value, m_cell.start, m_cell.end});
    else
        target.Append(kManchesterBitItem, m_cell.value, m_cell.start, m_cell.end);
    return TRUE;
}

BOOL CManchesterDecoder::ReadBitCell(LONGLONG* pos)
{
    const ManchesterTiming& t = m_timing;
    m_cell = {};
    const LONGLONG p0 = *pos;
    if (m_chained) {
        const LONGLONG s = *pos;
        // The first half ends at the next edge; an edge sooner than Tmin is a glitch, skipped with
        // a glitch right after it.
        const LONGLONG e = NextEdge(s);
        if (e >= m_end) return *pos = m_end, FALSE;
        LONGLONG m = e;
        if (e - s < t.tMin) {
            const LONGLONG f = NextEdge(e);
            m = f - e < t.glitch ? NextEdge(f) : f;
        }
        return ReadAfterFirstHalf(pos, s, m);
    }
    // Alignment: a cell whose value is the idle level starts low, the other starts high.
    const bool wasHigh = m_edges.IsHighAt(p0);
    const bool seeked = m_edges.Seek(pos, m_phase != m_idleLevel);
    if (!seeked) return *pos = m_end, FALSE;
    m_syncLevel = wasHigh || p0 < t.tMin ? 1 : 0;
    const LONGLONG moved = *pos - p0;
    if (moved > 0 && moved < t.tMin) {
        const LONGLONG s = *pos = p0 + t.tMin;
        const LONGLONG e = NextEdge(s);
        if (e >= m_end) return *pos = m_end, FALSE;
        LONGLONG m = e;
        if (e - s < t.tMin) {
            const LONGLONG f = NextEdge(e);
            m = f - e < t.glitch ? NextEdge(f) : f;
        }
        return ReadAfterFirstHalf(pos, s, m);
    }
    const LONGLONG s = *pos;
    const LONGLONG e = NextEdge(s);
    if (e >= m_end) return *pos = m_end, FALSE;
    // A first edge sooner than Tmin: the cell's mid point lies between edges.
    return ReadAfterFirstHalf(pos, s, e - s < t.tMin ? s + t.tMin : e);
}

// The cell from its start s and the end m of its first half.
BOOL CManchesterDecoder::ReadAfterFirstHalf(LONGLONG* pos, LONGLONG s, LONGLONG m)
{
    const ManchesterTiming& t = m_timing;
    const LONGLONG len1 = m - s;
    *pos = m;
    if (len1 >= t.tMin && len1 <= t.tMax) {
        // A half cell. The second half ends at the next edge (a glitch after it is merged).
        const LONGLONG e2 = NextEdge(m);
        const LONGLONG e3 = NextEdge(e2);
        const LONGLONG secondEnd = e3 - e2 < t.glitch ? NextEdge(e3) : e2;
        const LONGLONG len2 = secondEnd - m;
        m_cell.start = s;
        m_cell.value = m_phase;
        if (len2 >= t.tMin && len2 <= t.tMax) {
            // Mid-cell and boundary transitions: the next bit repeats this one.
            m_cell.end = *pos = secondEnd;
            m_cell.hasEnd = true;
            if (m_differential) m_phase = 0;
        } else if (len2 >= 2 * t.tMin && len2 <= 2 * t.tMax) {
            // No boundary transition: the level runs on into the next cell, whose bit differs.
            m_cell.end = *pos = m + len2 / 2;
            m_cell.hasEnd = true;
            m_phase = m_differential ? 1 : m_phase ^ 1;
        } else if (len2 > 2 * t.tMax) {
            // The line went idle: the second half is as long as the first.
            m_cell.end = *pos = m + len1;
            m_cell.hasEnd = true;
        } else {
            *pos = secondEnd;  // a cell without an end
        }
        return TRUE;
    }
    if (m_chained) {
        *pos = s;
        m_failedWhileChained = true;
        return FALSE;
    }
    if (len1 < t.tMin || len1 >= 2 * t.tMax) return FALSE;
    // The cell started inside a long level: m is taken as its mid-cell transition.
    const LONGLONG e2 = NextEdge(m);
    const LONGLONG len2 = e2 - m;
    *pos = e2;
    if (len2 >= t.tMin && len2 <= t.tMax) {
        m_cell = {m - len2, e2, true, m_phase};
        if (m_differential) m_phase = 0;
        return TRUE;
    }
    if (len2 >= 2 * t.tMin && len2 <= 2 * t.tMax) {
        const LONGLONG half = len2 / 2;
        m_cell = {m - half, m + half, true, m_phase};
        *pos = m + half;
        m_phase = m_differential ? 1 : m_phase ^ 1;
        return TRUE;
    }
    return FALSE;
}

// ---- Frame phase ------------------------------------------------------------------------------

int CManchesterDecoder::Take(ResultTimeline& t, size_t i)
{
    // The frame phase owns the cells' items for this decode.
    int value = t[i].value;
    if (m_invert) t.SetValue(i, value ^= 1);
    return value;
}

void CManchesterDecoder::ReadFrames(ResultTimeline& t)
{
    size_t i = 0;
    while (i + 1 < t.Size()) {
        const size_t before = i;
        m_collector.Clear();
        if (FindFrameStart(&i, t) && ReadDataBits(&i, t) && ReadParity(&i, t)) EmitFrame();
        if (i == before) ++i;  // a frame attempt that read nothing moves on by one item
    }
}

BOOL CManchesterDecoder::FindFrameStart(size_t* i, ResultTimeline& t)
{
    const size_t last = t.Size() - 1;
    m_hasSync = false;
    while (*i < last && t[*i].type == kIdleItemType)
        ++*i;
    if (*i >= last) return FALSE;
    if (t[*i].type == kManchesterSyncItem) {
        m_hasSync = true;
        m_sync = {t[*i].start, t[*i].end, 0};
        ++*i;
    }
    switch (m_startMode) {
    case kManchesterStart0:
    case kManchesterStart1: return IgnoreStartBits(i, t) && SeekStartBit(i, t, m_startMode, true);
    case kManchesterNoStart:
        if (!IgnoreStartBits(i, t)) return FALSE;
        TakeFirstDataBit(*i, t);
        return TRUE;
    default: {
        const int wanted = m_startMode - kManchesterStart0Ignored;
        if (m_startBitsFound == 0) {
            if (!IgnoreStartBits(i, t) || !SeekStartBit(i, t, wanted, false)) return FALSE;
            ++m_startBitsFound;
            return TRUE;
        }
        // A word that follows the previous one without a gap has no start bit of its own.
        const bool chained = *i > 0 && t[*i - 1].type != kIdleItemType && t[*i - 1].end == t[*i].start;
        if (chained) {
            TakeFirstDataBit(*i, t);
            return TRUE;
        }
        return IgnoreStartBits(i, t) && SeekStartBit(i, t, wanted, false);
    }
    }
}

// The ignored bits before the start bit, across fillers.
BOOL CManchesterDecoder::IgnoreStartBits(size_t* i, ResultTimeline& t)
{
    if (m_ignoreCount == 0) return TRUE;
    if (!SkipIgnoredBits(i, t)) return FALSE;
    while (*i < t.Size() && t[*i].type == kIdleItemType) {
        ++*i;
        if (!SkipIgnoredBits(i, t)) return FALSE;
    }
    return TRUE;
}

BOOL CManchesterDecoder::SkipIgnoredBits(size_t* i, ResultTimeline& t)
{
    const size_t last = t.Size() - 1;
    for (int left = m_ignoreCount; left > 0; --left) {
        if (static_cast<size_t>(left) >= last || *i >= last) return TRUE;
        if (IsBreak(t[*i])) return FALSE;
        Take(t, *i);
        ++*i;
    }
    return TRUE;
}

// Steps to the next item of the wanted value: it is the start bit. With fillerFails a filler on
// the way fails (start bits 0 and 1); otherwise only a filler of the other value does.
BOOL CManchesterDecoder::SeekStartBit(size_t* i, ResultTimeline& t, int wanted, bool fillerFails)
{
    const size_t last = t.Size() - 1;
    while (*i < t.Size() && t[*i].value != wanted) {
        if (t[*i].type == kIdleItemType || *i >= last) return FALSE;
        ++*i;
    }
    if (*i >= t.Size() || (fillerFails && t[*i].type == kIdleItemType)) return FALSE;
    const ResultItem& bit = t[*i];
    m_start = {bit.start, bit.end, Take(t, *i)};
    return TRUE;
}

void CManchesterDecoder::TakeFirstDataBit(size_t i, ResultTimeline& t)
{
    if (i >= t.Size()) return;
    m_collector.PushBit(Take(t, i) != 0);
    m_data.start = t[i].start;
    m_data.end = t[i].end;
}

BOOL CManchesterDecoder::ReadDataBits(size_t* i, ResultTimeline& t)
{
    const size_t last = t.Size() - 1;
    if (*i >= last) return FALSE;
    while (m_collector.Length() < m_wordLength) {
        if (*i >= last) return FALSE;
        ++*i;
        if (IsBreak(t[*i])) {  // the frame ends before its word is complete
            m_startBitsFound = 0;
            return FALSE;
        }
        if (m_collector.Length() == 0) m_data.start = t[*i].start;
        m_collector.PushBit(Take(t, *i) != 0);
        m_data.end = t[*i].end;
    }
    m_data.value = static_cast<int>(m_collector.ToUInt());
    return TRUE;
}

BOOL CManchesterDecoder::ReadParity(size_t* i, ResultTimeline& t)
{
    const size_t last = t.Size() - 1;
    if (m_parity == kManchesterNoParity) {
        if (*i >= last) return TRUE;
        ++*i;
        if (IsBreak(t[*i])) {
            m_startBitsFound = 0;
            return TRUE;
        }
        if (m_gapCount != 0) {
            // The gap bits are the item here and those after it; the next frame starts behind them.
            *i += static_cast<size_t>(m_gapCount);
            if (*i > t.Size()) return FALSE;
        }
        return TRUE;
    }
    if (*i >= last) return FALSE;
    ++*i;
    if (IsBreak(t[*i])) {
        m_startBitsFound = 0;
        return FALSE;
    }
    const int bit = Take(t, *i);
    // 1 when the word and its parity bit hold an odd (Odd) or even (Even) number of ones.
    const int even = m_parity == kManchesterEven ? 1 : 0;
    m_parityItem = {t[*i].start, t[*i].end, static_cast<int>((m_collector.CountOnes() + bit + even) % 2)};
    ++*i;
    return TRUE;
}

void CManchesterDecoder::EmitFrame()
{
    if (m_syncHeader && m_hasSync && (!m_syncEmitted || m_sync.start != m_lastSyncStart)) {
        EmitWord(decoded, kManchesterSyncItem, 0, m_sync.start, m_sync.end);
        m_syncEmitted = true;
        m_lastSyncStart = m_sync.start;
    }
    if (m_startMode != kManchesterNoStart)
        EmitWord(decoded, kManchesterStartItem, m_start.value, m_start.start, m_start.end);
    EmitWord(decoded, kManchesterWordItem, m_data.value, m_data.start, m_data.end);
    if (m_parity != kManchesterNoParity)
        EmitWord(decoded, kManchesterParityItem, m_parityItem.value, m_parityItem.start, m_parityItem.end);
}
