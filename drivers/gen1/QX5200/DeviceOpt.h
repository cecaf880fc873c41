#pragma once
// The QX5200 family's command layer: the first-generation command layer with the family's hooks.
#include "Family.h"
#include "drivers/gen1/common/Gen1DeviceOpt.h"

using CDeviceOpt = gen1::CDeviceOptT<qx5200::Family>;
using gen1::CBulkPipe;
using gen1::CCmdPacket;
using gen1::ReadBackRecord;
