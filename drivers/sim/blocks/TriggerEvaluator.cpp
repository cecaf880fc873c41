#include "TriggerEvaluator.h"

namespace vynsim {

bool CompareCode(int code, uint32_t x, uint32_t v)
{
    switch (code) {
    case 1: return true;
    case 2: return x == v;
    case 3: return x > v;
    case 4: return x < v;
    case 5: return x >= v;
    case 6: return x <= v;
    case 7: return x != v;
    default: return false;
    }
}

bool CTriggerEvaluator::Fires(const SimTriggerStep& s, uint32_t sample)
{
    const uint32_t x = sample & s.mask;
    bool bus = CompareCode(s.compare, x, s.value);
    if (s.secondIsPrevious) {
        const bool before = m_havePrevious && CompareCode(s.compare2, m_previous & s.mask, s.value2);
        bus = s.andCompares ? bus && before : bus || before;
    } else if (s.compare2) {
        const bool second = CompareCode(s.compare2, x, s.value2);
        bus = s.andCompares ? bus && second : bus || second;
    }
    if (s.needsChange) bus = bus && m_havePrevious && ((sample ^ m_previous) & s.mask);
    const bool holds = s.busAndCounter ? bus && s.counterHolds : bus || s.counterHolds;
    m_step = holds ? s.thenStep : s.elseStep;
    m_previous = sample;
    m_havePrevious = true;
    return holds ? s.thenCaptures : s.elseCaptures;
}

}  // namespace vynsim
