#pragma once
// Internal to the platform library: the monotonic clock, the one reading behind tick counts,
// wait deadlines and the absolute time-outs that pthread and futex calls take.
#include <cstdint>
#include <ctime>

namespace vyn::monotonic {

inline constexpr std::uint64_t kNsPerMs = 1000000;
inline constexpr std::uint64_t kNsPerSecond = 1000000000;

inline std::uint64_t NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * kNsPerSecond + static_cast<std::uint64_t>(now.tv_nsec);
}

inline timespec ToTimespec(std::uint64_t ns)
{
    return timespec{static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
}

// The monotonic time `milliseconds` from now, as an absolute time-out on CLOCK_MONOTONIC.
inline timespec AfterMs(std::uint64_t milliseconds) { return ToTimespec(NowNs() + milliseconds * kNsPerMs); }

}  // namespace vyn::monotonic
