#pragma once
// Fault injection for simulated analyzers. A test arms one fault; the model asks Take(kind) at
// each transfer where that kind of fault could strike, and the fault strikes once, after `skip`
// such transfers have passed.
//
//   CFaultInjector faults;                       // a member of the model
//   faults.Arm(SimFault::Timeout, 3);            // from the test (through the model)
//   if (faults.Take(SimFault::Timeout)) return UsbError::Timeout;   // in Transfer
#include <string>

namespace vynsim {

enum class SimFault {
    None,
    Timeout,          // the next transfer on any pipe does not complete
    ShortTransfer,    // the next transfer from the device ends early, and nothing follows
    WrongReply,       // the next command reply echoes another opcode and a foreign identity
    UnplugInCapture,  // the analyzer is unplugged at the next status read while a capture runs
    LateReply,        // the next command reply comes after the host's time-out (on a later read)
};

class CFaultInjector {
public:
    void Arm(SimFault fault, int skip = 0)
    {
        m_fault = fault;
        m_skip = skip;
    }
    bool Take(SimFault kind)
    {
        if (m_fault != kind) return false;
        if (m_skip > 0) {
            --m_skip;
            return false;
        }
        m_fault = SimFault::None;
        return true;
    }

private:
    SimFault m_fault = SimFault::None;
    int m_skip = 0;
};

}  // namespace vynsim
