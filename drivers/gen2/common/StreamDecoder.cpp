/*
 * Turns sample words into runs of equal values, each appended with the position where it ends.
 * CStreamDecoder keeps the open run and the running position between calls, so a read can be fed
 * in pieces: Begin, then the decode calls, then Finish to close the last run. The block functions
 * wrap that sequence for a read held whole. FixSkew corrects raw words in place, and LocateTrigger
 * searches the changes of a capture for the trigger.
 */
#include "StreamDecoder.h"

#include <cstring>

namespace gen2 {

void CStreamDecoder::Begin(uint32_t triggerWord, uint32_t topChannelMask)
{
    m_runs.Clear();
    m_started = false;
    m_compressed = false;
    m_afterValue = true;
    m_current = 0;
    m_position = 0;
    m_wordCounter = 0;
    m_triggerWord = triggerWord;
    m_topMask = topChannelMask;
    m_triggerPosition = 0;
}

void CStreamDecoder::Sample(uint32_t sample)
{
    if (!m_started) {
        m_runs.Begin();
        m_current = sample;
        m_started = true;
    } else if (sample != m_current) {
        // m_position is the index of the new sample and so the end of the old run: samples 5, 5, 7
        // append (2, 5) here and (3, 7) in Finish.
        m_runs.Append(m_position, m_current);
        m_current = sample;
    }
    ++m_position;
}

void CStreamDecoder::DecodeRaw32(const uint32_t* words, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        Sample(words[i]);
}

void CStreamDecoder::DecodeRaw16(const uint32_t* words, size_t count)
{
    m_halves = true;
    for (size_t i = 0; i < count; ++i) {
        Sample(words[i] & 0xFFFF);
        Sample(words[i] >> 16);
    }
}

uint32_t CStreamDecoder::Relocate(uint32_t value, bool halves) const
{
    // With top mask 0x100, the value 0x101 becomes 0x80000001. A mask of 0 leaves every value as
    // it is.
    const uint32_t top = halves ? (m_topMask & 0xFFFF) : m_topMask;
    if (!(value & top)) return value;
    return (value & ~top) | (halves ? 0x8000u : 0x80000000u);
}

void CStreamDecoder::CompressedWord(uint32_t word, bool halves)
{
    const bool runWord = (word & kRunWordBit) != 0;
    if (!m_started && runWord) {
        if (m_leading == LeadingRuns::ExtendFirstRun) {
            if (m_wordCounter == m_triggerWord) m_triggerPosition = m_position;
            // m_afterValue is true from Begin, so the first leading run gives up one sample for
            // the value word still to come: count 4 moves to 3, and the value word makes it 4.
            m_position += static_cast<int64_t>(word & kRunCountMask) - (m_afterValue ? 1 : 0);
            if (m_position < 0) m_position = 0;
            m_afterValue = false;
        }
        // Otherwise they repeat nothing that was captured: skipped.
        ++m_wordCounter;
        return;
    }
    if (!m_started) {
        m_runs.Begin();
        m_current = halves ? (word & 0xFFFF) : word;
        m_started = true;
    }
    // Taken before the word moves the position, so it marks the first sample of the trigger word.
    // The counter includes run words, even skipped ones.
    if (m_wordCounter == m_triggerWord) m_triggerPosition = m_position;
    const int64_t perWord = halves ? 2 : 1;
    if (runWord) {
        // The count includes the samples of a value word just before it. A value word and count 5
        // end at 1 + 5 - 1 = 5, or in halves at 2 + 10 - 2 = 10; a second run word in a row adds
        // its full count.
        m_position += perWord * static_cast<int64_t>(word & kRunCountMask) - (m_afterValue ? perWord : 0);
        m_afterValue = false;
    } else if (halves) {
        for (uint32_t sample : {word & 0xFFFF, word >> 16}) {
            if (sample != m_current) {
                // m_current stays as read, to compare with the next raw sample; the top channel is
                // moved only in the stored run.
                CloseRun(Relocate(m_current, true));
                m_current = sample;
            }
            ++m_position;
        }
        m_afterValue = true;
    } else {
        if (word != m_current) {
            CloseRun(Relocate(m_current, false));
            m_current = word;
        }
        ++m_position;
        m_afterValue = true;
    }
    ++m_wordCounter;
}

void CStreamDecoder::CloseRun(uint32_t value)
{
    // A run word of count 0 can pull the position back onto the open run's start: that run then
    // holds no sample and is dropped, so every run keeps at least one.
    if (m_position > m_runs.positions.back()) m_runs.Append(m_position, value);
}

void CStreamDecoder::DecodeCompressed32(const uint32_t* words, size_t count)
{
    m_compressed = true;
    for (size_t i = 0; i < count; ++i)
        CompressedWord(words[i], false);
}

void CStreamDecoder::DecodeCompressed16(const uint32_t* words, size_t count)
{
    m_compressed = true;
    m_halves = true;
    for (size_t i = 0; i < count; ++i)
        CompressedWord(words[i], true);
}

void CStreamDecoder::Finish()
{
    if (!m_started) return;
    // A run word may not shorten the capture below the samples already closed.
    CloseRun(m_compressed ? Relocate(m_current, m_halves) : m_current);
    m_started = false;
}

void FixSkew(uint32_t* w, size_t n)
{
    int counter = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (w[i] == w[i + 1]) {
            counter = 0;
            continue;
        }
        // Three changes in a row are needed before four differing neighbours exist, which also
        // guarantees that i is at least 2.
        if (++counter < 3) continue;
        const uint32_t a = w[i - 2], b = w[i - 1], c = w[i], d = w[i + 1];
        // Picks the channels that alternate over all four samples: 0,1,0,1 becomes 0,0,1,1 once
        // the middle two are swapped, while 0,1,1,0 is left alone.
        const uint32_t f = ~((a ^ c) & (b ^ d)) & (a ^ b) & (c ^ d);
        if (f) {
            w[i - 1] = (b & ~f) | (c & f);
            w[i] = (c & ~f) | (b & f);
            // Skips past the repaired samples, so they are not examined again as part of the next
            // window.
            ++i;
            counter = 0;
        } else {
            // Keeps the last two changes, so one more change tests the window one sample further
            // on.
            counter = 2;
        }
    }
}

