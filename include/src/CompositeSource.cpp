#include "CompositeSource.h"

#include <algorithm>
#include <bit>

#include "platform/core/Exceptions.h"

void CCompositeSource::SetParts(CGetData* const* parts, int count, IChangeBatch* const* batches)
{
    if (count < 0 || count > kMaxParts || (count > 0 && parts == nullptr))
        throw CInvalidArgException("CCompositeSource::SetParts: part count must lie in 0..8");
    for (int i = 0; i < kMaxParts; ++i) {
        m_parts[i] = i < count ? parts[i] : nullptr;
        m_batches[i] = i < count && batches != nullptr && m_parts[i] != nullptr ? batches[i] : nullptr;
    }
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

void CCompositeSource::ReadAheadFrom(ReadAhead& held, int part, DWORD mask, LONGLONG from, LONGLONG end, int size)
{
    LONGLONG at = from;
    const int found = m_batches[part]->NextChanges(&at, mask, held.positions, held.samples, size);
    // Held changes ascend inside the capture: a faulty answer and all after it are dropped, and
    // the group then counts as having no more, so a reader never goes backwards or past the end.
    int count = 0;
    for (LONGLONG before = from; count < found && held.positions[count] > before && held.positions[count] < end;)
        before = held.positions[count++];
    held.part = part;
    held.mask = mask;
    held.from = from;
    held.count = count;
    held.faulty = count < found;
    held.last = count < size || held.faulty;
    held.next = 0;
    held.size = size;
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
        const LONGLONG lastHeld = held.count > 0 ? held.positions[held.count - 1] : held.from;
        if (from < lastHeld) {
            // A walk asks from the change it was last given; a reader that moved on by itself is
            // looked up in what is held.
            const int next = held.next;
            const bool follows = next < held.count && from < held.positions[next] &&
                                 (next == 0 ? from >= held.from : from >= held.positions[next - 1]);
            const int k = follows
                              ? next
                              : static_cast<int>(std::upper_bound(held.positions, held.positions + held.count, from) -
                                                 held.positions);
            held.next = k + 1;
            return k;
        }
        if (held.last) return -1;
    }
    // A walk that used up what was held reads twice as many; one that jumped past it as many again.
    int size = ReadAhead::kFirst;
    if (walking)
        size = held.count > 0 && from == held.positions[held.count - 1] ? std::min(held.size * 2, ReadAhead::kMost)
                                                                        : held.size;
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
    const LONGLONG from = *position;
    int found = 0;
    if (std::has_single_bit(searched)) {  // a bus inside one group: its changes in order
        const int part = std::countr_zero(searched);
        ReadAhead& held = WalkHeld(part, mask.Words[part]);
        ReadAheadFrom(held, part, mask.Words[part], from, end, ReadAhead::kMost);
        for (;;) {
            const int take = std::min(held.count, count - found);
            for (int k = 0; k < take; ++k, ++found) {
                positions[found] = held.positions[k];
                SampleWith(part, held.samples[k], held.positions[k], samples[found]);
            }
            if (found == count || held.last) break;
            ReadAheadFrom(held, part, held.mask, positions[found - 1], end, std::min(count - found, ReadAhead::kMost));
        }
        held.part = -1;  // what it holds lies behind the caller's position now
    } else {
        found = MergedChanges(searched, from, mask, positions, samples, count, end);
    }
    if (found > 0) *position = positions[found - 1];
    return found;
}

int CCompositeSource::MergedChanges(unsigned searched, LONGLONG from, const ChannelMask& mask, LONGLONG* positions,
                                    ChannelMask* samples, int count, LONGLONG end)
{
    // Every change of each searched group, under any of its channels, is read ahead in a walk of
    // its own, so the merged sample is known everywhere without asking the groups for their
    // samples; a position counts where a change touches the mask, once when several groups
    // change there. A group whose batches go wrong drops out of the merge and is read instead.
    struct Lane {
        int part;
        ReadAhead* held;
        int next;
    };
    Lane lanes[kMaxParts];
    int laneCount = 0;
    unsigned read = 0;  // bit i: group i is read at each position found, not followed
    for (int i = 0; i < m_count; ++i)
        if (m_parts[i] != nullptr && !(searched >> i & 1u)) read |= 1u << i;
    for (unsigned bits = searched; bits != 0; bits &= bits - 1) {
        const int part = std::countr_zero(bits);
        ReadAhead& held = WalkHeld(part, ~DWORD{0});
        held.used = ++m_searches;  // the newest: the next lane cannot take its place
        ReadAheadFrom(held, part, ~DWORD{0}, from, end, ReadAhead::kMost);
        lanes[laneCount++] = {part, &held, 0};
        if (held.faulty) read |= 1u << part;
    }
    ChannelMask sample = ReadParts(from);
    int found = 0;
    while (found < count) {
        LONGLONG nearest = end;
        for (int i = 0; i < laneCount; ++i) {
            Lane& lane = lanes[i];
            ReadAhead& held = *lane.held;
            if (read >> lane.part & 1u) continue;
            if (lane.next == held.count && !held.last) {
                ReadAheadFrom(held, lane.part, held.mask, held.positions[held.count - 1], end, ReadAhead::kMost);
                lane.next = 0;
                if (held.faulty) read |= 1u << lane.part;
            }
            if (lane.next < held.count) nearest = std::min(nearest, held.positions[lane.next]);
        }
        if (nearest == end) break;
        DWORD touched = 0;  // whether a change here touches the mask
        for (int i = 0; i < laneCount; ++i) {
            Lane& lane = lanes[i];
            const ReadAhead& held = *lane.held;
            if (!(read >> lane.part & 1u) && lane.next < held.count && held.positions[lane.next] == nearest) {
                const DWORD now = held.samples[lane.next++];
                touched |= (now ^ sample.Words[lane.part]) & mask.Words[lane.part];
                sample.Words[lane.part] = now;
            }
        }
        if (touched == 0) continue;
        for (unsigned bits = read; bits != 0; bits &= bits - 1) {
            const int part = std::countr_zero(bits);
            sample.Words[part] = m_parts[part]->GetSample(nearest);
        }
        positions[found] = nearest;
        samples[found++] = sample;
    }
    for (int i = 0; i < laneCount; ++i)  // what they hold lies behind the caller's position now
        lanes[i].held->part = -1;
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
            SampleWith(part, held->samples[k], *position = held->positions[k], sample);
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
