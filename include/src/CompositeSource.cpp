#include "CompositeSource.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/core/Exceptions.h"

void CCompositeSource::SetParts(CGetData* const* parts, int count, IChangeBatch* const* batches)
{
    if (count < 0 || count > kMaxParts || (count > 0 && parts == nullptr))
        throw CInvalidArgException("CCompositeSource::SetParts: part count must lie in 0..8");
    for (int i = 0; i < kMaxParts; ++i) {
        m_parts[i] = i < count ? parts[i] : nullptr;
        m_batches[i] = i < count && batches != nullptr && m_parts[i] != nullptr ? batches[i] : nullptr;
    }
    m_soundBatches = 0;
    for (int i = 0; i < count; ++i)
        m_soundBatches |= unsigned(m_batches[i] != nullptr && m_batches[i]->HandsSoundBatches()) << i;
    m_count = count;
    m_firstPresent = -1;
    for (int i = count - 1; i >= 0; --i)
        if (m_parts[i] != nullptr) m_firstPresent = i;
    Forget();
}

void CCompositeSource::WalkMemory::Forget()
{
    for (Remembered& part : parts)
        part = {1, 0, none};
    masked = false;
}

// These loops run over the searched groups only: a walk keeps its mask, so their length never
// changes within it and costs no mispredicted branch, and a bus inside one group costs one pass.
inline unsigned CCompositeSource::WalkMemory::Unknown(LONGLONG from) const
{
    unsigned unknown = 0;
    for (unsigned bits = searched; bits != 0; bits &= bits - 1) {
        const int i = std::countr_zero(bits);
        unknown |= unsigned(!parts[i].Holds(from)) << i;
    }
    return unknown;
}

inline LONGLONG CCompositeSource::WalkMemory::NearestNext() const
{
    LONGLONG nearest = none;
    for (unsigned bits = searched; bits != 0; bits &= bits - 1)
        nearest = std::min(nearest, parts[std::countr_zero(bits)].found);
    return nearest;
}

inline LONGLONG CCompositeSource::WalkMemory::NearestPrev() const
{
    LONGLONG nearest = none;
    for (unsigned bits = searched; bits != 0; bits &= bits - 1)
        nearest = std::max(nearest, parts[std::countr_zero(bits)].found);
    return nearest;
}

void CCompositeSource::StartMask(WalkMemory& memory, const ChannelMask& mask)
{
    memory.Forget();
    memory.masked = true;
    memory.mask = mask;
    memory.searched = 0;
    for (int i = 0; i < m_count; ++i)
        memory.searched |= unsigned(mask.Words[i] != 0 && m_parts[i] != nullptr) << i;
}

void CCompositeSource::Forget()
{
    m_next.Forget();
    m_prev.Forget();
    for (ReadAhead& held : m_ahead)
        held.part = -1;
}

void CCompositeSource::ForgetIfStale(LONGLONG end)
{
    const unsigned generation = m_generation.load();
    if (end == m_rememberedEnd && generation == m_rememberedGeneration) return;
    Forget();
    m_rememberedEnd = end;
    m_rememberedGeneration = generation;
}

inline void CCompositeSource::AskNext(int part, LONGLONG from, DWORD mask, LONGLONG end)
{
    LONGLONG answer = from;
    m_parts[part]->NextChange(&answer, mask);
    Remembered& r = m_next.parts[part];
    if (answer == from) {
        r = {from, end - 1, m_next.none};  // no later change: the same from every later position
    } else if (answer > from && answer < end) {
        // Every position before the change shows the same channels as `from`, so the group
        // gives the same answer from any of them.
        r = {from, answer - 1, answer};
    } else {
        // An answer backwards or past the end is never used, so a faulty group can never send
        // a reader backwards or past the end; it is asked afresh every time.
        r = {1, 0, m_next.none};
    }
}

