#pragma once
// CBusReader: one bus of the host's bus list read as values and edges over the sample source of
// the decode context it was loaded from. Walking goes change by change (NextChange under the bus
// mask), never sample by sample.
//
// Every channel of the bus takes part in its value, channels 32 to 255 included; the value holds
// the bus's lowest 32 channels (channel k of the bus, counted from the lowest, is bit k). Trigger
// records and commands can only name channels 0 to 31: LowChannelWord says whether that is so.
//
// The stepping operations read the bus's changes from the source many at a time and answer the
// next steps from the changes held, whatever position the caller asks about: a question outside
// them reads afresh there. A walk that runs on past the held changes reads twice as many next
// time (up to a thousand); a lone question reads few. LoadBus drops what is held, so a reader
// loaded for each decode never answers from an earlier capture.
#include <algorithm>
#include <cstddef>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ChannelMask.h"
#include "framework/DecodeContext.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"

class CBusReader {
public:
    CBusReader() = default;
    virtual ~CBusReader() = default;

    int busIndex = 0;  // index into the capture's buses, set before LoadBus
    CString name;      // kept for the plug-in; loading does not change it

    // Copies the bus's mask from the context's bus list and lists its channels; the reader then
    // walks the context's samples. 0 (the reader unchanged) without buses or with the index
    // outside the bus list.
    BOOL LoadBus(const DecodeContext& context);
    const ChannelMask& Mask() const { return m_mask; }
    int ChannelCount() const { return static_cast<int>(m_mask.count()); }
    // The mask as word 0 when the bus has no channel above 31; false otherwise.
    bool LowChannelWord(DWORD* word) const;

    // Inline for the common bus of neighbouring channels: decoders compose at every edge.
    int ComposeValue(const ChannelMask& sample) const
    {
        if (m_word >= 0) return static_cast<int>((sample.Words[m_word] >> m_shift) & m_valueBits);
        return ComposeChannelByChannel(sample);
    }
    // The word of the samples that holds the whole bus when its channels are neighbours inside
    // one word (-1 otherwise), and how the bus's value is read from that word alone.
    int ValueWord() const { return m_word; }
    struct WordValue {
        int shift;
        DWORD bits;
        int operator()(DWORD word) const { return static_cast<int>((word >> shift) & bits); }
    };
    WordValue ValueInWord() const { return {m_shift, m_valueBits}; }
    // Inline where the decoder stands inside the changes held (most questions): the value held
    // there; elsewhere the source is asked.
    int ValueAt(LONGLONG position) const
    {
        const int held = m_ahead.HeldAt(m_source, position);
        return held >= 0 ? HeldValue(held) : ValueAtSource(position);
    }
    BOOL IsLowAt(LONGLONG position) const { return ValueAt(position) == 0; }
    BOOL IsHighAt(LONGLONG position) const { return ValueAt(position) != 0; }

