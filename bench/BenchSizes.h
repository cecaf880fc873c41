#pragma once
// How much a run of the benchmarks measures. A run measures at the sizes users meet; with
// VYN_BENCH_SMOKE=1 in the environment (the test command's bench.vyn_bench_runs, with
// --benchmark_min_time=0) each case runs once on data a small fraction of that size, so that a case
// that fails, aborts or leaves the program changed for the next is found in seconds.
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vynbench {

inline bool Smoke()
{
    static const bool smoke = [] {
        const char* value = std::getenv("VYN_BENCH_SMOKE");
        return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
    }();
    return smoke;
}

// The size a case measures at, or its size in a smoke run.
template <class T>
T Sized(T measured, T smoke)
{
    return Smoke() ? smoke : measured;
}

// The iterations of a case that fixes its count: one in a smoke run.
inline int64_t Iterations(int64_t measured) { return Smoke() ? 1 : measured; }

}  // namespace vynbench