inline void CCompositeSource::AskPrev(int part, LONGLONG from, DWORD mask)
{
    LONGLONG answer = from;
    m_parts[part]->PrevChange(&answer, mask);
    Remembered& r = m_prev.parts[part];
    if (answer == from) {
        r = {0, from, m_prev.none};  // no earlier change
    } else if (answer >= 0 && answer < from) {
        // The stretch after the preceding change shows the same channels as `from` back to it.
        // A change ending at sample 0 is no change back (readers rely on that): found stays 0.
        r = {answer + 1, from, answer};
    } else {
        r = {1, 0, m_prev.none};  // a faulty answer, never used
    }
}

CGetData* CCompositeSource::GetPart(int index) const
{
    return index >= 0 && index < m_count ? m_parts[index] : nullptr;
}

IChangeBatch* CCompositeSource::GetBatch(int index) const
{
    return index >= 0 && index < m_count ? m_batches[index] : nullptr;
}

// A batch is sound when its positions ascend from beyond `from` (inside the capture) and stay below
// `end`. Taken as unsigned, a position below 0, or not beyond the one before it, sets the top bit
// of p | (p - before - 1) (while every position lies at or above 0 no difference wraps), and so
// does the last position's (end - 1 - p) when it lies past the capture's last sample. So the
// check is a pass of subtractions and ors that runs several positions at a time.
static bool AscendInCapture(LONGLONG from, LONGLONG end, const LONGLONG* positions, int n)
{
    const auto first = static_cast<uint64_t>(positions[0]);
    uint64_t faults = first | (first - static_cast<uint64_t>(from) - 1);
    for (int i = 1; i < n; ++i) {
        const auto p = static_cast<uint64_t>(positions[i]);
        faults |= p | (p - static_cast<uint64_t>(positions[i - 1]) - 1);
    }
    faults |= static_cast<uint64_t>(end - 1) - static_cast<uint64_t>(positions[n - 1]);
    return (faults >> 63) == 0;
}

// How many of a faulty batch's positions lie ahead of the one before each (the first beyond
// `from`) inside the capture: those are kept, and the group counts as having no more changes, so a
// reader never goes backwards or past the end.
static int SoundPrefix(LONGLONG from, LONGLONG end, const LONGLONG* positions, int found)
{
    int count = 0;
    for (LONGLONG before = from; count < found && positions[count] > before && positions[count] < end;)
        before = positions[count++];
    return count;
}

int CCompositeSource::AskBatch(int part, DWORD mask, LONGLONG from, LONGLONG* positions, DWORD* samples, int size)
{
    LONGLONG at = from;
    return std::clamp(m_batches[part]->NextChanges(&at, mask, positions, samples, size), 0, size);
}

int CCompositeSource::ReadBatch(int part, DWORD mask, LONGLONG from, LONGLONG end, LONGLONG* positions, DWORD* samples,
                                int size, bool* faulty)
{
    const int found = AskBatch(part, mask, from, positions, samples, size);
    // Sound batches are the rule: they are checked in one pass without a branch per change, or,
    // from a store that cannot hand out anything else, at their ends alone (a store of another
    // length would still be caught there).
    const bool sound =
        found == 0 || ((m_soundBatches >> part & 1u) != 0 ? positions[0] > from && positions[found - 1] < end
                                                          : AscendInCapture(from, end, positions, found));
    const int count = sound ? found : SoundPrefix(from, end, positions, found);
    *faulty = count < found;
    return count;
}

void CCompositeSource::ReadAheadFrom(ReadAhead& held, int part, DWORD mask, LONGLONG from, LONGLONG end, int size)
{
    LONGLONG positions[ReadAhead::kMost];
    DWORD samples[ReadAhead::kMost];
    bool faulty = false;
    const int count = ReadBatch(part, mask, from, end, positions, samples, std::min(size, ReadAhead::kMost), &faulty);
    for (int k = 0; k < count; ++k)
        held.changes[k + 1] = {positions[k], samples[k]};
    held.changes[count + 1] = {INT64_MAX, 0};  // past every change: a merge never takes it
    held.part = part;
    held.mask = mask;
    held.from = from;
    held.count = count;
    held.faulty = faulty;
    held.last = count < size || faulty;
    held.next = 0;
    held.size = size;
}

