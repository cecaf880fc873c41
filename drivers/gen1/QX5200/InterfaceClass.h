#pragma once
// The device-interface class under which the QX5200 family's analyzers appear: the driver hands
// it to the port library, the simulated models attach under it, and the device map names it.
// Its text form is vyn::GuidToString(kQX5200InterfaceClass).
#include "platform/core/Guid.h"

constexpr GUID kQX5200InterfaceClass = {0xCCC0AE75, 0xD46F, 0x4065, {0x9A, 0xFF, 0xA0, 0x3C, 0x01, 0x4C, 0x3D, 0x61}};
