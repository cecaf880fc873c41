#include "IisDecoder.h"

#include <limits>

#include "platform/core/Trace.h"

namespace {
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
    for (ResultTimeline* row : {&words, &highWords, &lowWords})
        row->Clear();
    ApplySettings(s);
    const CString problem = IisLengthProblem(s, kPlugLanguageEnglish);
    if (!problem.IsEmpty()) {
        VYN_TRACE("iis", "not decoded: %s", problem.GetString());
        return FALSE;
    }
    m_captureEnd = context.end;
    if (m_captureEnd <= 0) return FALSE;
    m_wsEdge = 0;
    const bool framed = NextWsEdge();
    if (framed) {
        m_wsHigh = ws.ValueAt(m_wsEdge) != 0;
        m_i2sStart = -1;
        CClockEdges edges(sck, 1, {&sd});  // bits are sampled at the rising edges
        while (ReadWord(s.format, edges)) {}
    } else {
        VYN_TRACE("iis", "WS never changes: no word can be framed");
    }
    // The part after the last WS change holds no whole word (all of it when WS never changes).
    if (m_wsEdge < m_captureEnd)
        for (ResultTimeline* row : {&words, &highWords, &lowWords})
            row->Append(kIdleItemType, static_cast<int>(m_fullScale), m_wsEdge, m_captureEnd);
    return framed;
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
    // Up to `most` more bits sampled up to `last` shifted into the word, first bit most
    // significant: how many, -1 when SCK stops changing first.
    const int sdBit = edges.LevelBit(0);
    const auto shiftIn = [&](int most, LONGLONG last) {
        int count = 0;
        const CClockEdges::BitsStop stop = edges.ForEachBit(&cursor, last, [&](const CClockEdges::Bit& bit) {
            word = (word << 1) | ((bit.levels >> sdBit) & 1);
            return ++count < most;
        });
        return stop == CClockEdges::BitsStop::kClockEnd ? -1 : count;
    };
    int count = 0;
    if (format == kIisI2s) {
        // Bits fill the sampling length from the top; the bit on the first rising edge after the
        // next WS change is the word's last, and the next word's first clock period.
        count = shiftIn(m_validBits, m_wsEdge);
        const bool toTheChange = count >= 0 && count < m_validBits;
        if (toTheChange) {
            // Looked for from the change: a word started past it where WS changed again within a
            // clock, and shares its last bit with the word before.
            cursor = m_wsEdge;
            count = edges.Settle(&cursor) && shiftIn(1, m_captureEnd) > 0 ? count + 1 : -1;
        }
        m_i2sStart = toTheChange ? cursor : -1;
        word <<= (m_samplingBits - count) & 31;
    } else if (format == kIisLeftJustified) {
        // An edge at the next WS change already belongs to the next word.
        count = shiftIn(m_validBits, m_wsEdge - 1);
        word <<= (m_validBits - count) & 31;
    } else {
        // Right-justified: the last bits before WS changes.
        count = shiftIn(std::numeric_limits<int>::max(), m_wsEdge - 1);
        word &= LowBits(m_validBits);
    }
    if (count < 0) return false;
    StoreWord(start, word);
    return true;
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