    // The stepping operations return 0 at the capture end and leave the position at GetEnd.
    // The three below are inline for a step that the changes held answer (decoders step at every
    // edge); a step past them reads on.
    BOOL NextValue(LONGLONG* position, int* value) const
    {
        const int held = m_ahead.After(m_source, *position);
        if (held < 0) return NextValueRead(position, value);
        *position = m_ahead.Take(held);
        if (value != nullptr) *value = HeldValue(held);
        return TRUE;
    }
    // The whole sample at the next change, for decoders that read other buses on this one's edges.
    // The first call makes the reader hold whole samples from then on (until LoadBus).
    BOOL NextSample(LONGLONG* position, ChannelMask* sample) const
    {
        const int held = m_ahead.After(m_source, *position);
        if (held < 0 || !m_ahead.wholeSamples) return NextSampleRead(position, sample);
        *position = m_ahead.Take(held);
        if (sample != nullptr) *sample = m_ahead.samples[static_cast<size_t>(held)];
        return TRUE;
    }
    BOOL Next(LONGLONG* position) const { return NextValue(position, nullptr); }
    // The word ValueWord() of the sample at the next change, for decoders that read other lines
    // of that word on this bus's edges (the data lines beside a clock): no whole sample is held
    // for it. A bus inside one word of the samples only (ValueWord() >= 0): FALSE otherwise.
    BOOL NextWord(LONGLONG* position, DWORD* word) const
    {
        const int held = m_ahead.After(m_source, *position);
        if (held < 0 || m_word < 0) return NextWordRead(position, word);
        *position = m_ahead.Take(held);
        *word = HeldWord(held);
        return TRUE;
    }
    // The changes held after the one the last step reached, for a walker that steps on through
    // them by itself (CChangeWalk); they stay while ReadCount stays the same. None while whole
    // samples are held: the walker then steps by NextValue.
    struct HeldChanges {
        const LONGLONG* positions = nullptr;
        const int* values = nullptr;
        const DWORD* words = nullptr;  // the word ValueWord() of the sample at each
        int count = 0;
        unsigned read = 0;
    };
    HeldChanges HeldAfterLastStep() const;
    // The same without the values (null), for a walker that reads the words alone: the values are
    // worked out from the words only when a walker asks for them.
    HeldChanges HeldWordsAfterLastStep() const;
    unsigned ReadCount() const { return m_ahead.reads; }
    BOOL PrevValue(LONGLONG* position, int* value) const;  // 0 at position 0
    BOOL NextRise(LONGLONG* position) const;               // where the bus leaves 0
    BOOL NextFall(LONGLONG* position) const;               // where the bus returns to 0
    BOOL NextHighEdge(LONGLONG* position) const;           // first sample leaving 0, after the start
    BOOL NextLowEdge(LONGLONG* position) const;            // first sample back at 0, after the start
    // Stays where the bus is 0 (SeekLow) or not 0 (SeekHigh), else steps to the next change.
    BOOL SeekLow(LONGLONG* position) const { return IsLowAt(*position) ? TRUE : Next(position); }
    BOOL SeekHigh(LONGLONG* position) const { return IsHighAt(*position) ? TRUE : Next(position); }

private:
    int ComposeChannelByChannel(const ChannelMask& sample) const;
    // The bus's value from held change k on, composed when asked (the readers of whole samples
    // mostly want the samples, a walk of a clock's edges mostly the words).
    int HeldValue(int k) const
    {
        const auto at = static_cast<size_t>(k);
        return m_ahead.wholeSamples ? ComposeValue(m_ahead.samples[at]) : ValueInWord()(m_ahead.words[at]);
    }
    // The word m_word of held change k (a bus inside one word).
    DWORD HeldWord(int k) const
    {
        const auto at = static_cast<size_t>(k);
        return m_ahead.wholeSamples ? m_ahead.samples[at].Words[m_word] : m_ahead.words[at];
    }
    ISampleSource* Source() const;
    int ValueAtSource(LONGLONG position) const;
    // The steps that read the source (held changes used up, or a position elsewhere).
    BOOL NextSampleRead(LONGLONG* position, ChannelMask* sample) const;
    BOOL NextValueRead(LONGLONG* position, int* value) const;
    BOOL NextWordRead(LONGLONG* position, DWORD* word) const;
    // The held change a step from *position reaches, read ahead as needed, with *position moved
    // to it; -1, and *position at the capture end, when the bus does not change after it.
    int StepRead(LONGLONG* position, bool wholeSamples) const;

