#pragma once
// A level run of a serial line measured in bits at a whole number of samples a bit: its bits,
// rounded to the nearest, and the samples of one of them. A busy line's runs are short, so the
// runs up to a few thousand samples are answered from a table filled once, the rest divided.
#include <array>
#include <cstdint>

#include "platform/core/Types.h"
#include "shared/QuickDivide.h"

// A run's bits, counted from half a bit time on, and the samples of one of its bits (the whole
// run when it is one bit, 0 when none).
struct RunBits {
    LONGLONG bits = 0;
    LONGLONG bitLength = 0;
};

// The table has a fixed size, so that a decoder's loop tests a run against a constant and reads
// the table relative to the object holding it, with no register of its own.
class CRunBits {
public:
    // Bits of a run without a whole bit, or longer than the table holds: more than the table's
    // runs, and a shift of a 32-bit mask by it leaves none of its bits from bit 1 on.
    static constexpr uint32_t kNoBit = 31;

    void Reset(LONGLONG bitTime)  // 1 or more
    {
        m_bitTime = bitTime;
        m_short.fill({kNoBit, 0});
        for (size_t samples = 0; samples < m_short.size(); ++samples) {
            const RunBits run = Measure(static_cast<LONGLONG>(samples));  // divided: not in the table yet
            if (run.bits >= kNoBit) break;
            if (run.bits > 0) m_short[samples] = {static_cast<uint8_t>(run.bits), static_cast<uint16_t>(run.bitLength)};
        }
    }
    RunBits Measure(LONGLONG samples) const
    {
        if (const uint32_t bits = Bits(samples); bits != kNoBit)
            return {bits, m_short[static_cast<size_t>(samples)].bitLength};
        const LONGLONG bits = QuickDivide(samples + m_bitTime / 2, m_bitTime);
        return {bits, bits == 0 ? 0 : QuickDivide(samples, bits)};
    }
    // The run's bits from the table alone, for a loop that only counts them: kNoBit past it.
    uint32_t Bits(LONGLONG samples) const
    {
        if (static_cast<uint64_t>(samples) >= m_short.size()) [[unlikely]]
            return kNoBit;
        return m_short[static_cast<size_t>(samples)].bits;
    }

private:
    struct ShortRun {
        uint8_t bits;
        uint16_t bitLength;
    };
    LONGLONG m_bitTime = 1;
    std::array<ShortRun, 4097> m_short{};
};
