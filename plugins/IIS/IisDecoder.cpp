#include "IisDecoder.h"

#include <limits>

#include "platform/core/Trace.h"

namespace {
constexpr int kNoLimit = std::numeric_limits<int>::max();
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
    int level = 0;
    if (!m_clockWalk.PeekNextOf(ws, &next, &level)) return false;
    m_wordHigh = m_wsHigh;
    m_wsEdge = next;
    m_wsHigh = level != 0;
    return true;
}

bool CIisDecoder::NextFall(LONGLONG* position) { return m_clockWalk.SeekHigh(position) && m_clockWalk.Next(position); }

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
    m_clockWalk = CEdgeWalk(sck, context, {&ws});
    if (!m_clockWalk.NextOf(ws, &m_wsEdge)) {
        VYN_TRACE("iis", "WS never changes: no word can be framed");
        for (ResultTimeline* row : {&words, &highWords, &lowWords})
            row->Append(kIdleItemType, filler, 0, m_captureEnd);
        return FALSE;
    }
    m_wsHigh = m_clockWalk.ValueAt(ws, m_wsEdge) != 0;
    while (ReadWord(s.format)) {}
    // The part after the last WS change holds no whole word.
    if (m_wsEdge < m_captureEnd)
        for (ResultTimeline* row : {&words, &highWords, &lowWords})
            row->Append(kIdleItemType, filler, m_wsEdge, m_captureEnd);
    return TRUE;
}

bool CIisDecoder::ReadWord(int format)
{
    const LONGLONG start = m_wsEdge;
    LONGLONG cursor = start;
    if (format == kIisI2s) {
        // I2S sends the word's first bit one clock after WS changed: pass that rising edge.
        if (!m_clockWalk.SeekLow(&cursor) || !NextFall(&cursor) || !NextWsEdge()) return false;
    } else if (!NextWsEdge() || !m_clockWalk.SeekLow(&cursor)) {
        return false;
    }
    if (!m_clockWalk.SeekHigh(&cursor)) return false;  // the first sampling (rising) edge
    DWORD word = 0;
    bool ended = false;
    if (format == kIisI2s) {
        // Bits fill the sampling length from the top; the bit on the first rising edge after
        // the next WS change is the word's last.
        int count = m_clockWalk.ShiftIn(&cursor, sd, true, m_validBits, m_wsEdge + 1, &word, &ended);
        if (ended) return false;
        if (count < m_validBits) count += m_clockWalk.ShiftIn(&cursor, sd, true, 1, kNoLimit, &word, &ended);
        word <<= (m_samplingBits - count) & 31;
    } else if (format == kIisLeftJustified) {
        // An edge at the next WS change already belongs to the next word.
        const int count = m_clockWalk.ShiftIn(&cursor, sd, true, m_validBits, m_wsEdge, &word, &ended);
        if (ended) return false;
        word <<= (m_validBits - count) & 31;
    } else {
        // Right-justified: the last bits before WS changes.
        m_clockWalk.ShiftIn(&cursor, sd, true, kNoLimit, m_wsEdge, &word, &ended);
        if (ended) return false;
        word &= LowBits(m_validBits);
    }
    StoreWord(start, word);
    return true;
}

void CIisDecoder::StoreWord(LONGLONG start, DWORD word)
{
    const bool high = m_wordHigh;
    const int value = static_cast<int>(word);
    const int filler = static_cast<int>(m_fullScale);
    words.Append(high ? kIisHighWord : kIisLowWord, value, start, m_wsEdge);
    highWords.Append(high ? kIisHighWord : kIdleItemType, high ? value : filler, start, m_wsEdge);
    lowWords.Append(high ? kIdleItemType : kIisLowWord, high ? filler : value, start, m_wsEdge);
}