    // The bus's changes after position `from` as the source gave them, up to the last held one:
    // their positions and the bus's value at each, or the whole samples once a caller has asked
    // for one. A bus inside one word of the samples is read as that word alone until then (an
    // eighth of the memory to fill and read). A copy of a reader starts with nothing held.
    struct ReadAhead {
        static constexpr int kFirst = 4;
        // A long walk's reads: each costs a call into the source and, for a decoder that reads
        // frames from the held changes at once, a frame read step by step where they end.
        static constexpr int kMost = 1024;
        ReadAhead() = default;
        ReadAhead(const ReadAhead&) {}
        ReadAhead& operator=(const ReadAhead&)
        {
            Forget();
            return *this;
        }
        void Forget()
        {
            ++reads;
            source = nullptr;
            wholeSamples = false;
            valuesFilled = false;
            count = 0;
            next = 0;
            ended = false;
            size = kFirst;
        }
        // The index of the first held change after position, or -1 when the held changes do not
        // tell (another source, a position before `from` or at or past the last held change).
        // Changes are only held from a source, so a null one (a reader loaded without samples)
        // never matches them.
        int After(const ISampleSource* asked, LONGLONG position) const
        {
            if (asked != source || position < from || count == 0 || position >= positions[count - 1]) return -1;
            return FirstAfter(position);
        }
        // The position of held change k, now the change last given.
        LONGLONG Take(int k)
        {
            next = k + 1;
            return positions[static_cast<size_t>(k)];
        }
        // The index of the held change whose value holds at position (from its change up to the
        // next), or -1 when position lies outside the held changes.
        int HeldAt(const ISampleSource* asked, LONGLONG position) const
        {
            if (asked != source || count < 2 || position < positions[0] || position >= positions[count - 1]) return -1;
            return FirstAfter(position) - 1;
        }
        // The first held change after position, which lies before the last held one. Mostly the
        // change after the one last given (where the decoder stands); a walker that steps the
        // held changes itself leaves that behind, and the search then halves its way there.
        int FirstAfter(LONGLONG position) const
        {
            const int k = next < count ? next : count - 1;
            if (positions[k] > position && (k == 0 || positions[k - 1] <= position)) return k;
            return static_cast<int>(std::upper_bound(positions.data(), positions.data() + count, position) -
                                    positions.data());
        }
        // No change of the bus after position: the source said so from a position at or before it.
        bool EndsBefore(const ISampleSource* asked, LONGLONG position) const
        {
            return ended && asked == source && position >= from && (count == 0 || position >= positions[count - 1]);
        }

        ISampleSource* source = nullptr;  // null: nothing held
        LONGLONG from = 0;
        int count = 0;
        int next = 0;               // the index after the change last given
        bool ended = false;         // the source had no change after the last held one (or `from`)
        bool wholeSamples = false;  // `samples` holds the whole sample at each held change
        bool valuesFilled = false;  // `values` holds the value at each held change (words read)
        int size = kFirst;          // how many the next read asks for
        unsigned reads = 0;         // counts the reads (and drops): a walker's held changes are gone when it moves
        std::vector<LONGLONG> positions;
        std::vector<int> values;   // held as words only, once a walker asks for them
        std::vector<DWORD> words;  // the word m_word of the samples, for a read of that word alone
        std::vector<ChannelMask> samples;
    };
    // The index of the held change that answers a step from position, reading ahead as needed;
    // -1 when the bus does not change after it. wholeSamples: the changes are read as whole
    // samples (else as the bus's word when it lies in one).
    int HeldChangeAfter(ISampleSource* source, LONGLONG position, bool wholeSamples) const;
    // The next read's changes after position into the held ones; how many the source gave.
    int ReadWords(ISampleSource* source, LONGLONG position, int size) const;
    int ReadSamples(ISampleSource* source, LONGLONG position, int size) const;
    // The held changes' values from their words, once for each read.
    void FillValues() const;
    mutable ReadAhead m_ahead;
    // A caller has asked for a whole sample since LoadBus: the reads hold whole samples.
    mutable bool m_samplesAsked = false;

    ISampleSource* m_source = nullptr;  // null: loaded without samples, nothing to read
    ChannelMask m_mask;
    std::vector<int> m_channels;  // lowest first; the value's bit k is m_channels[k]
    // A bus of neighbouring channels inside one word (most buses) is read with one shift:
    // its value is word m_word shifted down by m_shift, under m_valueBits. -1: channel by channel.
    int m_word = -1;
    int m_shift = 0;
    DWORD m_valueBits = 0;
};

