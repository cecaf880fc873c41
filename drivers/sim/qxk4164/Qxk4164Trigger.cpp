/*
 * Unpacks one trigger step register into the fields the trigger evaluator works with. A bit cursor
 * hands out the fields least significant bit first, and the decoder takes them in register order,
 * so each width taken fixes where the next field starts.
 */
#include "drivers/sim/qxk4164/Qxk4164Trigger.h"

namespace vynsim {

namespace {

class BitReader {
public:
    explicit BitReader(const uint8_t* in) : in_(in) {}
    uint32_t Take(int bits)
    {
        uint32_t value = 0;
        for (int i = 0; i < bits; ++i, ++pos_)
            value |= uint32_t((in_[pos_ / 8] >> (pos_ % 8)) & 1) << i;
        return value;
    }

private:
    const uint8_t* in_;
    std::size_t pos_ = 0;
};

}  // namespace

SimTriggerStep DecodeQxk4164TriggerStep(const uint8_t* record)
{
    BitReader bits(record);
    SimTriggerStep step;
    step.mask = bits.Take(32);
    bits.Take(32);  // channels 32-63: the simulated signals have none
    step.value = bits.Take(32);
    bits.Take(32);
    step.count = bits.Take(32);
    step.compare = int(bits.Take(3));
    step.needsChange = bits.Take(1) != 0;
    step.countCompare = int(bits.Take(3));
    step.countIsTimer = bits.Take(1) != 0;
    step.busAndCount = bits.Take(1) != 0;
    // The step number is taken in its own statement because C++ leaves the evaluation order of
    // call arguments open, and the action bits must come second.
    const int thenStep = int(bits.Take(4));
    step.then = DecodeProgramBranch(thenStep, uint8_t(bits.Take(6)));
    const int elseStep = int(bits.Take(4));
    step.otherwise = DecodeProgramBranch(elseStep, uint8_t(bits.Take(6)));
    return step;
}

}  // namespace vynsim