int CCompositeSource::ReadAhead::FirstAfter(LONGLONG position) const
{
    const Change* first = changes + 1;
    return static_cast<int>(
        std::upper_bound(first, first + count, position, [](LONGLONG p, const Change& c) { return p < c.position; }) -
        first);
}

CCompositeSource::ReadAhead& CCompositeSource::WalkHeld(int part, DWORD mask)
{
    ReadAhead* oldest = &m_ahead[0];
    for (ReadAhead& held : m_ahead) {
        if (held.part == part && held.mask == mask) return held;
        if (held.used < oldest->used) oldest = &held;
    }
    oldest->part = -1;
    return *oldest;
}

int CCompositeSource::HeldChangeAfter(int part, DWORD mask, LONGLONG from, LONGLONG end, ReadAhead** found)
{
    ReadAhead& held = WalkHeld(part, mask);
    held.used = ++m_searches;
    *found = &held;
    const bool walking = held.part >= 0 && from >= held.from;
    if (walking) {
        if (from < held.LastHeld()) {
            // A walk asks from the change it was last given; a reader that moved on by itself is
            // looked up in what is held.
            const int next = held.next;
            const bool follows = next < held.count && from < held.Held(next).position &&
                                 (next == 0 ? from >= held.from : from >= held.Held(next - 1).position);
            const int k = follows ? next : held.FirstAfter(from);
            held.next = k + 1;
            return k;
        }
        if (held.last) return -1;
    }
    // A walk that used up what was held reads twice as many; one that jumped past it as many again.
    int size = ReadAhead::kFirst;
    if (walking)
        size = held.count > 0 && from == held.LastHeld() ? std::min(held.size * 2, ReadAhead::kMost) : held.size;
    ReadAheadFrom(held, part, mask, from, end, size);
    if (held.count == 0) return -1;
    held.next = 1;
    return 0;
}

void CCompositeSource::SampleWith(int part, DWORD sample, LONGLONG position, ChannelMask& whole)
{
    whole = ChannelMask{};
    whole.Words[part] = sample;
    for (int i = 0; i < m_count; ++i)  // the other groups, where there are any
        if (i != part && m_parts[i] != nullptr) whole.Words[i] = m_parts[i]->GetSample(position);
}

int CCompositeSource::BatchChanges(unsigned searched, LONGLONG* position, const ChannelMask& mask, LONGLONG* positions,
                                   ChannelMask* samples, int count, LONGLONG end)
{
    const int found = std::has_single_bit(searched)
                          ? GroupChanges(std::countr_zero(searched), *position, mask, positions, samples, count, end)
                          : MergedChanges(searched, *position, mask, positions, samples, count, end);
    if (found > 0) *position = positions[found - 1];
    return found;
}