// A reader's NextValue (or NextWord) for a walk that goes from each change to the next (a run
// reader, a clock's edges): the changes the reader holds are stepped one after another here, with
// no search for where the walk stands. A step from anywhere else than between the change last
// given and the next one held (a decoder may move on a little by another line first), or past the
// changes held, or after the reader has read afresh (another caller of the reader moved
// elsewhere), is the reader's own step. Copies step on alike from where they were.
class CChangeWalk {
public:
    explicit CChangeWalk(const CBusReader* line = nullptr) : m_line(line) {}
    // NextValue's answer (value non-null).
    bool Next(LONGLONG* position, int* value)
    {
        return NextHeld(*position, position, value) || NextRead(position, value);
    }
    // NextWord's answer.
    bool NextWord(LONGLONG* position, DWORD* word)
    {
        if (!Holds(*position)) return NextWordRead(position, word);
        *word = m_held.words[m_next];
        *position = m_last = m_held.positions[m_next++];
        return true;
    }
    // The change after `from` and the value from it on when the changes held tell (no read);
    // false otherwise.
    bool NextHeld(LONGLONG from, LONGLONG* position, int* value)
    {
        if (!Holds(from)) return false;
        *value = m_held.values[m_next];
        *position = m_last = m_held.positions[m_next++];
        return true;
    }

    // The held changes after `from` when they tell (as for NextHeld); none otherwise. For a
    // walker that takes many at once: Skip(k) then moves the walk on past the first k of them
    // (at least 1, at most all).
    CBusReader::HeldChanges HeldAfter(LONGLONG from) const
    {
        if (!Holds(from)) return {};
        const auto next = static_cast<size_t>(m_next);
        return {m_held.positions + next, m_held.values + next, m_held.words + next, m_held.count - m_next, m_held.read};
    }
    void Skip(int count)
    {
        m_next += count;
        m_last = m_held.positions[m_next - 1];
    }

private:
    // The held change m_next is the first after `from`: the reader has not read afresh since (so
    // the held changes are still there to look at), and `from` lies from the change last given up
    // to that one.
    bool Holds(LONGLONG from) const
    {
        return m_next < m_held.count && m_held.read == m_line->ReadCount() && from >= m_last &&
               from < m_held.positions[m_next];
    }
    bool NextRead(LONGLONG* position, int* value);
    bool NextWordRead(LONGLONG* position, DWORD* word);
    // The changes the reader holds after the step it has just made to *position.
    void Hold(LONGLONG position);

    const CBusReader* m_line;
    CBusReader::HeldChanges m_held;  // m_next on are after m_last
    int m_next = 0;
    LONGLONG m_last = -1;  // the change last given
};

// Bit `levelBit` of `count` words `stride` apart (the levels of a line at a clock's sampling
// edges) gathered into `value`: shifted in one by one, the first most significant (kFirstHigh),
// or or-ed in from bit 0 up, the first least significant (32 at most). Strides 1 and 2 (levels
// gathered one by one, or a clock's held words with the clock's other edges between) go four at
// a time where SSE2 is at hand; no word past the last one given is read.
template <bool kFirstHigh>
DWORD GatherLevels(const DWORD* levels, ptrdiff_t stride, int count, int levelBit, DWORD value)
{
    int k = 0;
#if defined(__SSE2__)
    // Four words as a register's lanes in the order movemask takes them (lane 0 to the lowest bit).
    auto fourLevels = [](const DWORD* at, ptrdiff_t step) {
        const __m128 first = _mm_loadu_ps(reinterpret_cast<const float*>(at));
        if (step == 1) return kFirstHigh ? _mm_shuffle_ps(first, first, _MM_SHUFFLE(0, 1, 2, 3)) : first;
        // Words 0 and 2 from the first load, 4 and 6 from one of words 3 to 6 (the fourth's own
        // word the last one read).
        const __m128 second = _mm_loadu_ps(reinterpret_cast<const float*>(at + 3));
        return kFirstHigh ? _mm_shuffle_ps(second, first, _MM_SHUFFLE(0, 2, 1, 3))
                          : _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 2, 0));
    };
    if (stride == 1 || stride == 2) {
        const __m128i toSignBit = _mm_cvtsi32_si128(31 - levelBit);
        for (; k + 4 <= count; k += 4) {
            const __m128i four = _mm_castps_si128(fourLevels(levels + k * stride, stride));
            const auto nibble = static_cast<DWORD>(_mm_movemask_ps(_mm_castsi128_ps(_mm_sll_epi32(four, toSignBit))));
            value = kFirstHigh ? (value << 4) | nibble : value | (nibble << k);
        }
    }
