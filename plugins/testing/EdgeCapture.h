#pragma once
// A capture kept by change, for the plug-in tests, the plug-in runner and the benchmarks: each
// channel's toggle positions, and each group's runs of equal samples. Walks remember where they
// are, so reading a capture front to back costs in edges, not in samples.
#include <cstdint>
#include <memory>
#include <vector>

#include "CGetData.h"
#include "ChangeBatch.h"
#include "CompositeSource.h"
#include "ILogicPlug.h"

// One group of 32 channels.
class CEdgeGroup final : public CGetData, public IChangeBatch {
public:
    // toggles[c]: ascending positions at which channel c changes; initial: the levels at 0.
    CEdgeGroup(std::vector<std::vector<LONGLONG>> toggles, DWORD initial, LONGLONG end);

    DWORD GetSample(LONGLONG position) override;
    DWORD NextChange(LONGLONG* position, DWORD mask) override;
    DWORD PrevChange(LONGLONG* position, DWORD mask) override;
    LONGLONG GetEnd() override { return m_end; }
    // Step after step: the plug-ins' tests walk through the same read-ahead as plugrun's captures.
    int NextChanges(LONGLONG* position, DWORD mask, LONGLONG* positions, DWORD* samples, int count) override;

private:
    size_t RunAt(LONGLONG position);
    // Index of the first toggle of channel c after position (remembered per channel).
    size_t ToggleAfter(int channel, LONGLONG position);
    // The sample at position under mask (what a search answers; its callers do not use it).
    DWORD MaskedLevelsAt(LONGLONG position, DWORD mask);

    std::vector<std::vector<LONGLONG>> m_toggles;
    std::vector<size_t> m_toggleCursor;
    DWORD m_initial;  // the levels before the first toggle
    // Where each run begins, then end markers after every position; the values of the runs.
    static constexpr LONGLONG kNoRunStart = INT64_MAX;
    static constexpr size_t kEndMarkers = 2;
    static constexpr size_t kScanRuns = 8;  // runs a search looks at before it turns to toggles
    std::vector<LONGLONG> m_runStarts;
    std::vector<DWORD> m_runValues;
    DWORD m_active = 0;  // the channels that change at all
    size_t m_runCursor = 0;
    LONGLONG m_end;
};

// A whole capture of up to 256 channels behind a composite source.
class CEdgeCapture {
public:
    CEdgeCapture(std::vector<std::unique_ptr<CEdgeGroup>> groups, LONGLONG end);
    ISampleSource& Source() { return m_source; }
    CCompositeSource& Composite() { return m_source; }
    LONGLONG End() const { return m_end; }

private:
    std::vector<std::unique_ptr<CEdgeGroup>> m_groups;
    CCompositeSource m_source;
    LONGLONG m_end;
};

// Collects levels channel by channel (positions ascending per channel), then builds the capture.
class CSignalBuilder {
public:
    explicit CSignalBuilder(int channels);
    int Channels() const { return m_channels; }
    // The channel's level from position on.
    void Set(int channel, LONGLONG position, bool level);
    bool LevelAt(int channel) const { return m_level[static_cast<size_t>(channel)]; }
    LONGLONG LastPosition() const { return m_last; }
    std::unique_ptr<CEdgeCapture> Build(LONGLONG end) const;

private:
    int m_channels;
    std::vector<std::vector<LONGLONG>> m_toggles;
    std::vector<bool> m_initial;
    std::vector<bool> m_level;
    LONGLONG m_last = 0;
};

// The buses a host shows for a capture without bus definitions: "ch0", "ch1", ... one a channel.
PlugBusArray OneBusPerChannel(int channels);

// Samples of `unitBytes` little-endian bytes each (channel k = bit k), as sigrok's binary input
// reads them. Empty on a size that is not a whole number of samples.
std::unique_ptr<CEdgeCapture> CaptureFromRawSamples(const unsigned char* data, size_t bytes, int channels);
