#include "IisDecoder.h"

#include <limits>

#include "platform/core/Trace.h"

namespace {
constexpr int kNoLimit = std::numeric_limits<int>::max();
constexpr LONGLONG kNoEnd = std::numeric_limits<LONGLONG>::max();
DWORD LowBits(int count) { return count >= 32 ? 0xFFFFFFFFu : (DWORD{1} << count) - 1; }
}  // namespace

CString IisLengthProblem(const CIisSettings& s, int language)
{
    CString why;
    if (s.format == kIisLeftJustified || s.validLenIndex <= s.sampleLenIndex) return why;
    if (language == kPlugLanguageChinese)
        why.Format("有效位数（%d）大于采样位数（%d）：I2S和右对齐格式的数据必须在采样位数之内。",
                   IisLengthBits(s.validLenIndex), IisLengthBits(s.sampleLenIndex));
    else
        why.Format(
            "The valid length (%d bits) is above the sampling length (%d bits): I2S and right-justified "
            "words must fit in the sampling length.",
            IisLengthBits(s.validLenIndex), IisLengthBits(s.sampleLenIndex));
    return why;
}

void CIisDecoder::ApplySettings(const CIisSettings& s)
{
    sck.busIndex = s.sckBus;
    ws.busIndex = s.wsBus;
    sd.busIndex = s.sdBus;
    m_samplingBits = IisLengthBits(s.sampleLenIndex);
    m_validBits = IisLengthBits(s.validLenIndex);
    m_fullScale = LowBits(m_samplingBits);
}

BOOL CIisDecoder::LoadBuses(const DecodeContext& context)
{
    return CheckBusWidth(sck, 1, context) && CheckBusWidth(ws, 1, context) && CheckBusWidth(sd, 1, context);
}

bool CIisDecoder::NextWsEdge()
{
    LONGLONG next = m_wsEdge;  // kept where it is when WS does not change again
    if (!ws.Next(&next)) return false;
    m_wsEdge = next;
    m_wsHigh = !m_wsHigh;  // one channel: each change flips it
    return true;
}

BOOL CIisDecoder::Decode(const CIisSettings& s, const DecodeContext& context)
{
    words.Clear();
    highWords.Clear();
    lowWords.Clear();
    ApplySettings(s);
    const CString problem = IisLengthProblem(s, kPlugLanguageEnglish);
    if (!problem.IsEmpty()) {
        VYN_TRACE("iis", "not decoded: %s", problem.GetString());
        return FALSE;
    }
    m_captureEnd = context.end;
    if (m_captureEnd <= 0) return FALSE;
    const int filler = static_cast<int>(m_fullScale);
    m_wsEdge = 0;
    if (!ws.Next(&m_wsEdge)) {
        VYN_TRACE("iis", "WS never changes: no word can be framed");
        for (ResultTimeline* row : {&words, &highWords, &lowWords})
            row->Append(kIdleItemType, filler, 0, m_captureEnd);
        return FALSE;
    }
    m_wsHigh = ws.ValueAt(m_wsEdge) != 0;
    m_i2sStart = -1;
    CClockEdges edges(sck, 1, {&sd});  // bits are sampled at the rising edges
    m_sdBit = edges.LevelBit(0);
    while (ReadWord(s.format, edges)) {}
    // The part after the last WS change holds no whole word.
    if (m_wsEdge < m_captureEnd)
        for (ResultTimeline* row : {&words, &highWords, &lowWords})
            row->Append(kIdleItemType, filler, m_wsEdge, m_captureEnd);
    return TRUE;
}

bool CIisDecoder::ReadWord(int format, CClockEdges& edges)
{
    const LONGLONG start = m_wsEdge;
    LONGLONG cursor = start;
    // From where SCK is low, the next change is a sampling (rising) edge.
    if (format == kIisI2s) {
        // I2S sends the word's first bit one clock after WS changed: pass that clock's period,
        // unless the word before took its bit as its last.
        if (m_i2sStart >= 0)
            cursor = m_i2sStart;
        else if (!edges.Settle(&cursor) || !edges.Next(&cursor) || !edges.Next(&cursor))
            return false;
        if (cursor >= m_captureEnd || !NextWsEdge()) return false;
    } else if (!NextWsEdge() || !edges.Settle(&cursor)) {
        return false;
    }
    DWORD word = 0;
    if (format == kIisI2s) {
        // Bits fill the sampling length from the top; the bit on the first rising edge after
        // the next WS change is the word's last.
        int count = ShiftIn(edges, &cursor, m_validBits, m_wsEdge, &word);
        m_i2sStart = -1;
        if (count >= 0 && count < m_validBits) {
            // Looked for from the WS change: the walk may have passed it, sampled after the change.
            cursor = m_wsEdge;
            const int last = edges.Settle(&cursor) ? ShiftIn(edges, &cursor, 1, kNoEnd, &word) : -1;
            count = last < 0 ? last : count + last;
            m_i2sStart = cursor;  // the next word's first bit comes after this one
        }
        if (count < 0) return false;
        word <<= (m_samplingBits - count) & 31;
    } else if (format == kIisLeftJustified) {
        // An edge at the next WS change already belongs to the next word.
        const int count = ShiftIn(edges, &cursor, m_validBits, m_wsEdge - 1, &word);
        if (count < 0) return false;
        word <<= (m_validBits - count) & 31;
    } else {
        // Right-justified: the last bits before WS changes.
        if (ShiftIn(edges, &cursor, kNoLimit, m_wsEdge - 1, &word) < 0) return false;
        word &= LowBits(m_validBits);
    }
    StoreWord(start, word);
    return true;
}

int CIisDecoder::ShiftIn(CClockEdges& edges, LONGLONG* position, int most, LONGLONG last, DWORD* word) const
{
    const int sdBit = m_sdBit;  // a local: the visit's stores cannot change it
    int count = 0;
    DWORD bits = *word;
    const CClockEdges::BitsStop stop = edges.ForEachBit(position, last, [&](const CClockEdges::Bit& bit) {
        bits = (bits << 1) | ((bit.levels >> sdBit) & 1);
        return ++count < most;
    });
    *word = bits;
    return stop == CClockEdges::BitsStop::kClockEnd ? -1 : count;
}

void CIisDecoder::StoreWord(LONGLONG start, DWORD word)
{
    const bool high = !m_wsHigh;  // WS's level before the change that ends the word
    const int value = static_cast<int>(word);
    const int filler = static_cast<int>(m_fullScale);
    words.Append(high ? kIisHighWord : kIisLowWord, value, start, m_wsEdge);
    highWords.Append(high ? kIisHighWord : kIdleItemType, high ? value : filler, start, m_wsEdge);
    lowWords.Append(high ? kIdleItemType : kIisLowWord, high ? filler : value, start, m_wsEdge);
}
