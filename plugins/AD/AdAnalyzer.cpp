/*
 * Turns the samples of a bus into numbers and draws them as a curve. Analyze settles the width and
 * channel mask, then DecodeAll walks the changes of the bus and gathers smallest and largest
 * values in an index of blocks and items. Draw asks that index, through RangeMinMax, about crowded
 * pixel columns and reads the source for single levels. Conversion, index and drawing share
 * m_currentMask, m_width, m_dataType and m_fullScale, so Analyze has to come before Draw.
 */
#include "AdAnalyzer.h"

#include <algorithm>

#include "ILogicPlug.h"
#include "framework/ItemDrawing.h"
#include "framework/PlugRows.h"
#include "platform/core/Trace.h"

namespace {

constexpr int kConvertedChannels = 32;  // channels 0 to 31 take part in a value

// Widens [min, max] by v.
void Widen(LONGLONG v, LONGLONG* min, LONGLONG* max)
{
    *min = std::min(*min, v);
    *max = std::max(*max, v);
}

// The first of `count` entries whose last position is at or after `position` (the last entry
// when none is), by halving.
template <class LastOf>
size_t FindFirstEndingAtOrAfter(size_t count, LONGLONG position, LastOf lastOf)
{
    // count must be at least 1, since count - 1 wraps round at zero, and the last positions must
    // ascend. With last positions 9, 19 and 29, position 10 tries 19, then 9, and ends at entry 1;
    // position 40 ends at entry 2.
    size_t lo = 0, hi = count - 1;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (position > lastOf(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// A pen that draws connected segments: MoveTo starts a new line, LineTo extends it.
class CCurvePen {
public:
    CCurvePen(IDrawSurface* surface, COLORREF colour) : m_surface(surface), m_colour(colour) {}
    // The line still being gathered is drawn here, so the surface has to outlive the pen.
    ~CCurvePen() { Flush(); }
    CCurvePen(const CCurvePen&) = delete;
    CCurvePen& operator=(const CCurvePen&) = delete;
    void MoveTo(int x, int y)
    {
        Flush();
        m_points.push_back({x, y});
    }
    void LineTo(int x, int y) { m_points.push_back({x, y}); }

private:
    void Flush()
    {
        if (m_surface != nullptr && m_points.size() >= 2)
            m_surface->Polyline(m_points.data(), static_cast<int>(m_points.size()), m_colour, {});
        m_points.clear();
    }
    IDrawSurface* m_surface;
    COLORREF m_colour;
    std::vector<POINT> m_points;
};

}  // namespace

bool ValueBlock::Add(LONGLONG value, LONGLONG at)
{
    // A full block refuses a run just when it would need a new item. Nothing has changed yet, so
    // the caller can add the same run to a fresh block.
    if (items.size() == kItemsPerBlock && runCounter == 0) return false;
    if (runCounter == 0) {
        items.push_back({value, value, at});
    } else {
        ValueItem& item = items.back();
        Widen(value, &item.min, &item.max);
        item.last = at;
    }
    // runCounter still has its value from before this run, so this holds for the block's first run
    // alone, whose value must replace the initial min and max instead of widening them.
    if (items.size() == 1 && runCounter == 0)
        min = max = value;
    else
        Widen(value, &min, &max);
    runCounter = (runCounter + 1) % kRunsPerItem;
    last = at;
    return true;
}

int ValueBlock::FindItem(LONGLONG position) const
{
    return static_cast<int>(
        FindFirstEndingAtOrAfter(items.size(), position, [this](size_t i) { return items[i].last; }));
}

void CADAnalyzer::GetChineseName(char* text) { CopyText(text, kPlugTextSize, "A/D转换分析"); }
void CADAnalyzer::GetChineseDescription(char* text)
{
    CopyText(text, kPlugTextSize, "将A/D转换采集回来的数字量还原出原来的模拟量，并以图形的形式绘制出来。");
}
void CADAnalyzer::GetEnglishDescription(char* text)
{
    CopyText(text, kPlugTextSize,
             "The A/D Conversion Analysis plug-in can analyze the analogue value of the analogue output; then display "
             "the analogue value with a smooth curve on the waveform viewer.");
}
void CADAnalyzer::GetEnglishName(char* text) { CopyText(text, kPlugTextSize, "A/D Conversion Analysis"); }

void CADAnalyzer::SetSelectedBus(const SelectedBusInfo& bus)
{
    m_secondMask = bus.mask;
    m_secondNumber = bus.number;
    m_width = bus.width;
    m_secondName = bus.name;
    m_dataType = bus.dataType;
}

LONGLONG CADAnalyzer::ConvertValue(const ChannelMask& states) const
{
    // The highest-numbered channel of the bus is the most significant bit.
    LONGLONG v = 0;
    // Channels outside the mask add no bit, so a bus may have gaps: channels 0, 2 and 5 weigh 1, 2
    // and 4.
    for (int n = kConvertedChannels - 1; n >= 0; --n)
        if (m_currentMask.test(static_cast<size_t>(n))) v = 2 * v + (states.test(static_cast<size_t>(n)) ? 1 : 0);
    if (m_width < 1 || m_width > kAdMaxWidth) return v;
    const LONGLONG half = LONGLONG{1} << (m_width - 1);
    // Below half the range the sign bit is clear and the data types agree. At width 8 the raw
    // value 133 becomes -(133 & 127) = -5 as sign and magnitude, 133 - 256 = -123 as two's
    // complement, and stays 133 unsigned.
    if (v < half) return v;
    if (m_dataType == kAdSignMagnitude) return -(v & (half - 1));
    if (m_dataType == kAdTwosComplement) return v - m_fullScale;
    return v;
}

void CADAnalyzer::ComputeFullScale()
{
    // The count of values the width allows, 256 for 8 channels. The fallback of 1 keeps Draw from
    // dividing by zero.
    m_fullScale = m_width >= 0 && m_width <= kAdMaxWidth ? LONGLONG{1} << m_width : 1;
}

BOOL CADAnalyzer::PrepareDecode()
{
    if (!ResolveOutputRows()) {
        VYN_TRACE("AD", "analysis refused: no declared row whose bus the capture has");
        return FALSE;
    }
    if (!m_secondName.IsEmpty()) {
        RebuildSignalList();
        int found = -1;
        for (int i = 0; i < GetSignalCount() && found < 0; ++i)
            if (GetSignalName(i) == m_secondName) found = i;
        if (found < 0) {
            VYN_TRACE("AD", "analysis refused: no bus named \"%s\" for the second signal", m_secondName.GetString());
            return FALSE;
        }
        m_secondMask = GetSignalMask(found);
    }
    m_width = static_cast<int>(GetOutputRowMask(0).count());
    if (m_width > kAdMaxWidth) {
        VYN_TRACE("AD", "analysis refused: a bus of %d channels is wider than the %d a value can hold", m_width,
                  kAdMaxWidth);
        return FALSE;
    }
    return TRUE;
}

BOOL CADAnalyzer::Analyze(const PlugCaptureInfo* info, PlugRowList* out, ISampleSource* source)
{
    CAdBusAnalyzer::Analyze(info, out, source);  // keeps the capture, empties the row list
    if (out == nullptr || Source() == nullptr || CaptureEnd() <= 0) return FALSE;
    ClearResults();
    if (!PrepareDecode()) return FALSE;
    // The full scale comes first: two's complement values are taken from it while the index is built.
    ComputeFullScale();
    for (int r = 0; r < GetOutputRowCount(); ++r) {
        // DecodeAll walks the changes of m_currentMask, so the mask is set before it. A row with
        // an empty mask ends the loop, and later rows are not added.
        ClearCurrentRow();
        m_currentMask = GetOutputRowMask(r);
        if (m_currentMask.none()) break;
        DecodeAll(info);
        AddRow(out, GetOutputRowPosition(r), GetOutputRowName(r));
    }
    return out->Count > 0;
}

BOOL CADAnalyzer::DecodeAll(const PlugCaptureInfo*)
{
    m_index.clear();
    const LONGLONG end = CaptureEnd();
    ISampleSource* source = Source();
    ValueBlock block;
    // p ends up just past a run, which is recorded by its last sample. In a capture of 100 samples
    // with changes at 40 and 70, the runs are entered at 39, 69 and 99.
    for (LONGLONG p = 1; p < end;) {
        const LONGLONG before = p;
        const ChannelMask sample = source->NextChange(&p, m_currentMask);
        (void)sample;
        // An unmoved position means no later change: the last run reaches the capture's end, and
        // the loop can finish.
        if (p == before) p = end;
        // The value of the run that ends at p.
        const LONGLONG v = ValueAt(p - 1);
        if (!block.Add(v, p - 1)) {
            m_index.push_back(std::move(block));
            block = ValueBlock();
            block.Add(v, p - 1);
        }
    }
    if (!block.items.empty()) m_index.push_back(std::move(block));
    return TRUE;
}

size_t CADAnalyzer::FindBlock(LONGLONG position) const
{
    return FindFirstEndingAtOrAfter(m_index.size(), position, [this](size_t i) { return m_index[i].last; });
}

void CADAnalyzer::ExactMinMax(LONGLONG from, LONGLONG to, LONGLONG* min, LONGLONG* max)
{
    *min = *max = ValueAt(from);
    if (from > to) return;
    ISampleSource* source = Source();
    // A change closes the run before it, whose value is read one sample earlier. From 10 to 50
    // with changes at 30, 45 and 60, the samples read are 10, 29, 44 and 59, and 60 ends the loop.
    for (LONGLONG at = from;;) {
        const LONGLONG before = at;
        source->NextChange(&at, m_currentMask);
        if (at == before) return;
        Widen(ValueAt(at - 1), min, max);
        if (at > to) return;
    }
}

void CADAnalyzer::BlockMinMax(size_t b, LONGLONG from, LONGLONG to, int mode, LONGLONG* min, LONGLONG* max)
{
    const ValueBlock& block = m_index[b];
    // mode tells which ends of the range lie in this block: 0 both, 1 the start, 2 the end. Whole
    // items answer from their stored min and max, which spares walking their changes in the
    // source.
    const int i = block.FindItem(from), j = block.FindItem(to);
    auto widenItems = [&](int first, int last) {
        for (int k = first; k <= last; ++k) {
            Widen(block.items[static_cast<size_t>(k)].min, min, max);
            Widen(block.items[static_cast<size_t>(k)].max, min, max);
        }
    };
    auto lastOf = [&](int k) { return block.items[static_cast<size_t>(k)].last; };
    // ExactMinMax overwrites its results, so the second call in mode 0 needs variables of its own.
    // Modes 1 and 2 return before the final widening, where the unused zeros would otherwise enter
    // the range.
    LONGLONG lo = 0, hi = 0;
    if (mode == 0) {
        if (j <= i + 1) return ExactMinMax(from, to, min, max);
        ExactMinMax(from, lastOf(i), min, max);
        widenItems(i + 1, j - 1);
        ExactMinMax(lastOf(j - 1), std::min(to, block.last), &lo, &hi);
    } else if (mode == 1) {
        if (j == 0) return ExactMinMax(from, to, min, max);
        ExactMinMax(lastOf(j - 1), to, min, max);
        widenItems(i, j - 1);
        return;
    } else {
        ExactMinMax(from, lastOf(i), min, max);
        widenItems(i + 1, j);
        return;
    }
    Widen(lo, min, max);
    Widen(hi, min, max);
}

BOOL CADAnalyzer::RangeMinMax(LONGLONG from, LONGLONG to, LONGLONG* min, LONGLONG* max)
{
    if (from > to || m_index.empty()) return FALSE;
    from = std::max<LONGLONG>(from, 0);  // no position before the capture takes part
    to = std::max(to, from);
    const size_t a = FindBlock(from), b = FindBlock(to);
    if (a == b) {
        BlockMinMax(a, from, to, 0, min, max);
        return TRUE;
    }
    BlockMinMax(a, from, m_index[a].last, 1, min, max);
    for (size_t k = a + 1; k < b; ++k) {
        Widen(m_index[k].min, min, max);
        Widen(m_index[k].max, min, max);
    }
    LONGLONG lo = 0, hi = 0;
    // Starting at the last position of the block before repeats a value already counted, so it
    // widens nothing.
    BlockMinMax(b, m_index[b - 1].last, to, 2, &lo, &hi);
    Widen(lo, min, max);
    Widen(hi, min, max);
    return TRUE;
}

LONGLONG CADAnalyzer::StepChanges(LONGLONG position, int count, bool forward)
{
    ISampleSource* source = Source();
    for (int i = 0; i < count; ++i) {
        if (forward)
            source->NextChange(&position, m_currentMask);
        else
            source->PrevChange(&position, m_currentMask);
    }
    return position;
}

void CADAnalyzer::Draw(int, CDC* dc, int width, int height, int top, LONGLONG first, LONGLONG last)
{
    // A capture of one sample has no index: there is no curve to draw.
    if (m_index.empty() || Source() == nullptr || GetOutputRowCount() == 0 || last <= first || width < 0) return;
    const double span = static_cast<double>(last - first);
    const double samplesPerPixel = span / width, pixelsPerSample = width / span;
    // Unsigned values rise from the bottom edge, signed ones lie around the middle. With height
    // 200 and full scale 256, unsigned 128 lies 100 pixels above the bottom.
    const int baseline = m_dataType == kAdUnsigned ? top + height : top + height / 2;
    const double scale = height / static_cast<double>(m_fullScale);
    auto y = [&](LONGLONG v) { return static_cast<int>(baseline - static_cast<double>(v) * scale); };
    const LONGLONG end = CaptureEnd();
    CCurvePen pen(DeviceSurface(dc), static_cast<COLORREF>(GetOutputRowColour(0)));
    // This comes after span is taken, so the scale still fits the view while the curve can run on
    // past its right edge.
    last = StepChanges(last, 2, true);
    LONGLONG p = StepChanges(first, 2, false);
    if (p <= 0) p = 1;
    pen.MoveTo(0, y(ValueAt(p - 1)));
    int x = 0;
    for (LONGLONG pos = first; pos < last && pos < end && x <= width;) {
        const LONGLONG prev = pos;
        const LONGLONG before = pos;
        Source()->NextChange(&pos, m_currentMask);
        if (pos == before) pos = end;
        // target is where the next column begins. At 10 samples a pixel with first at 0, column 5
        // has target 60: a next change at 85 gives a level line to x = 8, one at 53 gives a bar.
        const auto target = static_cast<LONGLONG>(static_cast<double>(first) + (x + 1) * samplesPerPixel);
        if (target <= pos) {
            // At most one value in this column: a level line to where it changes.
            float xf = static_cast<float>(static_cast<double>(pos - first) * pixelsPerSample);
            if (xf > static_cast<float>(width)) xf = static_cast<float>(width + 1);
            const int level = y(ValueAt(pos - 1));
            if (static_cast<float>(x) < xf) pen.LineTo(x, level);
            pen.LineTo(static_cast<int>(xf), level);
            x = static_cast<int>(xf);
        } else {
            // Several values in the column: a bar from the largest to the smallest.
            LONGLONG min = 0, max = 0;
            // Starting one sample early takes in the value the curve comes from, so the bar joins
            // it. RangeMinMax raises a start of -1 to 0.
            RangeMinMax(prev - 1, target, &min, &max);
            pen.LineTo(x, y(max));
            if (y(min) != y(max)) pen.LineTo(x, y(min));
            pen.MoveTo(x, y(ValueAt(pos - 1)));
            // The column's remaining changes are covered by the bar, so the walk skips them, and
            // dense data costs one step a pixel.
            pos = target;
            ++x;
        }
    }
}

AdAnalyzerBlock CADAnalyzer::Block()
{
    return {m_secondMask, m_width, m_secondNumber, m_secondName, m_dataType, OutputRows()};
}

void CADAnalyzer::SetBlock(const AdAnalyzerBlock& block)
{
    m_secondMask = block.secondMask;
    m_width = block.width;
    m_secondNumber = block.secondNumber;
    m_secondName = block.secondName;
    m_dataType = block.dataType;
    // The old rows go first, so that the block's rows replace them instead of joining them.
    ClearAll();
    for (const OutputRowInfo& row : block.rows)
        AddOutputRow(row);
}

LONGLONG ListAdRuns(CADAnalyzer& analyzer, PlugItemSink sink, void* context)
{
    ISampleSource* source = analyzer.CaptureSource();
    if (source == nullptr || analyzer.Index().empty()) return 0;
    LONGLONG count = 0;
    const LONGLONG end = analyzer.CaptureLength();
    for (LONGLONG start = 0; start < end; ++count) {
        LONGLONG next = start;
        source->NextChange(&next, analyzer.CurrentMask());
        if (next == start) next = end;
        sink(context, 0, 1, static_cast<int>(analyzer.ValueAt(start)), start, next, "");
        start = next;
    }
    LONGLONG from = 0;
    for (const ValueBlock& block : analyzer.Index())
        for (const ValueItem& item : block.items) {
            CString text;
            text.Format("%lld..%lld", static_cast<long long>(item.min), static_cast<long long>(item.max));
            sink(context, 0, 2, static_cast<int>(item.min), from, item.last, text.GetString());
            from = item.last;
            ++count;
        }
    // The columns of a view of the whole capture kListedColumns pixels wide.
    for (LONGLONG column = 0; column < kListedColumns && end >= kListedColumns; ++column, ++count) {
        // Neighbouring columns meet without gap or overlap: 1000 samples in 100 columns would give
        // column 3 the samples 300 to 399. The loop asks for at least one sample a column, which
        // keeps last from falling below first.
        const LONGLONG first = column * end / kListedColumns, last = (column + 1) * end / kListedColumns - 1;
        LONGLONG min = 0, max = 0;
        analyzer.RangeMinMax(first, last, &min, &max);
        CString text;
        text.Format("%lld..%lld", static_cast<long long>(min), static_cast<long long>(max));
        sink(context, 0, 3, static_cast<int>(min), first, last, text.GetString());
    }
    return count;
}
