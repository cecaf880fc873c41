#include "FlexRayDecoder.h"

#include <algorithm>

#include "framework/SampleRate.h"
#include "platform/core/Trace.h"

namespace {

constexpr int kHeaderBytes = 5;
constexpr int kTrailerBytes = 3;
constexpr LONGLONG kUndetectedRun = 100000000;
constexpr LONGLONG kShortestCountedRun = 3;  // runs of 1 and 2 samples are glitches
constexpr LONGLONG kMinTxenLead = 2;         // samples TxEN must rise after the data line (and back)

struct RateRow {
    float bitFactor;  // the bit in samples per sample of rate, as single precision
    int tssMin, tssMax, casMin, casMax, wakeupLowMin, wakeupLowMax, wakeupIdle, wakeupWindow;  // in bits
};
constexpr RateRow kRates[] = {
    {1e-7f, 6, 15, 29, 99, 46, 59, 59, 301},
    {2e-7f, 4, 8, 29, 81, 23, 29, 29, 151},
    {4e-7f, 3, 5, 29, 73, 11, 14, 14, 76},
};

bool LowChannelsOnly(const CBusReader& reader)
{
    DWORD word = 0;
    return reader.ChannelCount() > 0 && reader.LowChannelWord(&word);
}

}  // namespace

FlexRayTiming FlexRayTimingFor(int rate, float sampleRate)
{
    FlexRayTiming t;
    if (rate < kFlexRay10M || rate > kFlexRay2M5) return t;
    const RateRow& row = kRates[rate];
    t.bit = static_cast<LONGLONG>(sampleRate * row.bitFactor);
    t.tssMin = row.tssMin * t.bit;
    t.tssMax = row.tssMax * t.bit;
    t.casMin = row.casMin * t.bit;
    t.casMax = row.casMax * t.bit;
    t.wakeupLowMin = row.wakeupLowMin * t.bit;
    t.wakeupLowMax = row.wakeupLowMax * t.bit;
    t.wakeupIdle = row.wakeupIdle * t.bit;
    t.wakeupWindow = row.wakeupWindow * t.bit;
    return t;
}

int DetectFlexRayRate(const CBusReader& data, float sampleRate, LONGLONG end)
{
    LONGLONG shortest = kUndetectedRun;
    LONGLONG previous = 0;
    for (LONGLONG pos = 0; pos < end && data.Next(&pos); previous = pos)
        if (pos - previous >= kShortestCountedRun) shortest = std::min(shortest, pos - previous);
    const LONGLONG rate = static_cast<LONGLONG>(sampleRate / static_cast<float>(shortest));
    if (rate > 7500000) return kFlexRay10M;
    if (rate <= 2500000) return kFlexRay2M5;
    return kFlexRay5M;
}

BOOL CFlexRayDecoder::Prepare(const CFlexRaySettings& settings, const DecodeContext& context, float sampleRate,
                              CString* why)
{
    bits.Clear();
    frames.Clear();
    m_data = CBusReader();
    m_txen = CBusReader();
    m_data.busIndex = settings.dataBus;
    m_txen.busIndex = settings.txenBus;
    m_end = context.end;
    for (auto [reader, name] : {std::pair<CBusReader*, const char*>{&m_data, "data"}, {&m_txen, "TxEN"}}) {
        if (!reader->LoadBus(context)) {
            why->Format("the %s bus %d is not in the capture", name, reader->busIndex);
            return FALSE;
        }
        // The line's level is read from channels 0 to 31 only.
        if (!LowChannelsOnly(*reader)) {
            why->Format("the %s bus must have its channels among channels 0 to 31", name);
            return FALSE;
        }
    }
    *why = SampleRateProblem(sampleRate, PlugTiming::kMeasuresTime);
    if (!why->IsEmpty()) return FALSE;
    // The detected rate serves this analysis only; the settings keep "detect".
    const int rate = settings.rate == kFlexRayDetect ? DetectFlexRayRate(m_data, sampleRate, m_end) : settings.rate;
    m_timing = FlexRayTimingFor(rate, sampleRate);
    if (m_timing.bit < 1) {
        why->Format("at %.0f samples a second a bit lasts less than one sample", static_cast<double>(sampleRate));
        return FALSE;
    }
    return TRUE;
}

bool CFlexRayDecoder::LineHigh(const CBusReader& reader, LONGLONG pos) const
{
    // Bits of a frame cut off by the capture's end are read from its last sample.
    return reader.IsHighAt(std::clamp<LONGLONG>(pos, 0, std::max<LONGLONG>(m_end - 1, 0))) != FALSE;
}

