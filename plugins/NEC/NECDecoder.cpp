#include "NECDecoder.h"

#include <algorithm>
#include <cmath>

namespace {

LONGLONG Rescale(LONGLONG samples, double fromRate, double toRate)
{
    // A whole number within rounding noise stays whole, so truncation does not lose a sample.
    const double count = static_cast<double>(samples) / fromRate * toRate;
    const double whole = std::round(count);
    if (std::fabs(count - whole) <= 1e-9 * std::max(1.0, whole)) return static_cast<LONGLONG>(whole);
    return static_cast<LONGLONG>(std::min(count, 9.2e18));
}

TimeWindow RescaleWindow(const TimeWindow& window, double fromRate, double toRate)
{
    return {Rescale(window.Min, fromRate, toRate), Rescale(window.Max, fromRate, toRate)};
}

double CarrierOf(const CString& text)
{
    double value = 0;
    return ParseFrequencyText(text, &value) ? value : 0;
}

}  // namespace

std::vector<NECPulseType> TypesAtRate(const std::vector<NECPulseType>& types, double fromRate, double toRate)
{
    if (fromRate == toRate || !(fromRate > 0) || !(toRate > 0)) return types;
    std::vector<NECPulseType> scaled = types;
    for (NECPulseType& type : scaled) {
        type.Bounds.Low = RescaleWindow(type.Bounds.Low, fromRate, toRate);
        type.Bounds.High = RescaleWindow(type.Bounds.High, fromRate, toRate);
    }
    return scaled;
}

NecCarriers ReadCarriers(const CNECSettings& settings, double rate)
{
    return {CarrierOf(settings.Carrier1Text), CarrierOf(settings.Carrier0Text), settings.Tolerance(), rate};
}

BOOL CNECDecoder::Decode(const CNECSettings& settings, const DecodeContext& context)
{
    levels.Clear();
    symbols.Clear();
    const double rate = context.sampleRate > 0 ? context.sampleRate : settings.SampleRate;
    types = TypesAtRate(settings.PulseTypes, settings.SampleRate, rate);
    typeNames.clear();
    for (size_t i = 0; i < types.size(); ++i)
        typeNames.push_back({static_cast<int>(i), types[i].Name});
    m_captureEnd = context.end;
    m_transmission = settings.TransmissionType;
    DecodePulses(settings, ReadCarriers(settings, rate));
    if (settings.ShowFinal) MatchPulseTypes();
    return TRUE;
}

BOOL CNECDecoder::ReadPair(LONGLONG* position, PulsePair* pair) const
{
    if (m_transmission == kNecLowFirst) {
        // A low stretch and the high stretch after it; a leading high level is passed over.
        if (!bus.SeekLow(position)) return FALSE;
        pair->LowStart = *position;
        if (!bus.SeekHigh(position)) return FALSE;
        pair->LowEnd = pair->HighStart = *position;
        if (!bus.SeekLow(position)) return FALSE;
        pair->HighEnd = *position;
        return TRUE;
    }
    if (!bus.SeekHigh(position)) return FALSE;
    pair->HighStart = *position;
    if (!bus.SeekLow(position)) return FALSE;
    pair->HighEnd = pair->LowStart = *position;
    if (!bus.SeekHigh(position)) return FALSE;
    pair->LowEnd = *position;
    return TRUE;
}

void CNECDecoder::DecodePulses(const CNECSettings& s, const NecCarriers& carriers)
{
    const bool anyCarrier = carriers.one != 0 || carriers.zero != 0;
    // Without carriers the first stretch of a pair is logic 0 when it is the level that means 0.
    const bool firstIsZero = (s.LevelPolarity == kNecHighIsOne && s.TransmissionType == kNecLowFirst) ||
                             (s.LevelPolarity == kNecHighIsZero && s.TransmissionType == kNecHighFirst);
    LONGLONG position = 0;
    PulsePair pair;
    while (position < m_captureEnd && ReadPair(&position, &pair)) {  // an unfinished last pair is dropped
        const LONGLONG start = std::min(pair.HighStart, pair.LowStart);
        const LONGLONG end = std::max(pair.HighEnd, pair.LowEnd);
        const LONGLONG middle = m_transmission == kNecLowFirst ? pair.LowEnd : pair.HighEnd;
        if (carriers.IsCycle(carriers.zero, end - start)) {  // logic 0 is tested first
            levels.Append(kNecItem, 0, start, end);
        } else if (carriers.IsCycle(carriers.one, end - start)) {
            levels.Append(kNecItem, 1, start, end);
        } else if (anyCarrier) {
            // A pair that is no cycle carries the logic value that has no carrier, on the stretches
            // the level form names.
            const int value = carriers.zero != 0 ? 1 : 0;
            if (s.LevelSymbolForm == kNecHighStretch)
                levels.Append(kNecItem, value, pair.HighStart, pair.HighEnd);
            else if (s.LevelSymbolForm == kNecLowStretch)
                levels.Append(kNecItem, value, pair.LowStart, pair.LowEnd);
            else
                levels.Append(kNecItem, value, start, end);
        } else {
            // Without carriers each stretch is a level of its own.
            levels.Append(kNecItem, firstIsZero ? 0 : 1, start, middle);
            levels.Append(kNecItem, firstIsZero ? 1 : 0, middle, end);
        }
    }
    levels.Append(kIdleItemType, 0, 0, m_captureEnd);
}

int CNECDecoder::FindType(LONGLONG oneLength, LONGLONG zeroLength) const
{
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].Matches(oneLength, zeroLength)) return static_cast<int>(i);
    return -1;
}

void CNECDecoder::MatchPulseTypes()
{
    const size_t n = levels.Size();
    // The end of the run of equal levels starting at i.
    auto runEnd = [this, n](size_t i) {
        const int value = levels[i].value;
        while (i < n && levels[i].type == kNecItem && levels[i].value == value)
            ++i;
        return i;
    };
    size_t i = 0;
    while (i < n) {
        if (levels[i].type != kNecItem) {
            ++i;
            continue;
        }
        const size_t second = runEnd(i);
        if (second >= n) break;
        if (levels[second].type != kNecItem) {  // a run followed by a gap pairs with nothing
            i = second + 1;
            continue;
        }
        const size_t after = runEnd(second);
        const LONGLONG s1 = levels[i].start, s2 = levels[second].start, e2 = levels[after - 1].end;
        // Runs pair in the order they come; the windows do not care which came first.
        const bool firstIsOne = levels[i].value == 1;
        const LONGLONG oneLength = firstIsOne ? s2 - s1 : e2 - s2;
        const LONGLONG zeroLength = firstIsOne ? e2 - s2 : s2 - s1;
        const int type = FindType(oneLength, zeroLength);
        if (type >= 0) symbols.Append(kNecItem, type, s1, e2);
        i = after;
    }
    symbols.Append(kIdleItemType, 0, 0, m_captureEnd);
}
