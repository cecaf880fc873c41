#include "CompositeSource.h"

#include <algorithm>
#include <bit>

#include "platform/core/Exceptions.h"

void CCompositeSource::SetParts(CGetData* const* parts, int count)
{
    if (count < 0 || count > kMaxParts || (count > 0 && parts == nullptr))
        throw CInvalidArgException("CCompositeSource::SetParts: part count must lie in 0..8");
    for (int i = 0; i < kMaxParts; ++i)
        m_parts[i] = i < count ? parts[i] : nullptr;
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
        // A bus inside one group: the group is asked at every step anyway, so nothing is remembered.
        const int part = std::countr_zero(m_next.searched);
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
    if (!std::has_single_bit(m_next.searched))
        return ISampleSource::NextChanges(position, mask, positions, samples, count);
    const int part = std::countr_zero(m_next.searched);
    CGetData& group = *m_parts[part];
    const DWORD word = mask.Words[part];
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
