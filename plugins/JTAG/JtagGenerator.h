#pragma once
// JTAG signals on TCK 0, TMS 1, TDI 2, TDO 3: TCK cycles with the levels that the rising edge
// samples, and the cycles of whole IR and DR scans from Run-Test/Idle.
#include <vector>

#include "plugins/testing/EdgeCapture.h"

struct JtagCycle {
    bool tms = false;
    bool tdi = false;
    bool tdo = false;
};

// Each cycle: TCK falls and the lines change, `half` samples later TCK rises. Returns the end.
LONGLONG AddJtagCycles(CSignalBuilder& signal, const std::vector<JtagCycle>& cycles, LONGLONG half, LONGLONG start);
// Five and one more cycles with TMS high (Test-Logic-Reset), then one low (Run-Test/Idle).
std::vector<JtagCycle> JtagResetCycles();
// From Run-Test/Idle through Select, Capture, Shift (one cycle a bit, the first bit first, the
// last with TMS high), Exit1 and Update back to Run-Test/Idle.
std::vector<JtagCycle> JtagScanCycles(bool instruction, const std::vector<bool>& tdi, const std::vector<bool>& tdo);
