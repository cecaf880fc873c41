#include "CompositeSource.h"

#include "platform/core/Exceptions.h"

void CCompositeSource::SetParts(CGetData* const* parts, int count)
{
    if (count < 0 || count > kMaxParts || (count > 0 && parts == nullptr))
        throw CInvalidArgException("CCompositeSource::SetParts: part count must lie in 0..8");
    for (int i = 0; i < kMaxParts; ++i)
        m_parts[i] = i < count ? parts[i] : nullptr;
    m_count = count;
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
    const LONGLONG from = *position;
    LONGLONG nearest = from;
    for (int i = 0; i < m_count; ++i) {
        if (mask.Words[i] == 0 || m_parts[i] == nullptr) continue;
        LONGLONG found = from;
        m_parts[i]->NextChange(&found, mask.Words[i]);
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
    const LONGLONG from = *position;
    LONGLONG nearest = from;
    for (int i = 0; i < m_count; ++i) {
        if (mask.Words[i] == 0 || m_parts[i] == nullptr) continue;
        LONGLONG found = from;
        m_parts[i]->PrevChange(&found, mask.Words[i]);
        // Only a position strictly between 0 and the start counts: a preceding stretch that ends at
        // sample 0 is not reported as a change (readers rely on that), nor is a faulty answer.
        const bool earlier = found > 0 && found < from;
        if (earlier && (nearest == from || found > nearest)) nearest = found;
    }
    *position = nearest;
    return ReadParts(nearest);
}
