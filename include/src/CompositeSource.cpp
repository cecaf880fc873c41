#include "CompositeSource.h"

#include "platform/core/Exceptions.h"

void CCompositeSource::SetParts(CGetData* const* parts, int count)
{
    if (count < 0 || count > kMaxParts || (count > 0 && parts == nullptr))
        throw CInvalidArgException("CCompositeSource::SetParts: part count must lie in 0..8");
    for (int i = 0; i < kMaxParts; ++i)
        m_parts[i] = i < count ? parts[i] : nullptr;
    m_count = count;
    Forget();
}

void CCompositeSource::Forget()
{
    for (int i = 0; i < kMaxParts; ++i)
        m_next[i].valid = m_prev[i].valid = false;
}

void CCompositeSource::ForgetIfStale(LONGLONG end)
{
    const unsigned generation = m_generation.load();
    if (end == m_rememberedEnd && generation == m_rememberedGeneration) return;
    Forget();
    m_rememberedEnd = end;
    m_rememberedGeneration = generation;
}

bool CCompositeSource::NextOfPart(int part, LONGLONG from, DWORD mask, LONGLONG* found)
{
    Remembered& r = m_next[part];
    if (!(r.valid && r.mask == mask && from >= r.low && from <= r.high)) {
        LONGLONG answer = from;
        m_parts[part]->NextChange(&answer, mask);
        r = {true, mask, from, from, answer != from, answer};
        // Every position before the change shows the same channels as `from`, so the group
        // gives the same answer from any of them; without a change, from any later position.
        if (r.moved && answer > from)
            r.high = answer - 1;
        else if (!r.moved)
            r.high = m_rememberedEnd;
        else
            r.valid = false;  // a group that answers backwards is asked afresh every time
    }
    *found = r.found;
    return r.moved;
}

bool CCompositeSource::PrevOfPart(int part, LONGLONG from, DWORD mask, LONGLONG* found)
{
    Remembered& r = m_prev[part];
    if (!(r.valid && r.mask == mask && from >= r.low && from <= r.high)) {
        LONGLONG answer = from;
        m_parts[part]->PrevChange(&answer, mask);
        r = {true, mask, from, from, answer != from, answer};
        // The stretch after the preceding change shows the same channels as `from` back to it.
        if (r.moved && answer < from)
            r.low = answer + 1;
        else if (!r.moved)
            r.low = 0;
        else
            r.valid = false;
    }
    *found = r.found;
    return r.moved;
}

CGetData* CCompositeSource::GetPart(int index) const
{
    return index >= 0 && index < m_count ? m_parts[index] : nullptr;
}

LONGLONG CCompositeSource::GetEnd()
{
    // Every group has the same length; normally part 0 answers.
    for (int i = 0; i < m_count; ++i)
        if (m_parts[i] != nullptr) return m_parts[i]->GetEnd();
    return 0;
}

ChannelMask CCompositeSource::ReadParts(LONGLONG position)
{
    ChannelMask sample;
    for (int i = 0; i < m_count; ++i)
        if (m_parts[i] != nullptr) sample.Words[i] = m_parts[i]->GetSample(position);
    return sample;
}

ChannelMask CCompositeSource::GetSample(LONGLONG position)
{
    return IsInCapture(position, GetEnd()) ? ReadParts(position) : ChannelMask{};
}

ChannelMask CCompositeSource::NextChange(LONGLONG* position, const ChannelMask& mask)
{
    const LONGLONG end = GetEnd();
    if (position == nullptr || !IsInCapture(*position, end)) return {};
    ForgetIfStale(end);
    const LONGLONG from = *position;
    LONGLONG nearest = from;
    for (int i = 0; i < m_count; ++i) {
        if (mask.Words[i] == 0 || m_parts[i] == nullptr) continue;
        LONGLONG found = from;
        if (!NextOfPart(i, from, mask.Words[i], &found)) continue;
        // A driver's answer is used only when it really lies later and inside the capture, so a
        // faulty group can never send a reader backwards or past the end.
        const bool later = found > from && found < end;
        if (later && (nearest == from || found < nearest)) nearest = found;
    }
    *position = nearest;
    return ReadParts(nearest);
}

ChannelMask CCompositeSource::PrevChange(LONGLONG* position, const ChannelMask& mask)
{
    const LONGLONG end = GetEnd();
    if (position == nullptr || !IsInCapture(*position, end)) return {};
    ForgetIfStale(end);
    const LONGLONG from = *position;
    LONGLONG nearest = from;
    for (int i = 0; i < m_count; ++i) {
        if (mask.Words[i] == 0 || m_parts[i] == nullptr) continue;
        LONGLONG found = from;
        if (!PrevOfPart(i, from, mask.Words[i], &found)) continue;
        // Only a position strictly between 0 and the start counts: a preceding stretch that ends at
        // sample 0 is not reported as a change (readers rely on that), nor is a faulty answer.
        const bool earlier = found > 0 && found < from;
        if (earlier && (nearest == from || found > nearest)) nearest = found;
    }
    *position = nearest;
    return ReadParts(nearest);
}