bool CFlexRayDecoder::Step(BOOL (CBusReader::*search)(LONGLONG*) const, const CBusReader& reader, LONGLONG* pos)
{
    LONGLONG at = std::max<LONGLONG>(*pos, 0);
    if (!(reader.*search)(&at)) return false;
    *pos = at;
    return true;
}

void CFlexRayDecoder::Gap(LONGLONG start, LONGLONG end)
{
    bits.Push({kIdleItemType, 0, start, end});
    frames.Push({kIdleItemType, 0, start, end});
}

BOOL CFlexRayDecoder::Decode()
{
    const LONGLONG b = m_timing.bit;
    bits.Reserve(static_cast<size_t>(m_end / (5 * b)));
    frames.Reserve(static_cast<size_t>(m_end / (10 * b)));
    BOOL dataFalls = TRUE;
    m_p = m_pos = m_mark = 0;
    while (m_p < m_end) {
        // A TxEN low stretch already in progress at the cursor is passed over.
        if (!Step(&CBusReader::NextFall, m_txen, &m_pos) || m_pos >= m_end) break;
        const LONGLONG fall = m_pos;
        m_p = fall - b;
        if (dataFalls) {
            // The data line must fall at the very sample TxEN falls; a stretch where it does not
            // is skipped behind a gap.
            if (!Step(&CBusReader::NextFall, m_data, &m_p)) {
                dataFalls = FALSE;
            } else if (m_p != fall) {
                Gap(m_mark, m_p);
                continue;
            }
        }
        Gap(m_mark, m_p);
        m_mark = m_p;
        const bool dataRose = Step(&CBusReader::NextRise, m_data, &m_p);
        const bool txenRose = dataRose && Step(&CBusReader::NextRise, m_txen, &m_pos);
        const LONGLONG n = m_p;    // the end of the first low stretch of the data line
        const LONGLONG j = m_pos;  // the end of transmission
        if (dataRose && txenRose && n - j >= kMinTxenLead) {
            // The data line stays low past the transmission: one gap.
            Gap(m_mark, n);
            m_mark = n;
            continue;
        }
        const LONGLONG tss = n - m_mark;
        if (j - n >= kMinTxenLead && m_timing.tssMin < tss && tss < m_timing.tssMax) {
            m_tssEnd = n;
            DecodeFrame(j);
            continue;
        }
        if (n != j) continue;  // nothing: the walk goes on from both rises
        LONGLONG q = n, r = j;
        Step(&CBusReader::NextFall, m_data, &q);
        Step(&CBusReader::NextFall, m_txen, &r);
        if (q != r) {
            if (m_timing.casMin < tss && tss < m_timing.casMax) {
                bits.Push({kFrCasMts, 0, m_mark, n});
                frames.Push({kIdleItemType, 0, m_mark, n});
                m_mark = n;
            }
            continue;
        }
        LONGLONG s = q, t = r;
        Step(&CBusReader::NextRise, m_data, &s);
        Step(&CBusReader::NextRise, m_txen, &t);
        LONGLONG u = s, v = t;
        Step(&CBusReader::NextFall, m_data, &u);
        Step(&CBusReader::NextFall, m_txen, &v);
        if (s == t && u == v && IsWakeup(n, q, s, u)) {
            bits.Push({kFrWus, 0, m_mark, u});
            frames.Push({kIdleItemType, 0, m_mark, u});
            m_mark = m_p = u;
            m_pos = v;
        } else {
            // Resume from this TxEN fall and find the next one.
            m_p = m_mark;
            m_pos = fall;
        }
    }
    Gap(m_p, m_end);
    return dataFalls;
}

bool CFlexRayDecoder::IsWakeup(LONGLONG n, LONGLONG q, LONGLONG s, LONGLONG u) const
{
    // Two low phases of the wake-up length with an idle between them of at least the idle length,
    // the whole from the first fall to the third within the window.
    const FlexRayTiming& t = m_timing;
    auto wakeupLow = [&t](LONGLONG length) { return t.wakeupLowMin < length && length < t.wakeupLowMax; };
    return wakeupLow(n - m_mark) && wakeupLow(s - q) && q - n >= t.wakeupIdle && u - m_mark <= t.wakeupWindow;
}

