/*
 * Turns low pulses on two lines into a timeline of parity-checked frames. Decode takes the bit
 * counts from the settings and walks the capture with one position that the readers move forward:
 * leading parity bit, body, trailing parity bit. While the body is read, its bits are also
 * gathered in two halves, which EmitFrame compares with the parity bits. A reader that returns
 * FALSE drops the whole frame, and decoding resumes from the position it left.
 */
#include "WiegandDecoder.h"

#include "SampleCountText.h"
#include "SerialWords.h"
#include "platform/core/Trace.h"

namespace {
constexpr LONGLONG kShortestPulse = 3;  // shorter low pulses are noise, not bits

struct Format {
    int totalBits, oemBits, fcBits, ccBits;
};
// Indexed by the type setting, so the order must follow the type values. The field counts add up
// to the total less two parity bits: 0 + 8 + 16 = 24 for 26 bits, 8 + 12 + 22 = 42 for 44.
constexpr Format kFormats[] = {{26, 0, 8, 16}, {34, 0, 16, 16}, {39, 0, 17, 20}, {44, 8, 12, 22}};
}  // namespace

void ApplyWiegandFormat(CWiegandSettings& s)
{
    if (s.type == kWiegandOther) {
        s.oemBits = s.fcBits = s.ccBits = 0;
        return;
    }
    // A type below 0 reads as 26 bits; one above "other" takes 26 bits' counts in DATA blocks.
    const Format& f = kFormats[s.type >= kWiegand26 && s.type <= kWiegand44 ? s.type : kWiegand26];
    s.totalBits = f.totalBits;
    s.oemBits = f.oemBits;
    s.fcBits = f.fcBits;
    s.ccBits = f.ccBits;
}

BOOL CWiegandDecoder::Decode(CWiegandSettings& settings, const DecodeContext& context)
{
    frames.Clear();
    m_end = context.end;
    if (!TextToSampleCount(settings.timeout, context.sampleRate, &m_timeout) || m_timeout < 0) {
        VYN_TRACE("Wiegand", "timeout \"%s\" not read: frames are told apart by their bit counts only",
                  settings.timeout.GetString());
        // No gap inside the capture can be longer than the capture itself, so this value switches
        // the timeout off.
        m_timeout = m_end;
    }
    ApplyWiegandFormat(settings);
    m_blocks = settings.type >= kWiegandOther;
    m_totalBits = settings.totalBits;
    m_blockBits = settings.blockBits;
    // ReadDataBlocks divides by the block size, and a frame needs at least its two parity bits.
    if (m_blocks && (m_blockBits < 1 || m_totalBits < 2)) {
        VYN_TRACE("Wiegand", "nothing decoded: %d bits in blocks of %d", m_totalBits, m_blockBits);
        return FALSE;
    }
    m_oemBits = settings.oemBits;
    m_fcBits = settings.fcBits;
    m_ccBits = settings.ccBits;
    // An odd bit goes to the second half: 39 bits leave 37 of data, split 18 and 19.
    m_firstHalfBits = static_cast<unsigned>((m_totalBits - 2) / 2);
    LONGLONG pos = 0;
    while (pos < m_end) {
        m_firstHalf.Clear();
        m_secondHalf.Clear();
        m_even = m_oem = m_fc = m_cc = m_odd = {};
        m_data.clear();
        // After a gap longer than the timeout, this fails once with pos moved to the next pulse;
        // the following pass reads that pulse with no gap before it.
        if (!ReadParity(&pos, &m_even)) continue;
        const BOOL body = m_blocks ? ReadDataBlocks(&pos)
                                   : ReadField(&pos, m_oemBits, &m_oem) && ReadField(&pos, m_fcBits, &m_fc) &&
                                         ReadField(&pos, m_ccBits, &m_cc);
        if (body && ReadParity(&pos, &m_odd)) EmitFrame();
    }
    return TRUE;
}

void CWiegandDecoder::NextPulse(const CBusReader& line, LONGLONG pos, LONGLONG* start, LONGLONG* end) const
{
    for (;;) {
        *start = pos;
        if (!line.SeekLow(start)) {
            *start = *end = m_end;
            return;
        }
        *end = *start;
        line.Next(end);  // the capture end when the line never rises again
        // A pulse cut off by the capture end is returned however short it is, since there is
        // nothing left to search.
        if (*end - *start >= kShortestPulse || *end >= m_end) return;
        pos = *end;
    }
}