void DecodeBlock(const uint32_t* words, size_t count, CRunList& runs)
{
    CStreamDecoder decoder(runs);
    decoder.Begin(0, 0);
    decoder.DecodeRaw32(words, count);
    decoder.Finish();
}

int64_t DecodeCompressedBlock(const uint32_t* words, size_t count, uint32_t triggerWord, uint32_t topMask,
                              CRunList& runs)
{
    CStreamDecoder decoder(runs);
    decoder.Begin(0xFFFFFFFFu, topMask);
    int64_t trigger = 0;
    for (size_t i = 0; i < count; ++i) {
        // Fed one word at a time so that the position can be read between words. For a value word,
        // a run word of 5 and another value word, triggerWord 2 gives 5, the end of the run.
        decoder.DecodeCompressed32(words + i, 1);
        if (triggerWord > 0 && i == triggerWord - 1) trigger = decoder.RunningPosition();
    }
    decoder.Finish();
    return trigger;
}

namespace {

constexpr int64_t kWindowStart = 2019;
constexpr int64_t kWindowDefault = 2040;
constexpr int64_t kWindowEnd = 2060;

bool Compare(int kind, uint32_t v, uint32_t pattern)
{
    switch (kind) {
    case 2: return v == pattern;
    case 3: return v > pattern;
    case 4: return v < pattern;
    case 5: return v >= pattern;
    case 6: return v <= pattern;
    case 7: return v != pattern;
    default: return false;
    }
}

}  // namespace

int64_t LocateTrigger(const std::vector<uint8_t>& program, CChangeIndex& index, int64_t current)
{
    // The copy below takes eight words, 32 bytes, so a shorter program leaves the trigger where it
    // was.
    if (program.size() < 32) return current;
    uint32_t r[8];
    std::memcpy(r, program.data(), sizeof r);
    const uint32_t mask = r[0], pattern = r[1], flags = r[7];
    const int kind = static_cast<int>((flags >> 9) & 7);
    const bool a = (flags & 0xE00) == 0x200;
    const bool b = (flags & 0x1C0) == 0x40;
    if (flags & (1u << 12)) {
        if (a && b) return kWindowStart;
        // An edge: rising when the pattern has a masked one, else falling.
        const bool rising = (mask & pattern) != 0;
        int64_t position = kWindowStart;
        for (;;) {
            uint32_t value = 0;
            int64_t next = position;
            // When no further change exists the last position reached stands, which is the window
            // start if there was none at all.
            if (!index.NextChange(&next, &value, mask)) break;
            position = next;
            if (rising ? value != mask : value == mask) break;
        }
        return position <= kWindowEnd ? position : kWindowDefault;
    }
    const bool bit13 = (flags & (1u << 13)) != 0;
    // With bit 13 set both conditions must hold to give up the search; without it either one is
    // enough.
    if ((bit13 && a && b) || (!bit13 && (a || b))) return kWindowDefault;
    int64_t p = kWindowStart;
    bool any = false;
    for (;;) {
        uint32_t v = 0;
        int64_t next = p;
        const bool found = index.NextChange(&next, &v, mask);
        if (!found) return any ? (p > kWindowEnd ? kWindowDefault : p) : kWindowStart;
        any = true;
        if (p > kWindowEnd) return kWindowDefault;
        // Returns the position this step started from, not the change just found in next. A match
        // on the first step, still at the window start, is passed over.
        if (Compare(kind, v, pattern) && p != kWindowStart) return p;
        p = next;
    }
}

}  // namespace gen2
