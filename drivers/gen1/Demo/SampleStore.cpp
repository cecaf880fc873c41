#include "SampleStore.h"

#include <algorithm>
#include <cstring>

namespace demo {

CSimpleDataManager::CSimpleDataManager(int group)
    : values_(kStoreSamples),
      settings_(CaptureSettings::Defaults()),
      group_(group)
{
    // A device that never captured shows a counting pattern.
    for (std::size_t i = 0; i < values_.size(); ++i)
        values_[i] = uint32_t(i >> 4);
}

int64_t CSimpleDataManager::Count() const
{
    return std::min<int64_t>(settings_.S[CaptureSettings::kSampleCount], int64_t(kStoreSamples));
}

DWORD CSimpleDataManager::GetSample(LONGLONG pos)
{
    // Past the end reads the value at the end; the last entry stands in when the store is full.
    const int64_t n = Count();
    const int64_t index = std::clamp<int64_t>(pos, 0, std::min<int64_t>(n, kStoreSamples - 1));
    return values_[index];
}

DWORD CSimpleDataManager::NextChange(LONGLONG* pos, DWORD mask)
{
    const int64_t n = Count();
    if (*pos >= n) {
        *pos = n;
        return 0;
    }
    const int64_t from = std::max<int64_t>(*pos, 0);
    const uint32_t v = values_[from] & mask;
    for (int64_t i = from + 1; i < n; ++i) {
        if ((values_[i] & mask) != v) {
            *pos = i;
            return values_[i] & mask;
        }
    }
    return v;
}

DWORD CSimpleDataManager::PrevChange(LONGLONG* pos, DWORD mask)
{
    const int64_t n = Count();
    if (*pos >= n) {
        *pos = n;
        return 0;
    }
    // A negative position has nothing before it.
    if (*pos < 0) return n > 0 ? values_[0] & mask : 0;
    const uint32_t v = values_[*pos] & mask;
    for (int64_t i = *pos - 1; i >= 0; --i) {
        if ((values_[i] & mask) != v) {
            *pos = i;
            return values_[i] & mask;
        }
    }
    return v;
}

LONGLONG CSimpleDataManager::GetEnd() { return Count(); }

BOOL CSimpleDataManager::Serialize(int mode, DWORD* buffer)
{
    if (mode == 1)
        std::memcpy(values_.data(), buffer, values_.size() * sizeof(uint32_t));
    else if (mode == 2)
        std::memcpy(buffer, values_.data(), values_.size() * sizeof(uint32_t));
    return TRUE;
}

void CSimpleDataManager::Store(uint32_t first, const uint32_t* samples, uint32_t count)
{
    if (first >= values_.size()) return;
    const std::size_t room = values_.size() - first;
    std::copy_n(samples, std::min<std::size_t>(count, room), values_.begin() + first);
}

}  // namespace demo