// The group's words as whole samples with every other word 0 (the other groups' are written
// after), and whether the positions are sound (as AscendInCapture tells), in one pass. Where the
// machine has 16-byte stores a sample takes two, the half holding the group's word and a zero
// half, and four changes go at once: their four words in one load, each moved to its place in the
// half, and their positions checked two at a time.
template <int kPart>
static bool WidenWords(LONGLONG from, LONGLONG end, const LONGLONG* positions, const DWORD* words, int n,
                       ChannelMask* samples)
{
    uint64_t faults = 0;
    auto before = static_cast<uint64_t>(from);
    int k = 0;
#if defined(__SSE2__)
    constexpr int kLane = kPart % 4;
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi32(-1);
    const __m128i lane = _mm_insert_epi16(_mm_insert_epi16(zero, -1, 2 * kLane), -1, 2 * kLane + 1);
    const auto put = [&](int at, __m128i half) {
        auto* const sample = reinterpret_cast<__m128i*>(samples[at].Words);
        _mm_storeu_si128(sample, kPart < 4 ? half : zero);
        _mm_storeu_si128(sample + 1, kPart < 4 ? zero : half);
    };
    // [a's second position, b's first]: the positions before b's two
    const auto previous = [](__m128i a, __m128i b) {
        return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(a), _mm_castsi128_pd(b), 1));
    };
    __m128i bad = zero;
    __m128i last = _mm_set1_epi64x(static_cast<long long>(from));  // its second: the position before the next
    for (; k + 4 <= n; k += 4) {
        const __m128i p01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(positions + k));
        const __m128i p23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(positions + k + 2));
        // p - before - 1 is p + ~before
        const __m128i steps = _mm_or_si128(_mm_add_epi64(p01, _mm_xor_si128(previous(last, p01), ones)),
                                           _mm_add_epi64(p23, _mm_xor_si128(previous(p01, p23), ones)));
        bad = _mm_or_si128(bad, _mm_or_si128(_mm_or_si128(p01, p23), steps));
        last = p23;
        if constexpr (kLane == 0) {
            for (int j = 0; j < 4; ++j)  // a word read into the half's first lane clears the others
                put(k + j, _mm_cvtsi32_si128(static_cast<int>(words[k + j])));
        } else {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + k));
            put(k, _mm_and_si128(_mm_shuffle_epi32(four, 0x00), lane));  // word 0 in every lane, kept in its own
            put(k + 1, _mm_and_si128(_mm_shuffle_epi32(four, 0x55), lane));
            put(k + 2, _mm_and_si128(_mm_shuffle_epi32(four, 0xAA), lane));
            put(k + 3, _mm_and_si128(_mm_shuffle_epi32(four, 0xFF), lane));
        }
    }
    alignas(16) uint64_t halves[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(halves), bad);
    faults = halves[0] | halves[1];
    if (k > 0) before = static_cast<uint64_t>(positions[k - 1]);
#endif
    for (; k < n; ++k) {
        const auto p = static_cast<uint64_t>(positions[k]);
        faults |= p | (p - before - 1);
        before = p;
        samples[k] = ChannelMask{};
        samples[k].Words[kPart] = words[k];
    }
    faults |= static_cast<uint64_t>(end - 1) - before;
    return (faults >> 63) == 0;
}

static bool WidenWords(int part, LONGLONG from, LONGLONG end, const LONGLONG* positions, const DWORD* words, int n,
                       ChannelMask* samples)
{
    static_assert(CCompositeSource::kMaxParts == 8 && sizeof(ChannelMask) == 32);
    switch (part) {
    case 0: return WidenWords<0>(from, end, positions, words, n, samples);
    case 1: return WidenWords<1>(from, end, positions, words, n, samples);
    case 2: return WidenWords<2>(from, end, positions, words, n, samples);
    case 3: return WidenWords<3>(from, end, positions, words, n, samples);
    case 4: return WidenWords<4>(from, end, positions, words, n, samples);
    case 5: return WidenWords<5>(from, end, positions, words, n, samples);
    case 6: return WidenWords<6>(from, end, positions, words, n, samples);
    default: return WidenWords<7>(from, end, positions, words, n, samples);
    }
}

int CCompositeSource::GroupChanges(int part, LONGLONG from, const ChannelMask& mask, LONGLONG* positions,
                                   ChannelMask* samples, int count, LONGLONG end)
{
    // The group's changes go straight into the caller's positions, its samples through a stage
    // into the whole samples.
    unsigned others = 0;  // the other groups, read at each change
    for (int i = 0; i < m_count; ++i)
        others |= unsigned(i != part && m_parts[i] != nullptr) << i;
    DWORD words[ReadAhead::kMost];
    int found = 0;
    for (LONGLONG at = from; found < count;) {
        const int size = std::min(count - found, ReadAhead::kMost);
        const int asked = AskBatch(part, mask.Words[part], at, positions + found, words, size);
        ChannelMask* const batch = samples + found;
        const bool sound = WidenWords(part, at, end, positions + found, words, asked, batch);
        const int read = sound ? asked : SoundPrefix(at, end, positions + found, asked);
        const bool faulty = read < asked;
        for (unsigned bits = others; bits != 0; bits &= bits - 1) {
            const int other = std::countr_zero(bits);
            for (int k = 0; k < read; ++k)
                batch[k].Words[other] = m_parts[other]->GetSample(positions[found + k]);
        }
        found += read;
        if (read < size || faulty) break;
        at = positions[found - 1];
    }
    return found;
}

