// The QX5200 family's driver (built as QX5532, QX5632 and QX5332): the first-generation driver
// object with the family's hooks, and the library's one export.
#include <new>

#include "Family.h"
#include "drivers/gen1/common/Gen1Device.h"
#include "drivers/gen1/common/InterfaceClass.h"

namespace q = qx5200;

using CQX5200Device = gen1::CGen1DeviceT<q::Family>;

#ifndef QX5200_MODEL_NAME
#error "QX5200_MODEL_NAME names the build (QX5532, QX5632 or QX5332)"
#endif

VYN_EXPORT ILogicDevice* CreateDevice(int deviceIndex)
{
    const q::ModelConstants* model = q::FindModel(QX5200_MODEL_NAME);
    if (!model) return nullptr;
    const std::string folder = gen1::LibraryFolderOf(reinterpret_cast<const void*>(&CreateDevice));
    return new (std::nothrow) CQX5200Device(deviceIndex, *model, folder.c_str(), gen1::kQX5200InterfaceClass);
}
