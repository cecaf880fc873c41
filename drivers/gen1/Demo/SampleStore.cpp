/*
 * Holds one group's samples and answers position queries on them for display and saving. Every
 * access to the entries goes through one accessor that creates them on first use, while the number
 * of valid samples comes separately from the settings copy. Storing samples therefore does not
 * change the count; the settings must be updated as well.
 */
#include "SampleStore.h"

#include <algorithm>
#include <cstring>

namespace demo {

CSimpleDataManager::CSimpleDataManager(int group) : settings_(CaptureSettings::Defaults()), group_(group) {}

std::vector<uint32_t>& CSimpleDataManager::Samples() const
{
    // The acquisition thread and the UI thread may be the first together.
    std::call_once(made_, [this] {
        values_.resize(kStoreSamples);
        // Each value fills 16 entries, so bit 0 of the pattern toggles every 16 samples.
        for (std::size_t i = 0; i < values_.size(); ++i)
            values_[i] = uint32_t(i >> 4);
    });
    return values_;
}

int64_t CSimpleDataManager::Count() const
{
    return std::min<int64_t>(settings_.S[CaptureSettings::kSampleCount], int64_t(kStoreSamples));
}

DWORD CSimpleDataManager::GetSample(LONGLONG pos)
{
    // Past the end reads the value at the end; the last entry stands in when the store is full.
    const int64_t n = Count();
    // With 100 samples, position 500 reads entry 100; with a full store it reads entry 524,287.
    const int64_t index = std::clamp<int64_t>(pos, 0, std::min<int64_t>(n, kStoreSamples - 1));
    return Samples()[static_cast<std::size_t>(index)];
}

DWORD CSimpleDataManager::NextChange(LONGLONG* pos, DWORD mask)
{
    const int64_t n = Count();
    const std::vector<uint32_t>& values = Samples();
    if (*pos >= n) {
        *pos = n;
        return 0;
    }
    const int64_t from = std::max<int64_t>(*pos, 0);
    const uint32_t v = values[from] & mask;
    // Stops at the first sample of the next run: masked values 0, 0, 1, 1 from position 0 move to
    // 2 and return 1. Without a change the position is left as it was.
    for (int64_t i = from + 1; i < n; ++i) {
        if ((values[i] & mask) != v) {
            *pos = i;
            return values[i] & mask;
        }
    }
    return v;
}

DWORD CSimpleDataManager::PrevChange(LONGLONG* pos, DWORD mask)
{
    const int64_t n = Count();
    const std::vector<uint32_t>& values = Samples();
    if (*pos >= n) {
        *pos = n;
        return 0;
    }
    // A negative position has nothing before it.
    if (*pos < 0) return n > 0 ? values[0] & mask : 0;
    const uint32_t v = values[*pos] & mask;
    // Going back stops at the last sample of the earlier run: 0, 0, 1, 1 from position 3 move to 1
    // and return 0.
    for (int64_t i = *pos - 1; i >= 0; --i) {
        if ((values[i] & mask) != v) {
            *pos = i;
            return values[i] & mask;
        }
    }
    return v;
}

LONGLONG CSimpleDataManager::GetEnd() { return Count(); }

BOOL CSimpleDataManager::Serialize(int mode, DWORD* buffer)
{
    // Creating the entries first fixes the copy size, so the buffer must hold all 524,288 words
    // whatever the sample count is. Other modes copy nothing.
    std::vector<uint32_t>& values = Samples();
    if (mode == 1)
        std::memcpy(values.data(), buffer, values.size() * sizeof(uint32_t));
    else if (mode == 2)
        std::memcpy(buffer, values.data(), values.size() * sizeof(uint32_t));
    return TRUE;
}

void CSimpleDataManager::Store(uint32_t first, const uint32_t* samples, uint32_t count)
{
    std::vector<uint32_t>& values = Samples();
    // Without this check the subtraction below would wrap. Writing 20 samples from 524,280 on
    // keeps the first 8.
    if (first >= values.size()) return;
    const std::size_t room = values.size() - first;
    std::copy_n(samples, std::min<std::size_t>(count, room), values.begin() + first);
}

}  // namespace demo