// No branch on the data, since which group changes next is as good as random: each step writes
// its change in place and moves on past it only when it touches the mask. kLanes > 0 fixes the
// lane count, so the lanes live in registers; 0 takes it from laneCount.
template <int kLanes>
int CCompositeSource::MergeUpTo(MergeLane* lanes, int laneCount, LONGLONG horizon, LONGLONG* positions,
                                ChannelMask* samples, int found, int count)
{
    const int n = kLanes > 0 ? kLanes : laneCount;
    MergeLane lane[kMaxParts];
    for (int i = 0; i < n; ++i)
        lane[i] = lanes[i];
    while (found < count) {
        LONGLONG nearest = INT64_MAX;
        for (int i = 0; i < n; ++i)
            nearest = std::min(nearest, lane[i].next->position);
        if (nearest > horizon) break;
        ChannelMask& sample = samples[found];
        sample = ChannelMask{};
        DWORD touched = 0;
        for (int i = 0; i < n; ++i) {
            const int here = int{lane[i].next->position == nearest};
            const DWORD now = lane[i].next[here - 1].sample;  // the group's sample at the change
            touched |= (now ^ lane[i].next[-1].sample) & lane[i].mask;
            lane[i].next += here;
            sample.Words[lane[i].part] = now;
        }
        positions[found] = nearest;
        found += int{touched != 0};
    }
    for (int i = 0; i < n; ++i)
        lanes[i] = lane[i];
    return found;
}

int CCompositeSource::MergeLanes(MergeLane* lanes, int laneCount, LONGLONG horizon, LONGLONG* positions,
                                 ChannelMask* samples, int found, int count)
{
    switch (laneCount) {
    case 2: return MergeUpTo<2>(lanes, laneCount, horizon, positions, samples, found, count);
    case 3: return MergeUpTo<3>(lanes, laneCount, horizon, positions, samples, found, count);
    case 4: return MergeUpTo<4>(lanes, laneCount, horizon, positions, samples, found, count);
    default: return MergeUpTo<0>(lanes, laneCount, horizon, positions, samples, found, count);
    }
}

