#include "measure/Measurement.h"

#include <algorithm>
#include <cmath>

#include "ISampleSource.h"
#include "ScaledValue.h"

namespace {

struct Span {
    LONGLONG lo, hi;
};

// A time of `samples` samples; without a time base the count itself.
CString TimeText(double samples, float sampleRate)
{
    if (std::fabs(sampleRate) < 1e-10) return FormatScaledValue(samples, 1);
    return FormatScaledValue(samples / sampleRate, 0);
}

CString FrequencyText(LONGLONG from, LONGLONG to, float sampleRate)
{
    if (from == to) return "----";
    const double rate = std::fabs(sampleRate) < 1e-10 ? 1.0 : sampleRate;
    double v = rate / static_cast<double>(from - to);
    int steps = 0;
    while (std::fabs(v) > 1000) {
        v /= 1000;
        ++steps;
    }
    static constexpr const char* kUnits[] = {"%1.2fHz", "%1.2fKHz", "%1.2fMHz"};
    if (steps > 2) return "----";
    CString text;
    text.Format(kUnits[steps], v);
    return text;
}

// Time in which every channel of the signal is high, between lo and hi.
LONGLONG HighTime(ISampleSource& source, const ChannelMask& signal, Span span)
{
    LONGLONG high = 0;
    LONGLONG p = span.lo;
    ChannelMask value = source.GetSample(p);
    for (;;) {
        LONGLONG q = p;
        const ChannelMask next = source.NextChange(&q, signal);
        const bool inside = q != p && q < span.hi;
        const LONGLONG runEnd = inside ? q : span.hi;
        if ((value & signal) == signal) high += runEnd - p;
        if (!inside) return high;
        p = q;
        value = next;
    }
}

// Visits every change of the signal after lo and before hi with the sample after it.
template <typename Visit>
void ForEachChange(ISampleSource& source, const ChannelMask& signal, Span span, Visit visit)
{
    LONGLONG p = span.lo;
    for (;;) {
        const LONGLONG before = p;
        const ChannelMask sample = source.NextChange(&p, signal);
        if (p == before || p >= span.hi) return;
        visit(p, sample);
    }
}

int CountChanges(ISampleSource& source, const ChannelMask& signal, Span span, int toLevel)
{
    int count = 0;
    ForEachChange(source, signal, span, [&](LONGLONG, const ChannelMask& sample) {
        const bool high = (sample & signal).any();
        if (toLevel < 0 || high == (toLevel == 1)) ++count;
    });
    return count;
}

LONGLONG MinPulseWidth(ISampleSource& source, const ChannelMask& signal, Span span)
{
    LONGLONG width = span.hi - span.lo;
    LONGLONG previous = span.lo;
    ForEachChange(source, signal, span, [&](LONGLONG p, const ChannelMask&) {
        width = std::min(width, p - previous);
        previous = p;
    });
    return width;
}

CString SignalText(const MeasureItem& item, const ChannelMask& signal, Span span, ISampleSource& source,
                   float sampleRate)
{
    const char* signalName = item.third.GetString();
    const char* from = item.fromMark.GetString();
    const char* to = item.toMark.GetString();
    const bool oneChannel = signal.count() == 1;
    CString text;
    switch (item.kind) {
    case kMeasureDutyRatio: {
        const double ratio = span.hi == span.lo ? 0.0
                                                : static_cast<double>(HighTime(source, signal, span)) * 100.0 /
                                                      static_cast<double>(span.hi - span.lo);
        text.Format("Duty Ratio(%s,%s~%s)=%f%%", signalName, from, to, ratio);
        break;
    }
    case kMeasureEdges:
        text.Format("Edges(%s,%s~%s)=%d", signalName, from, to, CountChanges(source, signal, span, -1));
        break;
    case kMeasureRisingEdges:
        text.Format("Posedge(%s,%s~%s)=%d", signalName, from, to,
                    oneChannel ? CountChanges(source, signal, span, 1) : 0);
        break;
    case kMeasureFallingEdges:
        text.Format("Negedge(%s,%s~%s)=%d", signalName, from, to,
                    oneChannel ? CountChanges(source, signal, span, 0) : 0);
        break;
    case kMeasureMinPulseWidth: {
        const LONGLONG width = oneChannel ? MinPulseWidth(source, signal, span) : span.hi - span.lo;
        text.Format("Min Impulse Width(%s,%s~%s)=%s", signalName, from, to,
                    TimeText(static_cast<double>(width), sampleRate).GetString());
        break;
    }
    default: break;
    }
    return text;
}

}  // namespace

int FindMark(const WaveMarkArray& marks, const CString& name)
{
    for (size_t i = 0; i < marks.size(); ++i)
        if (marks[i].name == name) return static_cast<int>(i);
    return -1;
}

std::optional<ChannelMask> ResolveSignal(const CString& name, const BusArray& buses)
{
    for (const BusDef& bus : buses)
        if (bus.Name == name) return bus.Mask;
    const int open = name.ReverseFind('[');
    if (open <= 0 || name.GetLength() < open + 3 || name[name.GetLength() - 1] != ']') return std::nullopt;
    int j = 0;
    for (int i = open + 1; i < name.GetLength() - 1; ++i) {
        if (name[i] < '0' || name[i] > '9' || j > 255) return std::nullopt;
        j = j * 10 + (name[i] - '0');
    }
    const CString base = name.Left(open);
    for (const BusDef& bus : buses) {
        if (bus.Name != base) continue;
        int seen = 0;
        for (size_t c = 0; c < ChannelMask::kChannels; ++c) {
            if (!bus.Mask.test(c)) continue;
            if (seen++ == j) return ChannelMask{}.set(c);
        }
        return std::nullopt;  // the bus has fewer channels
    }
    return std::nullopt;
}

std::optional<CString> MeasureText(const MeasureItem& item, const WaveMarkArray& marks, const BusArray& buses,
                                   ISampleSource& source, float sampleRate)
{
    const int first = FindMark(marks, item.fromMark);
    const int second = FindMark(marks, item.toMark);
    if (first < 0 || second < 0) return std::nullopt;
    if (MarkHoldsNoSample(marks, static_cast<size_t>(first)) || MarkHoldsNoSample(marks, static_cast<size_t>(second)))
        return std::nullopt;
    const LONGLONG from = marks[static_cast<size_t>(first)].position;
    const LONGLONG to = marks[static_cast<size_t>(second)].position;
    CString text;
    if (item.kind == kMeasureInterval) {
        text.Format("%s - %s = %s", item.fromMark.GetString(), item.toMark.GetString(),
                    TimeText(static_cast<double>(from - to), sampleRate).GetString());
        return text;
    }
    if (item.kind == kMeasureFrequency) {
        text.Format("1/(%s - %s) = %s", item.fromMark.GetString(), item.toMark.GetString(),
                    FrequencyText(from, to, sampleRate).GetString());
        return text;
    }
    const std::optional<ChannelMask> signal = ResolveSignal(item.third, buses);
    if (!signal || signal->none()) return CString();
    return SignalText(item, *signal, {std::min(from, to), std::max(from, to)}, source, sampleRate);
}

int RemoveMeasurementsWithoutMarks(MeasureList& list, const WaveMarkArray& marks)
{
    return static_cast<int>(std::erase_if(list, [&](const MeasureItem& item) {
        return FindMark(marks, item.fromMark) < 0 || FindMark(marks, item.toMark) < 0;
    }));
}
