#pragma once
// CompactFlash True-IDE register accesses: the address bus A0, A1, A2, CS0#, CS1# on channels 0-4
// (a value of 0x10 + n selects command-block register n, 0x0E the control register), the data
// bus D0-D15 on channels 5-20, IORD# on 21 and IOWR# on 22 (both high when idle).
#include <vector>

#include "plugins/testing/EdgeCapture.h"

inline constexpr int kCfChannels = 23;
inline constexpr int kCfIordChannel = 21, kCfIowrChannel = 22;
inline constexpr unsigned kCfIdleAddress = 0x18;  // both chip selects high: no register selected

struct CfAccess {
    bool write = false;
    unsigned address = 0;  // 5 bits
    unsigned data = 0;     // 16 bits
};

struct CfTiming {
    LONGLONG setup = 4;  // address valid to strobe fall
    LONGLONG pulse = 8;  // strobe low
    LONGLONG hold = 3;   // strobe rise to address change
    LONGLONG gap = 6;    // idle address between accesses
    unsigned idleData = 0;
};

// Appends the accesses from start (the first after `gap` idle samples); returns the end.
LONGLONG AddCfAccesses(CSignalBuilder& signal, const CfTiming& timing, const std::vector<CfAccess>& accesses,
                       LONGLONG start);