int CCompositeSource::MergedChanges(unsigned searched, LONGLONG from, const ChannelMask& mask, LONGLONG* positions,
                                    ChannelMask* samples, int count, LONGLONG end)
{
    // Every change of each searched group, under any of its channels, is read ahead in a walk of
    // its own, so the merged sample is known everywhere without asking the groups for their
    // samples; a position counts where a change touches the mask, once when several groups
    // change there. A group whose batches go wrong drops out of the merge and is read instead.
    // A merge that goes on where the last one ended (a batch after a batch) takes up what the
    // groups' walks still hold.
    ReadAhead* helds[kMaxParts];
    int firsts[kMaxParts];  // each walk's first held change after `from`
    int heldCount = 0;
    for (unsigned bits = searched; bits != 0; bits &= bits - 1) {
        const int part = std::countr_zero(bits);
        ReadAhead& held = WalkHeld(part, ~DWORD{0});
        held.used = ++m_searches;  // the newest: the next group's walk cannot take its place
        const bool holds = held.part >= 0 && !held.faulty && from >= held.from && (from < held.LastHeld() || held.last);
        if (!holds) ReadAheadFrom(held, part, ~DWORD{0}, from, end, ReadAhead::kMost);
        firsts[heldCount] = holds ? held.FirstAfter(from) : 0;
        helds[heldCount++] = &held;
    }
    const ChannelMask start = ReadParts(from);
    // The lanes and the held walks they go through, side by side.
    MergeLane lanes[kMaxParts];
    ReadAhead* laneHeld[kMaxParts];
    int laneCount = 0;
    unsigned read = 0;  // bit i: group i is read at each position found, not followed
    for (int i = 0; i < m_count; ++i)
        if (m_parts[i] != nullptr && !(searched >> i & 1u)) read |= 1u << i;
    for (int i = 0; i < heldCount; ++i) {
        ReadAhead& held = *helds[i];
        if (held.faulty) {
            read |= 1u << held.part;
        } else {
            // The change before the first one after `from` carries the group's sample at `from`;
            // before the first held change that is the sample read there.
            if (firsts[i] == 0) held.changes[0] = {from, start.Words[held.part]};
            laneHeld[laneCount] = &held;
            lanes[laneCount++] = {&held.changes[firsts[i] + 1], mask.Words[held.part], held.part};
        }
    }
    int found = 0;
    while (found < count && laneCount > 0) {
        // Up to the nearest of the lanes' last held changes every lane knows its changes, so the
        // merge runs there without reading; a lane that used up what it held reads on first.
        LONGLONG horizon = end - 1;
        for (int i = 0; i < laneCount;) {
            ReadAhead& held = *laneHeld[i];
            if (lanes[i].next == &held.changes[held.count + 1] && !held.last) {
                const ReadAhead::Change last = held.changes[held.count];
                ReadAheadFrom(held, held.part, held.mask, last.position, end, ReadAhead::kMost);
                held.changes[0] = last;
                lanes[i].next = &held.changes[1];
                if (held.faulty) {
                    read |= 1u << held.part;
                    lanes[i] = lanes[--laneCount];
                    laneHeld[i] = laneHeld[laneCount];
                    continue;
                }
            }
            if (!held.last) horizon = std::min(horizon, held.LastHeld());
            ++i;
        }
        const int before = found;
        found = MergeLanes(lanes, laneCount, horizon, positions, samples, found, count);
        for (int k = before; k < found; ++k)  // the groups outside the merge
            for (unsigned bits = read; bits != 0; bits &= bits - 1) {
                const int part = std::countr_zero(bits);
                samples[k].Words[part] = m_parts[part]->GetSample(positions[k]);
            }
        if (found == before && horizon == end - 1) break;  // every lane has gone through its last change
    }
    return found;
}

LONGLONG CCompositeSource::GetEnd()
{
    // Every group has the same length; normally part 0 answers.
    return m_firstPresent < 0 ? 0 : m_parts[m_firstPresent]->GetEnd();
}

void CCompositeSource::ReadParts(LONGLONG position, ChannelMask& sample)
{
    sample = ChannelMask{};
    for (int i = 0; i < m_count; ++i)
        if (m_parts[i] != nullptr) sample.Words[i] = m_parts[i]->GetSample(position);
}

ChannelMask CCompositeSource::ReadParts(LONGLONG position)
{
    ChannelMask sample;
    ReadParts(position, sample);
    return sample;
}

ChannelMask CCompositeSource::GetSample(LONGLONG position)
{
    return IsInCapture(position, GetEnd()) ? ReadParts(position) : ChannelMask{};
}

