// The I2C plug-in ("I2C.plu") on the older framework's facade: its build, its resources and
// CreatePlug.
#include "IICDialogs.h"
#include "platform/core/Export.h"
#include "platform/ui/Resources.h"

namespace {

constexpr FacadeBuild kI2cFacadeBuild{
    i2c_ids::kSetupChinese, i2c_ids::kSetupEnglish, i2c_ids::kTriggerChinese, i2c_ids::kTriggerEnglish, "3.15", "IIC"};

const bool g_resources = [] {
    CIICSetupDialog::RegisterTemplates(AfxGetInstanceHandle());
    CTrigerDlg::RegisterTemplates(AfxGetInstanceHandle());
    return true;
}();

}  // namespace

VYN_EXPORT ILogicPlug* CreatePlug()
{
    (void)g_resources;
    CResourceScope scope(AfxGetInstanceHandle());
    return new CIICPlug(kI2cFacadeBuild);
}