BOOL CWiegandDecoder::ReadBit(LONGLONG* pos, int* bit, LONGLONG* start, LONGLONG* end)
{
    if (*pos >= m_end) return FALSE;
    LONGLONG s0 = 0, e0 = 0, s1 = 0, e1 = 0;
    NextPulse(data0, *pos, &s0, &e0);
    NextPulse(data1, *pos, &s1, &e1);
    *start = s1 < s0 ? s1 : s0;
    // The gap runs from the end of the last pulse, not its start: pulses of 50 samples every 1000
    // leave 950.
    if (*start - *pos > m_timeout) {  // too late for this frame: the pulse begins the next one
        *pos = *start;
        return FALSE;
    }
    // The pulse must end before the other line goes low. Data1 low at 100..150 with Data0 low from
    // 1100 is a 1; with Data0 low at 140..190 it is no bit, and reading resumes at 190.
    if (s1 < s0 && e1 < s0) {
        *bit = 1;
        *end = *pos = e1;
        return TRUE;
    }
    if (s0 < s1 && e0 < s1) {
        *bit = 0;
        *end = *pos = e0;
        return TRUE;
    }
    // Pulses on both lines at once are no bit.
    *pos = e0 > e1 ? e0 : e1;
    return FALSE;
}

BOOL CWiegandDecoder::ReadParity(LONGLONG* pos, Field* parity)
{
    int bit = 0;
    if (!ReadBit(pos, &bit, &parity->start, &parity->end)) return FALSE;
    parity->value = static_cast<DWORD>(bit);
    return TRUE;
}

BOOL CWiegandDecoder::ReadField(LONGLONG* pos, int bits, Field* field)
{
    // An absent field succeeds without being touched, so its start stays 0 and EmitFrame leaves it
    // out.
    if (bits <= 0) return TRUE;
    m_field.Clear();
    m_field.lsbFirst = false;  // the first bit is the most significant
    for (int i = 0; i < bits; ++i) {
        int bit = 0;
        LONGLONG start = 0, end = 0;
        if (!ReadBit(pos, &bit, &start, &end)) return FALSE;
        if (i == 0) field->start = start;
        field->end = end;
        // The halves run on across fields: in a 26-bit frame the first takes the 8 FC bits and 4
        // of CC, the second the other 12.
        m_field.PushBit(bit != 0);
        (m_firstHalf.Length() < m_firstHalfBits ? m_firstHalf : m_secondHalf).PushBit(bit != 0);
    }
    field->value = m_field.ToUInt();
    return TRUE;
}

BOOL CWiegandDecoder::ReadDataBlocks(LONGLONG* pos)
{
    const int dataBits = m_totalBits - 2;
    // Bits that do not fill a block come first: 30 data bits in blocks of 8 give one of 6, then
    // three of 8.
    const int shortBlock = dataBits % m_blockBits;
    if (shortBlock > 0) {
        Field block;
        if (!ReadField(pos, shortBlock, &block)) return FALSE;
        m_data.push_back(block);
    }
    for (int i = 0; i < dataBits / m_blockBits; ++i) {
        Field block;
        if (!ReadField(pos, m_blockBits, &block)) return FALSE;
        m_data.push_back(block);
    }
    return TRUE;
}

void CWiegandDecoder::EmitFrame()
{
    // The leading bit makes the first half's ones even, the trailing bit the second half's odd.
    const int even = m_even.value == m_firstHalf.CountOnes() % 2 ? 1 : 0;
    // 1 means the check passed. With three ones in the second half the trailing bit must be 0; a 1
    // there equals 3 % 2 and gives 0.
    const int odd = m_odd.value != m_secondHalf.CountOnes() % 2 ? 1 : 0;
    EmitWord(frames, kWiegandFrameItem, 0, m_even.start, m_odd.end);
    frames.Push({kWiegandEvenItem, even, m_even.start, m_even.end});
    if (m_blocks) {
        for (const Field& block : m_data)
            frames.Push({kWiegandDataItem, static_cast<int>(block.value), block.start, block.end});
    } else {
        for (const auto& [type, field] :
             {std::pair{kWiegandOemItem, &m_oem}, std::pair{kWiegandFcItem, &m_fc}, std::pair{kWiegandCcItem, &m_cc}})
            if (field->start != 0) frames.Push({type, static_cast<int>(field->value), field->start, field->end});
    }
    frames.Push({kWiegandOddItem, odd, m_odd.start, m_odd.end});
}