void CFlexRayDecoder::SeekSequenceEdge(LONGLONG* pos, bool firstLevelHigh) const
{
    LONGLONG at = *pos;
    const bool inFirstBit = LineHigh(m_data, at) == firstLevelHigh;
    if (!Step(&CBusReader::Next, m_data, &at)) return;
    *pos = at;
    if (!inFirstBit) Step(&CBusReader::Next, m_data, pos);
}

bool CFlexRayDecoder::ReadByte(LONGLONG* pos, LONGLONG txenRise, int* value)
{
    const LONGLONG b = m_timing.bit;
    // Resynchronise on the BSS's falling edge.
    LONGLONG at = *pos;
    SeekSequenceEdge(&at, true);
    at += b;
    if (at + 8 * b > txenRise) return false;
    bits.Push({kFrBss, 0, at - 2 * b, at});
    // Most significant bit first, each sampled at the first sample of its cell.
    *value = 0;
    for (int bit = 0; bit < 8; ++bit) {
        *value = (*value << 1) | (LineHigh(m_data, at) ? 1 : 0);
        at += b;
    }
    bits.Push({kFrData, *value, at - 8 * b, at});
    *pos = at;
    return true;
}

void CFlexRayDecoder::DecodeFrame(LONGLONG txenRise)
{
    const LONGLONG b = m_timing.bit;
    const LONGLONG n = m_tssEnd;
    bits.Push({kFrTss, 0, m_mark, n});
    bits.Push({kFrFss, 0, n, n + b});
    frames.Push({kIdleItemType, 0, m_mark, n + 3 * b});
    LONGLONG p = n + b;
    const LONGLONG w = p;
    // The bytes end where the transmission ends: a frame whose TxEN rises (or whose data line
    // stops) before the bytes its header announces, cut short or its header misread, shows the
    // bytes sent and ends after them, rather than taking the traffic after it as the rest.
    auto cutShort = [&] {
        m_mark = std::max(p, n + 3 * b);  // the frame row has its gap up to there
        m_p = m_pos = txenRise;
    };
    int h[kHeaderBytes] = {};
    for (int& byte : h)
        if (!ReadByte(&p, txenRise, &byte)) return cutShort();
    // The header's fields are placed from the FSS by whole bits (the bytes were resynchronised).
    auto field = [&](int type, int value, int fromBit, int toBit) {
        frames.Push({type, value, w + fromBit * b, w + toBit * b});
    };
    field(kFrRb, h[0] & 0x80, 2, 3);
    field(kFrPp, h[0] & 0x40, 3, 4);
    field(kFrNf, h[0] & 0x20, 4, 5);
    field(kFrSy, h[0] & 0x10, 5, 6);
    field(kFrSf, h[0] & 0x08, 6, 7);
    field(kFrId, ((h[0] << 8) | h[1]) & 0x7FF, 7, 20);
    field(kFrPl, h[2] >> 1, 20, 29);
    field(kFrCrcH, (((h[2] << 16) | (h[3] << 8) | h[4]) >> 6) & 0x7FF, 29, 44);
    field(kFrCc, h[4] & 0x3F, 44, 50);
    // The payload length counts two-byte words.
    for (int i = 0; i < (h[2] & 0xFE); ++i) {
        int byte = 0;
        if (!ReadByte(&p, txenRise, &byte)) return cutShort();
        frames.Push({kFrDataL, byte, p - 10 * b, p});
    }
    int crc = 0;
    const LONGLONG trailerStart = p;
    for (int i = 0; i < kTrailerBytes; ++i) {
        int byte = 0;
        if (!ReadByte(&p, txenRise, &byte)) {
            if (i > 0) frames.Push({kIdleItemType, 0, trailerStart, p});  // the trailer's bytes sent
            return cutShort();
        }
        crc = (crc << 8) | byte;
    }
    frames.Push({kFrCrcT, crc, p - 30 * b, p});
    // FES: low then high; its rising edge is in the middle.
    SeekSequenceEdge(&p, false);
    p += b;
    bits.Push({kFrFes, 0, p - 2 * b, p});
    frames.Push({kIdleItemType, 0, p - 2 * b, p});
    if (p != txenRise) {
        // Dynamic segment: the DTS lasts up to one bit after the data line's next rise.
        const LONGLONG start = p;
        SeekSequenceEdge(&p, false);
        p += b;
        bits.Push({kFrDts, 0, start, p});
        frames.Push({kIdleItemType, 0, start, p});
    }
    m_mark = m_p = m_pos = txenRise;
}
