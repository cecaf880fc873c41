#pragma once
// The device-interface classes under which the first-generation analyzers appear; the drivers
// hand them to the port library's InitializeInterface, the simulated analyzers attach under them.
#include "platform/core/Guid.h"

namespace gen1 {

// QX5200 and QX4300 families: {CCC0AE75-D46F-4065-9AFF-A03C014C3D61}.
inline constexpr GUID kQX5200InterfaceClass = {
    0xCCC0AE75, 0xD46F, 0x4065, {0x9A, 0xFF, 0xA0, 0x3C, 0x01, 0x4C, 0x3D, 0x61}};
// QX4100 family: {77F49320-16EF-11D2-AD51-006097B514DD}.
inline constexpr GUID kQX4100InterfaceClass = {
    0x77F49320, 0x16EF, 0x11D2, {0xAD, 0x51, 0x00, 0x60, 0x97, 0xB5, 0x14, 0xDD}};

}  // namespace gen1