#endif
    for (; k < count; ++k) {
        const DWORD level = (levels[k * stride] >> levelBit) & 1;
        value = kFirstHigh ? (value << 1) | level : value | (level << k);
    }
    return value;
}

// The edges of a one-channel clock with the levels of the lines sampled there, for a decoder that
// takes a bit of each line at every sampling edge: Settle, then ForEachBit for a word's bits.
// Where the lines lie in the clock's word of the samples (most captures) the clock's changes are
// read as that word alone, and the steps go through the changes the clock's reader holds with no
// call; otherwise each change brings the whole sample. While it walks, the walk is the only one
// to step the clock's reader.
class CClockEdges {
public:
    // The clock and the lines (one channel each) are loaded readers that outlive the walk.
    // samplingLevel: the clock's level just after its sampling edges.
    CClockEdges(const CBusReader& clock, int samplingLevel, const std::vector<const CBusReader*>& lines);

    // Where the clock is at the level before a sampling edge: *position itself when it is there,
    // else the clock's next change.
    BOOL Settle(LONGLONG* position)
    {
        // At the sampling edge of the bit last passed (a decoder going on from a word's last bit),
        // the clock's next change is that bit's end, where the walk stands.
        if (m_next >= 2 && m_next <= m_count && *position == m_positions[m_next - 2] &&
            ClockLevel(m_next - 2) == m_samplingLevel) {
            *position = m_last;
            return TRUE;
        }
        if (!Holds(*position)) return SettleRead(position);
        // Each change flips the clock: it goes to the sampling level where it is settled.
        return ClockLevel(m_next) == m_samplingLevel || Next(position);
    }
    // A sampling edge with the lines' levels there, line k's (0 or 1) at bit LevelBit(k), and the
    // clock's change after it, which ends the bit.
    struct Bit {
        LONGLONG sample;
        DWORD levels;
        LONGLONG end;
    };
    // Why ForEachBit stopped: the visit asked it to, a bit reached past `before`, or the clock
    // does not change again.
    enum class BitsStop { kVisit, kPast, kClockEnd };
    // The clock's next changes as sampling edges, from Settle's place on, each bit from the end of
    // the one before: visit(bit) for each, until it returns false (kVisit, the walk and *position
    // at that bit's end, or at the capture end when it has none), or up to a bit past `before`
    // (kPast): one that ends past it is visited and is the last (the walk and *position at its
    // end), one sampled past it is not visited (the walk and *position where that bit starts: the
    // end of the one before, or Settle's place); or until the clock does not change again
    // (kClockEnd, *position at the capture end).
    // A bit after which the clock does not change again ends at `before`. The visit must not use
    // the walk.
    template <class Visit>
    BitsStop ForEachBit(LONGLONG* position, LONGLONG before, Visit&& visit)
    {
        for (;;) {
            if (Holds(*position)) {
                // The bits whose edges are held, with the walk's place in locals.
                const LONGLONG* positions = m_positions;
                const DWORD* words = m_words;
                const ptrdiff_t count = m_count;
                ptrdiff_t k = m_next;
                for (; k + 1 < count; k += 2) {
                    const Bit bit{positions[k], words[k], positions[k + 1]};
                    if (bit.end > before) {
                        if (bit.sample > before) return Leave(k, position, BitsStop::kPast);
                        visit(bit);
                        return Leave(k + 2, position, BitsStop::kPast);
                    }
                    if (!visit(bit)) return Leave(k + 2, position, BitsStop::kVisit);
                }
                Leave(k, position, BitsStop::kVisit);
            }
            // A bit across the end of the changes held, or away from them.
            Bit bit{};
            const BitsStop read = NextBitRead(position, &bit, before);
            if (read != BitsStop::kVisit) return read;
            if (bit.end > before) {
                visit(bit);
                return BitsStop::kPast;
            }
            if (!visit(bit)) return BitsStop::kVisit;
        }
    }
    // A word's bits at once: up to `count` (at least 1) bits from Settle's place on, as ForEachBit visits them
    // up to `before` with a visit that stops at the count-th. Bit k's levels are levels[k * stride]:
    // the clock's held words themselves when they hold the whole word, else `scratch` (count long).
    struct Bits {
        const DWORD* levels;
        ptrdiff_t stride;
        int count;  // the bits read
        Bit first;  // the first bit read and the last (their levels unused)
        Bit last;
        // The levels at bit LevelBit(k) of the bits read (line k's) shifted into `value` one by
        // one, first bit most significant.
        DWORD ShiftInto(DWORD value, int levelBit) const
        {
            return GatherLevels<true>(levels, stride, count, levelBit, value);
        }
        // The same as a number of its own, first bit least significant (32 bits at most).
        DWORD LowFirst(int levelBit) const { return GatherLevels<false>(levels, stride, count, levelBit, 0); }
    };
    BitsStop ReadBits(LONGLONG* position, LONGLONG before, int count, DWORD* scratch, Bits* bits)
    {
        // Mostly the word's edges are held and it ends before `before`: no bit is looked at alone.
        const ptrdiff_t k = m_next;
        const ptrdiff_t past = k + 2 * static_cast<ptrdiff_t>(count);
        if (Holds(*position)) {
            if (past <= m_count && m_positions[past - 1] <= before) {
                *bits = {m_words + k,
                         2,
                         count,
                         {m_positions[k], 0, m_positions[k + 1]},
                         {m_positions[past - 2], 0, m_positions[past - 1]}};
                return Leave(past, position, BitsStop::kVisit);
            }
            // Often a word's time ends before its first sampling edge (a frame's end just after
            // the last word's): no bit.
            if (m_positions[k] > before) {
                *bits = {scratch, 1, 0, {}, {}};
                return BitsStop::kPast;
            }
        }
        return ReadBitsOneByOne(position, before, count, scratch, bits);
    }
    // The clock's next change.
    BOOL Next(LONGLONG* position)
    {
        if (!Holds(*position)) return NextRead(position, nullptr);
        *position = m_last = m_positions[m_next++];
        return TRUE;
    }
    // Where line k's level lies in a bit's levels.
    int LevelBit(size_t k) const { return m_inWord ? m_lines[k]->ValueInWord().shift : static_cast<int>(k); }

private:
    // The held change m_next is the first after `from`: `from` lies from the change last given up
    // to that one.
    bool Holds(LONGLONG from) const { return m_next < m_count && from >= m_last && from < m_positions[m_next]; }
    // The clock's level from held change k on.
    int ClockLevel(ptrdiff_t k) const { return m_clockLevel(m_words[k]); }
    // The walk on at held change `next` (after the last change it has passed), with `stop`.
    BitsStop Leave(ptrdiff_t next, LONGLONG* position, BitsStop stop)
    {
        if (next != m_next) {
            m_next = next;
            *position = m_last = m_positions[next - 1];
        }
        return stop;
    }
    // The steps the changes held do not answer: the reader's own, holding its changes after them.
    BOOL SettleRead(LONGLONG* position);
    BOOL NextRead(LONGLONG* position, DWORD* levels);
    // The next bit, read through the reader where the changes held end: kVisit with *bit, the
    // walk at its end (at `before` when the clock does not change again); kPast for a bit sampled
    // past `before`, the walk where it was; kClockEnd.
    BitsStop NextBitRead(LONGLONG* position, Bit* bit, LONGLONG before);
    BitsStop ReadBitsOneByOne(LONGLONG* position, LONGLONG before, int count, DWORD* scratch, Bits* bits);
    void Hold(LONGLONG position);

    const CBusReader* m_clock;
    int m_samplingLevel;
    std::vector<const CBusReader*> m_lines;
    bool m_inWord;
    CBusReader::WordValue m_clockLevel;  // the clock's level in a held word
    // The changes the clock's reader holds after the one last given (m_last), as words; sizes
    // apart from DWORD, so that a caller's stores of levels do not make them be read again.
    const LONGLONG* m_positions = nullptr;
    const DWORD* m_words = nullptr;
    ptrdiff_t m_count = 0;
    ptrdiff_t m_next = 0;
    LONGLONG m_last = -1;
};

// LoadBus succeeds and the bus has exactly `channels` channels.
BOOL CheckBusWidth(CBusReader& reader, int channels, const DecodeContext& context);
