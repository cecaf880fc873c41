// The interfaces are implemented by other libraries; these checks keep their shared rules honest.
#include <gtest/gtest.h>

#include "ILogicDevice.h"
#include "ILogicPlug.h"
#include "IWavePane.h"
#include "IWaveRow.h"

namespace {

// A driver of the first generation: slots 0 to 16 only.
class SlotsOnlyDevice final : public ILogicDevice {
public:
    BOOL VLI_GetDevInf(DeviceInfo*) override { return TRUE; }
    BOOL VLI_GetDevStatus(DeviceStatus*) override { return TRUE; }
    BOOL VLI_GetBusList(DeviceBus*, int* count) override
    {
        *count = 0;
        return TRUE;
    }
    BOOL VLI_SetLanguage(int) override { return TRUE; }
    CWnd* VLI_GetSetupWnd(CWnd*, const DeviceBus*, int) override { return nullptr; }
    BOOL VLI_Reserved(DWORD, DWORD, DWORD) override { return 0; }
    BOOL VLI_SetTrigger(const TriggerStep*, int) override { return TRUE; }
    BOOL VLI_Serialize(int, void*) override { return TRUE; }
    BOOL VLI_Configure() override { return TRUE; }
    BOOL VLI_Start(const DeviceBus*, int) override { return TRUE; }
    BOOL VLI_ReadData() override { return TRUE; }
    BOOL VLI_Close() override { return TRUE; }
    BOOL VLI_GetTrigCaps(DWORD* caps) override
    {
        *caps = 0;
        return TRUE;
    }
    BOOL VLI_GetTrigPos(LONGLONG* position) override
    {
        *position = 0;
        return TRUE;
    }
    BOOL VLI_GetDataManager(int, CGetData**) override { return FALSE; }
    BOOL VLI_GetSampleRate(float* rate) override
    {
        *rate = 0;
        return TRUE;
    }
};

}  // namespace

TEST(ILogicDevice, ADriverWithoutTheTriggerTextSlotRefusesText)
{
    SlotsOnlyDevice device;
    ILogicDevice& contract = device;
    EXPECT_EQ(contract.VLI_SetTrigString("step0:if(true){goto trigger;}"), FALSE);
}

TEST(ILogicPlug, DialogResourceByLanguage)
{
    struct Case {
        int dialog;
        int language;
        int resource;
    };
    const Case cases[] = {
        {kPlugSetupDialog, 936, 4000},   {kPlugSetupDialog, 1, 4001},   {kPlugSetupDialog, 1033, 4001},
        {kPlugTriggerDialog, 936, 4002}, {kPlugTriggerDialog, 1, 4003},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlugDialogResource(c.dialog, c.language), c.resource);
    EXPECT_EQ(kPlugTriggerTableBytes, 29696);
}