// A step asks only the searched groups whose answer is not remembered (in a walk, the groups
// that moved), then takes the nearest of all the answers; groups outside the mask keep "none".
ChannelMask CCompositeSource::NextChange(LONGLONG* position, const ChannelMask& mask)
{
    const LONGLONG end = GetEnd();
    if (position == nullptr || !IsInCapture(*position, end)) return {};
    ForgetIfStale(end);
    UseMask(m_next, mask);
    const LONGLONG from = *position;
    if (std::has_single_bit(m_next.searched)) {
        // A bus inside one group: read ahead where the group can, else the group is asked at
        // every step anyway, so nothing is remembered.
        const int part = std::countr_zero(m_next.searched);
        if (m_batches[part] != nullptr) {
            ReadAhead* held = nullptr;
            const int k = HeldChangeAfter(part, mask.Words[part], from, end, &held);
            if (k < 0) return ReadParts(from);
            ChannelMask sample;
            SampleWith(part, held->Held(k).sample, *position = held->Held(k).position, sample);
            return sample;
        }
        LONGLONG answer = from;
        m_parts[part]->NextChange(&answer, mask.Words[part]);
        if (answer > from && answer < end) *position = answer;  // else no change, or a faulty answer
        return ReadParts(*position);
    }
    for (unsigned ask = m_next.Unknown(from); ask != 0; ask &= ask - 1) {
        const int part = std::countr_zero(ask);
        AskNext(part, from, mask.Words[part], end);
    }
    const LONGLONG nearest = m_next.NearestNext();
    if (nearest != m_next.none) *position = nearest;
    return ReadParts(*position);
}

ChannelMask CCompositeSource::PrevChange(LONGLONG* position, const ChannelMask& mask)
{
    const LONGLONG end = GetEnd();
    if (position == nullptr || !IsInCapture(*position, end)) return {};
    ForgetIfStale(end);
    UseMask(m_prev, mask);
    const LONGLONG from = *position;
    if (std::has_single_bit(m_prev.searched)) {
        const int part = std::countr_zero(m_prev.searched);
        LONGLONG answer = from;
        m_parts[part]->PrevChange(&answer, mask.Words[part]);
        // A change ending at sample 0 is no change back, as for several groups.
        if (answer > 0 && answer < from) *position = answer;
        return ReadParts(*position);
    }
    for (unsigned ask = m_prev.Unknown(from); ask != 0; ask &= ask - 1) {
        const int part = std::countr_zero(ask);
        AskPrev(part, from, mask.Words[part]);
    }
    const LONGLONG nearest = m_prev.NearestPrev();
    if (nearest != m_prev.none) *position = nearest;
    return ReadParts(*position);
}

int CCompositeSource::NextGroupChanges(LONGLONG* position, int group, DWORD mask, LONGLONG* positions, DWORD* words,
                                       int count)
{
    const LONGLONG end = GetEnd();
    if (position == nullptr || !IsInCapture(*position, end) || count <= 0) return 0;
    if (group < 0 || group >= m_count || m_batches[group] == nullptr || mask == 0)
        return ISampleSource::NextGroupChanges(position, group, mask, positions, words, count);
    bool faulty = false;  // what follows a faulty position is dropped: the walk ends there
    const int found = ReadBatch(group, mask, *position, end, positions, words, count, &faulty);
    if (found > 0) *position = positions[found - 1];
    return found;
}

int CCompositeSource::NextChanges(LONGLONG* position, const ChannelMask& mask, LONGLONG* positions,
                                  ChannelMask* samples, int count)
{
    const LONGLONG end = GetEnd();
    if (position == nullptr || !IsInCapture(*position, end)) return 0;
    ForgetIfStale(end);
    UseMask(m_next, mask);
    bool batched = m_next.searched != 0;
    for (unsigned bits = m_next.searched; bits != 0; bits &= bits - 1)
        batched = batched && m_batches[std::countr_zero(bits)] != nullptr;
    if (batched) return BatchChanges(m_next.searched, position, mask, positions, samples, count, end);
    if (!std::has_single_bit(m_next.searched))
        return ISampleSource::NextChanges(position, mask, positions, samples, count);
    const int part = std::countr_zero(m_next.searched);
    const DWORD word = mask.Words[part];
    CGetData& group = *m_parts[part];
    int found = 0;
    for (LONGLONG from = *position; found < count; ++found) {
        LONGLONG answer = from;
        group.NextChange(&answer, word);
        if (answer <= from || answer >= end) break;  // no change, or a faulty answer
        positions[found] = from = answer;
        // Word by word in place: a sample put together elsewhere and copied whole would be read
        // back before its words were written out, which stalls every step.
        ReadParts(answer, samples[found]);
    }
    if (found > 0) *position = positions[found - 1];
    return found;
}
