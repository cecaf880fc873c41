#pragma once
// One group's sample store of the QXK4164 driver (CSimpleDataManager): a fixed 524,288 entries,
// a copy of the settings (S8 = the group's sample count), its group index and channel mask.
// The entries (2 MB) are made on first use: every new document's device choice makes a device of
// this driver, and most never read a sample.
#include <cstdint>
#include <mutex>
#include <vector>

#include "CGetData.h"
#include "Settings.h"

namespace demo {

class CSimpleDataManager final : public CGetData {
public:
    explicit CSimpleDataManager(int group = 0);

    DWORD GetSample(LONGLONG position) override;
    DWORD NextChange(LONGLONG* position, DWORD mask) override;
    DWORD PrevChange(LONGLONG* position, DWORD mask) override;
    LONGLONG GetEnd() override;
    // Mode 1 loads the 524,288 values from buffer, mode 2 stores them into it.
    virtual BOOL Serialize(int mode, DWORD* buffer);

    CaptureSettings& Settings() { return settings_; }
    int Group() const { return group_; }
    uint32_t ChannelMask() const { return mask_; }
    void SetChannelMask(uint32_t m) { mask_ = m; }
    // Stores `count` samples from `first` on; whatever lies past the store is dropped.
    void Store(uint32_t first, const uint32_t* samples, uint32_t count);
    const std::vector<uint32_t>& Values() const { return Samples(); }

private:
    // The sample count, never past the store whatever S8 a document or capture left.
    int64_t Count() const;
    // The store's entries, made at the first call: a device that never captured shows a counting
    // pattern.
    std::vector<uint32_t>& Samples() const;

    mutable std::vector<uint32_t> values_;  // empty until Samples() first makes it
    mutable std::once_flag made_;
    CaptureSettings settings_;
    int group_;
    uint32_t mask_ = 0;
};

}  // namespace demo
