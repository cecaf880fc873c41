#include "NECDecoder.h"

#include <algorithm>
#include <cmath>

#include "LineCodeRows.h"

namespace {
constexpr size_t kKeptChanges = 4096;  // more kept changes of the line are dropped as the walk passes them
// The largest count a rescaled time keeps (either sign): within what a LONGLONG holds.
constexpr double kMaxRescaledSamples = 9.2e18;

LONGLONG Rescale(LONGLONG samples, double fromRate, double toRate)
{
    const double scaled = static_cast<double>(samples) / fromRate * toRate;
    if (std::isnan(scaled)) return 0;
    const double count = std::clamp(scaled, -kMaxRescaledSamples, kMaxRescaledSamples);
    // A whole number within rounding noise stays whole, so truncation does not lose a sample.
    const double whole = std::round(count);
    if (std::fabs(count - whole) <= 1e-9 * std::max(1.0, whole)) return static_cast<LONGLONG>(whole);
    return static_cast<LONGLONG>(count);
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
    m_changes.Start(bus, context);
    m_transmission = settings.TransmissionType;
    m_keepLevels = settings.ShowIntermediate != 0;
    m_matchTypes = settings.ShowFinal != 0;
    m_pairing = {};
    // Both stages in one walk: the final row pairs the levels as they come.
    DecodePulses(settings, ReadCarriers(settings, rate));
    if (m_matchTypes) {
        if (m_pairing.state == RunPairing::State::kSecond) AppendPair();
        symbols.Append(kIdleItemType, 0, 0, m_captureEnd);
    }
    if (!m_keepLevels) levels.Clear();
    return TRUE;
}

BOOL CNECDecoder::Step(LineAt* line) const
{
    // The line's changes behind the walk are not asked for again.
    if (m_changes.Kept() > kKeptChanges) m_changes.DropBefore(m_changes.FirstAfter(line->position));
    return m_changes.Next(&line->position, &line->high);
}

BOOL CNECDecoder::SeekLevel(LineAt* line, bool high) const { return line->high == high ? TRUE : Step(line); }

BOOL CNECDecoder::ReadPair(LineAt* line, PulsePair* pair) const
{
    if (m_transmission == kNecLowFirst) {
        // A low stretch and the high stretch after it; a leading high level is passed over.
        if (!SeekLevel(line, false)) return FALSE;
        pair->LowStart = line->position;
        if (!SeekLevel(line, true)) return FALSE;
        pair->LowEnd = pair->HighStart = line->position;
        if (!SeekLevel(line, false)) return FALSE;
        pair->HighEnd = line->position;
        return TRUE;
    }
    if (!SeekLevel(line, true)) return FALSE;
    pair->HighStart = line->position;
    if (!SeekLevel(line, false)) return FALSE;
    pair->HighEnd = pair->LowStart = line->position;
    if (!SeekLevel(line, true)) return FALSE;
    pair->LowEnd = line->position;
    return TRUE;
}

void CNECDecoder::DecodePulses(const CNECSettings& s, const NecCarriers& carriers)
{
    const bool anyCarrier = carriers.one != 0 || carriers.zero != 0;
    // Without carriers the first stretch of a pair is logic 0 when it is the level that means 0.
    const bool firstIsZero = (s.LevelPolarity == kNecHighIsOne && s.TransmissionType == kNecLowFirst) ||
                             (s.LevelPolarity == kNecHighIsZero && s.TransmissionType == kNecHighFirst);
    LineAt line;
    if (m_captureEnd > 0) line.high = bus.IsHighAt(0) != 0;
    PulsePair pair;
    while (line.position < m_captureEnd && ReadPair(&line, &pair)) {  // an unfinished last pair is dropped
        const LONGLONG start = std::min(pair.HighStart, pair.LowStart);
        const LONGLONG end = std::max(pair.HighEnd, pair.LowEnd);
        const LONGLONG middle = m_transmission == kNecLowFirst ? pair.LowEnd : pair.HighEnd;
        if (carriers.IsCycle(carriers.zero, end - start)) {  // logic 0 is tested first
            AppendLevel(kNecItem, 0, start, end);
        } else if (carriers.IsCycle(carriers.one, end - start)) {
            AppendLevel(kNecItem, 1, start, end);
        } else if (anyCarrier) {
            // A pair that is no cycle carries the logic value that has no carrier, on the stretches
            // the level form names.
            const int value = carriers.zero != 0 ? 1 : 0;
            if (s.LevelSymbolForm == kNecHighStretch)
                AppendLevel(kNecItem, value, pair.HighStart, pair.HighEnd);
            else if (s.LevelSymbolForm == kNecLowStretch)
                AppendLevel(kNecItem, value, pair.LowStart, pair.LowEnd);
            else
                AppendLevel(kNecItem, value, start, end);
        } else {
            // Without carriers each stretch is a level of its own.
            AppendLevel(kNecItem, firstIsZero ? 0 : 1, start, middle);
            AppendLevel(kNecItem, firstIsZero ? 1 : 0, middle, end);
        }
    }
    AppendLevel(kIdleItemType, 0, 0, m_captureEnd);
}

void CNECDecoder::AppendLevel(int type, int value, LONGLONG start, LONGLONG end)
{
    // The intermediate row's rule (gaps filled, overlaps cut) makes the items both rows see.
    const size_t before = levels.Size();
    levels.Append(type, value, start, end);
    if (m_matchTypes)
        for (size_t i = before; i < levels.Size(); ++i)
            PairRuns(levels[i]);
    // Without the intermediate row the levels are only passed through: a carrier makes millions
    // of them that nobody would look at.
    constexpr size_t kPassedLevels = 4096;
    if (!m_keepLevels) DropPassedItems(levels, kPassedLevels);
}

int CNECDecoder::FindType(LONGLONG oneLength, LONGLONG zeroLength) const
{
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].Matches(oneLength, zeroLength)) return static_cast<int>(i);
    return -1;
}

void CNECDecoder::PairRuns(const ResultItem& level)
{
    // A run of equal levels pairs with the run of the other level right after it; a gap (a filler
    // item) ends a run without a partner.
    RunPairing& p = m_pairing;
    const bool isLevel = level.type == kNecItem;
    if (p.state == RunPairing::State::kSecond) {
        if (isLevel && level.value == p.secondValue) {
            p.secondEnd = level.end;
            return;
        }
        AppendPair();
        p.state = RunPairing::State::kNone;
    } else if (p.state == RunPairing::State::kFirst) {
        if (isLevel && level.value == p.firstValue) return;
        if (!isLevel) {
            p.state = RunPairing::State::kNone;
            return;
        }
        p.state = RunPairing::State::kSecond;
        p.secondValue = level.value;
        p.secondStart = level.start;
        p.secondEnd = level.end;
        return;
    }
    if (isLevel) {
        p.state = RunPairing::State::kFirst;
        p.firstValue = level.value;
        p.firstStart = level.start;
    }
}

void CNECDecoder::AppendPair()
{
    const RunPairing& p = m_pairing;
    // Runs pair in the order they come; the windows do not care which came first.
    const bool firstIsOne = p.firstValue == 1;
    const LONGLONG firstLength = p.secondStart - p.firstStart, secondLength = p.secondEnd - p.secondStart;
    const int type = FindType(firstIsOne ? firstLength : secondLength, firstIsOne ? secondLength : firstLength);
    if (type >= 0) symbols.Append(kNecItem, type, p.firstStart, p.secondEnd);
}
