#pragma once
// Decoders measure every level run they read in bits, with a division or two; a run is far
// shorter than 2^32 samples, and a division in 32 bits costs a fraction of one in 64 bits.
#include <cstdint>

#include "platform/core/Types.h"

// dividend / divisor, as the 64-bit division gives it (negative operands included).
inline LONGLONG QuickDivide(LONGLONG dividend, LONGLONG divisor)
{
    if (((dividend | divisor) >> 32) != 0) return dividend / divisor;
    return static_cast<uint32_t>(dividend) / static_cast<uint32_t>(divisor);
}
