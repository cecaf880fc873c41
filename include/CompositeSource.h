#pragma once
// CCompositeSource: the document's sample source, joining the driver's groups of 32 channels
// (one CGetData each) into whole 256-bit samples. Every read goes through to the driver; the source
// keeps no cache and copies no samples. The parts belong to the driver and are never freed here.
#include <atomic>

#include "CGetData.h"
#include "ChannelMask.h"
#include "ISampleSource.h"

class CCompositeSource final : public ISampleSource {
public:
    static constexpr int kMaxParts = ChannelMask::kWords;

    CCompositeSource() = default;
    ~CCompositeSource() = default;
    CCompositeSource(const CCompositeSource&) = delete;
    CCompositeSource& operator=(const CCompositeSource&) = delete;

    // parts[i] reads channels 32i to 32i+31; count must lie in 0..kMaxParts (else
    // CInvalidArgException); parts beyond count are cleared. A null part reads as a group whose
    // channels stay low, so a driver that hands out fewer groups than it has channels is harmless.
    void SetParts(CGetData* const* parts, int count);
    int GetPartCount() const { return m_count; }
    CGetData* GetPart(int index) const;
    // Written by the acquisition thread after a capture while readers may ask for it.
    void SetTriggerPos(LONGLONG position) { m_triggerPos.store(position); }

    // Word i = part i's sample for i below the part count; other words 0. Positions outside
    // 0..GetEnd()-1 give an all-zero sample without asking the driver.
    ChannelMask GetSample(LONGLONG position) override;
    // One driver search per part whose word of mask is nonzero; the nearest later position found
    // wins (the lower part on a tie). Returns the whole sample at the resulting position.
    ChannelMask NextChange(LONGLONG* position, const ChannelMask& mask) override;
    // The same backwards, keeping the nearest earlier position; a change found at position 0 does
    // not count, so a search ending there leaves the position unchanged.
    ChannelMask PrevChange(LONGLONG* position, const ChannelMask& mask) override;
    // The capture's length: the first part's (all parts have the same); 0 without parts.
    LONGLONG GetEnd() override;
    LONGLONG GetTriggerPos() override { return m_triggerPos.load(); }

private:
    // The whole sample at a position already known to lie inside the capture.
    ChannelMask ReadParts(LONGLONG position);
    bool IsInCapture(LONGLONG position, LONGLONG end) const { return position >= 0 && position < end; }

    CGetData* m_parts[kMaxParts] = {};
    int m_count = 0;
    std::atomic<LONGLONG> m_triggerPos{0};
};
