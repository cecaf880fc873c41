#pragma once
// A sample source that passes every question to another, for tests that watch or change how a
// reader takes the changes (override the calls that matter).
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
