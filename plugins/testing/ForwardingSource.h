#pragma once
// A sample source that passes every question to another, for tests that watch or change how a
// reader takes the changes (override the calls that matter).
#include <algorithm>

#include "ISampleSource.h"

class CForwardingSource : public ISampleSource {
public:
    explicit CForwardingSource(ISampleSource& source) : m_source(source) {}
    virtual ~CForwardingSource() = default;
    ChannelMask GetSample(LONGLONG position) override { return m_source.GetSample(position); }
    ChannelMask NextChange(LONGLONG* position, const ChannelMask& mask) override
    {
        return m_source.NextChange(position, mask);
    }
    ChannelMask PrevChange(LONGLONG* position, const ChannelMask& mask) override
    {
        return m_source.PrevChange(position, mask);
    }
    LONGLONG GetEnd() override { return m_source.GetEnd(); }
    LONGLONG GetTriggerPos() override { return m_source.GetTriggerPos(); }
    int NextChanges(LONGLONG* position, const ChannelMask& mask, LONGLONG* positions, ChannelMask* samples,
                    int count) override
    {
        return m_source.NextChanges(position, mask, positions, samples, count);
    }
    int NextGroupChanges(LONGLONG* position, int group, DWORD mask, LONGLONG* positions, DWORD* words,
                         int count) override
    {
        return m_source.NextGroupChanges(position, group, mask, positions, words, count);
    }

private:
    ISampleSource& m_source;
};

// The changes of another source handed out a few at a time (1 to `most` a call in turn, never
// more than asked), as a capture read from its file a zone at a time does at a zone's end: a
// reader's pieces of the changes then end anywhere in a word or frame.
class CFewAtATimeSource final : public CForwardingSource {
public:
    explicit CFewAtATimeSource(ISampleSource& source, int most = 7) : CForwardingSource(source), m_largest(most) {}
    int NextChanges(LONGLONG* position, const ChannelMask& mask, LONGLONG* positions, ChannelMask* samples,
                    int count) override
    {
        return CForwardingSource::NextChanges(position, mask, positions, samples, Fewer(count));
    }
    int NextGroupChanges(LONGLONG* position, int group, DWORD mask, LONGLONG* positions, DWORD* words,
                         int count) override
    {
        return CForwardingSource::NextGroupChanges(position, group, mask, positions, words, Fewer(count));
    }

private:
    int Fewer(int count)
    {
        m_most = m_most % m_largest + 1;
        return std::min(count, m_most);
    }
    int m_largest;
    int m_most = 0;
};
