/*
 * Moves the two drivers' settings records to and from a document archive and repairs loaded values
 * that are out of range. One function handles both directions for the K8322A record, while the
 * QX8351 record has a separate writer and reader. The archive holds bare values without names, so
 * the order of the fields is the format, and reading must follow writing exactly. Reading checks
 * no values; SanitizeLoaded does that as a separate step on the filled record, comparing field by
 * field and taking replacements from a default-built one.
 */
#include "CaptureSettings.h"

#include <cmath>

#include "platform/core/CArchive.h"
#include "platform/core/Trace.h"

namespace gen2 {

// Twelve 4-byte fields, the 4-byte tag and three doubles make the 76 bytes stored. Reserved52 and
// TriggerBytes stay out, so a load leaves them as they were.
void Serialize(CArchive& ar, K8322ASettings& s)
{
    if (ar.IsStoring()) {
        s.FormatTag = kK8322AFormatTag;
        ar << s.Compressed << s.BusFilter << s.ChannelFilter;
        // The top bit tells the reader that a tag follows later: mode 2 is written as 0x80000002,
        // and the load masks it back to 2.
        ar << static_cast<DWORD>(static_cast<DWORD>(s.ChannelMode) | kChannelModeTagBit);
        ar << s.HiddenListIndex << s.Depth << s.ClockEdge << s.ClockSource << s.SoftFilter << s.TriggerPercent
           << s.TriggerPriority << s.FreqMeterSource;
        ar << s.FormatTag;
        ar << s.ThresholdA << s.ThresholdB << s.Rate;
        return;
    }
    DWORD modeWord = 0;
    ar >> s.Compressed >> s.BusFilter >> s.ChannelFilter >> modeWord;
    s.ChannelMode = static_cast<int>(modeWord & ~kChannelModeTagBit);
    ar >> s.HiddenListIndex >> s.Depth >> s.ClockEdge >> s.ClockSource >> s.SoftFilter >> s.TriggerPercent >>
        s.TriggerPriority >> s.FreqMeterSource;
    s.FormatTag = 0;
    // Without the bit the next bytes already belong to ThresholdA; reading a tag there would shift
    // the rest by four bytes.
    if (modeWord & kChannelModeTagBit) ar >> s.FormatTag;
    ar >> s.ThresholdA >> s.ThresholdB >> s.Rate;
}

// Compressed goes before the thresholds here, though it follows them in the struct, so a block
// copy of the record would not give this form. Online is not written.
void Store(CArchive& ar, const QX8351Settings& s)
{
    ar << s.ClockSource << s.Rate << s.FreqUnitIndex << s.ClockEdge << s.ChannelFilter << s.Compressed << s.ThresholdA
       << s.ThresholdB << s.Depth << s.TriggerPercent << s.TriggerPriority << s.TriggerKind << s.BusFilter
       << s.Reserved56 << s.SoftFilter;
}

void Load(CArchive& ar, QX8351Settings& s)
{
    ar >> s.ClockSource >> s.Rate >> s.FreqUnitIndex >> s.ClockEdge >> s.ChannelFilter >> s.Compressed >>
        s.ThresholdA >> s.ThresholdB >> s.Depth >> s.TriggerPercent >> s.TriggerPriority >> s.TriggerKind >>
        s.BusFilter >> s.Reserved56 >> s.SoftFilter;
}

namespace {

// A power of two shares no bit with the number below it: 4096 & 4095 is 0, but 3072 & 3071 is
// 2048. Zero would pass that test and is excluded first.
bool IsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Puts a field back to its default when the check fails; says so in the trace.
template <class T, class Check>
bool Repair(T& field, T fallback, Check ok, const char* name)
{
    if (ok(field)) return false;
    VYN_TRACE("gen2", "loaded settings: %s out of range, default used", name);
    field = fallback;
    return true;
}

bool ValidVoltage(double v) { return std::isfinite(v) && v >= -10.0 && v <= 10.0; }
bool ValidRate(double v) { return std::isfinite(v) && v >= 0.0 && v <= 1e10; }
bool ValidPercent(int p) { return p >= 1 && p <= 99; }

}  // namespace

bool SanitizeLoaded(K8322ASettings& s)
{
    const K8322ASettings d;
    // `|=` runs each repair whatever came before; a short-circuiting `||` would stop at the first
    // field changed.
    bool changed = false;
    changed |= Repair(
        s.ChannelMode, d.ChannelMode, [](int m) { return m >= 0 && m <= 2; }, "channel mode");
    changed |= Repair(
        s.Depth, d.Depth, [](DWORD v) { return IsPowerOfTwo(v) && v >= 512 && v <= 0x1000000; }, "depth");
    changed |= Repair(
        s.ClockEdge, d.ClockEdge, [](int v) { return v >= 0 && v <= 2; }, "clock edge");
    changed |= Repair(
        s.ClockSource, d.ClockSource, [](int v) { return v == 0 || v == 1; }, "clock source");
    changed |= Repair(s.TriggerPercent, d.TriggerPercent, ValidPercent, "trigger position");
    changed |= Repair(s.ThresholdA, d.ThresholdA, ValidVoltage, "threshold A");
    changed |= Repair(s.ThresholdB, d.ThresholdB, ValidVoltage, "threshold B");
    changed |= Repair(s.Rate, d.Rate, ValidRate, "sample rate");
    // A negative count read into the unsigned field, such as -1 as 0xFFFFFFFF, fails here and
    // becomes 0.
    changed |= Repair(
        s.SoftFilter, d.SoftFilter, [](DWORD v) { return v <= 0x7FFFFFFF; }, "soft filter");
    return changed;
}

bool SanitizeLoaded(QX8351Settings& s)
{
    const QX8351Settings d;
    bool changed = false;
    changed |= Repair(
        s.ClockSource, d.ClockSource, [](int v) { return v == 0 || v == 1; }, "clock source");
    changed |= Repair(
        s.FreqUnitIndex, d.FreqUnitIndex, [](int v) { return v >= 0 && v <= 3; }, "frequency unit");
    // 3072 is the one depth allowed that is no power of two. The lower limit is tested before the
    // cast, so a negative value never reaches it.
    changed |= Repair(
        s.Depth, d.Depth, [](int v) { return v == 3072 || (v >= 512 && v <= 8388608 && IsPowerOfTwo(uint64_t(v))); },
        "depth");
    changed |= Repair(s.TriggerPercent, d.TriggerPercent, ValidPercent, "trigger position");
    changed |= Repair(
        s.ThresholdA, d.ThresholdA, [](float v) { return ValidVoltage(v); }, "threshold A");
    changed |= Repair(
        s.ThresholdB, d.ThresholdB, [](float v) { return ValidVoltage(v); }, "threshold B");
    changed |= Repair(
        s.Rate, d.Rate, [](float v) { return ValidRate(v); }, "sample rate");
    changed |= Repair(
        s.TriggerKind, d.TriggerKind, [](int v) { return v >= 0 && v <= 2; }, "trigger kind");
    changed |= Repair(
        s.SoftFilter, d.SoftFilter, [](int v) { return v >= 0; }, "soft filter");
    changed |= Repair(
        s.Compressed, d.Compressed, [](int v) { return v >= 0; }, "compressed capture");
    return changed;
}

}  // namespace gen2
