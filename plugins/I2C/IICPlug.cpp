// The I2C plug-in ("I2C.plu") on the older framework's facade: its build, its resources,
// CreatePlug and the item listing for tools (whole, or a part of a row at a time).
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

VYN_EXPORT LONGLONG VynListPlugItems(ILogicPlug* plug, PlugItemSink sink, void* context)
{
    auto* i2c = dynamic_cast<CIICPlug*>(plug);
    if (i2c == nullptr || sink == nullptr) return 0;
    return i2c->GetAnalyzer().ListItems(sink, context);
}

VYN_EXPORT LONGLONG VynCountPlugRowItems(ILogicPlug* plug, int row)
{
    auto* i2c = dynamic_cast<CIICPlug*>(plug);
    return i2c != nullptr ? i2c->GetAnalyzer().RowItemCount(row) : -1;
}

VYN_EXPORT LONGLONG VynListPlugRowItems(ILogicPlug* plug, int row, LONGLONG first, LONGLONG last, PlugItemSink sink,
                                        void* context)
{
    auto* i2c = dynamic_cast<CIICPlug*>(plug);
    if (i2c == nullptr || sink == nullptr) return 0;
    return i2c->GetAnalyzer().ListRowPart(row, first, last, sink, context);
}
