#pragma once
// PS/2 frames on CLK 0 and DATA 1, both idle high: device-to-host frames clocked by the device
// and read at the falling edges, host-to-device frames after the host's request to send, read at
// the rising edges and acknowledged by the device.
#include "plugins/testing/EdgeCapture.h"

struct Ps2Timing {
    LONGLONG half = 40;      // samples a clock half period
    LONGLONG inhibit = 120;  // samples the host holds CLK low before a host-to-device frame
    LONGLONG idle = 80;      // samples idle before each frame
};

// One frame of `byte` with its odd parity bit (the even one when `parityOk` is false); returns
// where the bus is idle again.
LONGLONG AddPs2ToHost(CSignalBuilder& signal, const Ps2Timing& timing, unsigned char byte, bool parityOk,
                      LONGLONG start);
LONGLONG AddPs2ToDevice(CSignalBuilder& signal, const Ps2Timing& timing, unsigned char byte, bool parityOk,
                        LONGLONG start);
