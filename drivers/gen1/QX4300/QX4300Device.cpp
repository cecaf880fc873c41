// The QX4300 family's driver (built as QX4632, QX4332 and QX4532): the first-generation driver
// object with the family's hooks, and the library's one export.
#include <new>

#include "Family.h"
#include "drivers/gen1/common/Gen1Device.h"
#include "drivers/gen1/common/InterfaceClass.h"

#ifndef QX4300_MODEL_NAME
#error "QX4300_MODEL_NAME names the build (QX4632, QX4332 or QX4532)"
#endif

VYN_EXPORT ILogicDevice* CreateDevice(int deviceIndex)
{
    const gen1::ModelFacts* model = qx4300::FindModel(QX4300_MODEL_NAME);
    if (!model) return nullptr;
    const std::string folder = gen1::LibraryFolderOf(reinterpret_cast<const void*>(&CreateDevice));
    return new (std::nothrow)
        gen1::CGen1DeviceT<qx4300::Family>(deviceIndex, *model, folder.c_str(), gen1::kQX5200InterfaceClass);
}
