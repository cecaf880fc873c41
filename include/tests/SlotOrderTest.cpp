// The interfaces cross library boundaries by their virtual tables, so each operation must keep its
// slot. Under the Itanium C++ ABI a pointer to a virtual member function holds 1 + the byte offset
// of its slot in the table; a virtual destructor takes two slots there.
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <vector>

#include "CGetData.h"
#include "ILogicDevice.h"
#include "ILogicPlug.h"
#include "ISampleSource.h"
#include "IWavePane.h"
#include "IWaveRow.h"

#if defined(__GXX_ABI_VERSION)

namespace {

template <typename Method>
std::ptrdiff_t SlotOf(Method method)
{
    struct Raw {
        std::ptrdiff_t pointer;
        std::ptrdiff_t adjustment;
    };
    static_assert(sizeof(Method) == sizeof(Raw));
    return (std::bit_cast<Raw>(method).pointer - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// Slots 0 .. n-1 in the order given.
void ExpectConsecutiveSlots(const std::vector<std::ptrdiff_t>& slots)
{
    for (std::size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(slots[i], static_cast<std::ptrdiff_t>(i)) << i;
}

constexpr std::ptrdiff_t kDestructorSlots = 2;

}  // namespace

TEST(SlotOrder, ILogicDevice)
{
    using D = ILogicDevice;
    ExpectConsecutiveSlots({SlotOf(&D::VLI_GetDevInf), SlotOf(&D::VLI_GetDevStatus), SlotOf(&D::VLI_GetBusList),
                            SlotOf(&D::VLI_SetLanguage), SlotOf(&D::VLI_GetSetupWnd), SlotOf(&D::VLI_Reserved),
                            SlotOf(&D::VLI_SetTrigger), SlotOf(&D::VLI_Serialize), SlotOf(&D::VLI_Configure),
                            SlotOf(&D::VLI_Start), SlotOf(&D::VLI_ReadData), SlotOf(&D::VLI_Close),
                            SlotOf(&D::VLI_GetTrigCaps), SlotOf(&D::VLI_GetTrigPos), SlotOf(&D::VLI_GetDataManager),
                            SlotOf(&D::VLI_GetSampleRate)});
    // The destructor is slot 16; the trigger-text slot follows it.
    EXPECT_EQ(SlotOf(&D::VLI_SetTrigString), 16 + kDestructorSlots);
}

TEST(SlotOrder, CGetDataAndISampleSource)
{
    ExpectConsecutiveSlots({SlotOf(&CGetData::GetSample), SlotOf(&CGetData::NextChange), SlotOf(&CGetData::PrevChange),
                            SlotOf(&CGetData::GetEnd)});
    ExpectConsecutiveSlots({SlotOf(&ISampleSource::GetSample), SlotOf(&ISampleSource::NextChange),
                            SlotOf(&ISampleSource::PrevChange), SlotOf(&ISampleSource::GetEnd),
                            SlotOf(&ISampleSource::GetTriggerPos), SlotOf(&ISampleSource::NextChanges)});
}

TEST(SlotOrder, ILogicPlug)
{
    using P = ILogicPlug;
    ExpectConsecutiveSlots({SlotOf(&P::ShowSetup), SlotOf(&P::Analyze), SlotOf(&P::GetItemText), SlotOf(&P::Draw),
                            SlotOf(&P::Serialize), SlotOf(&P::ShowTrigger), SlotOf(&P::GetTrigger),
                            SlotOf(&P::SetLanguage), SlotOf(&P::GetName), SlotOf(&P::GetDescription),
                            SlotOf(&P::GetVersion), SlotOf(&P::GetId)});
}

TEST(SlotOrder, IWavePaneAndIWaveRow)
{
    using W = IWavePane;
    ExpectConsecutiveSlots({SlotOf(&W::GetMaxZoom),
                            SlotOf(&W::GetFitZoom),
                            SlotOf(&W::GetZoom),
                            SlotOf(&W::SetZoom),
                            SlotOf(&W::GetScale),
                            SlotOf(&W::GetSampleRate),
                            SlotOf(&W::SetSampleRate),
                            SlotOf(&W::SamplesToPixels),
                            SlotOf(&W::PixelsToSamples),
                            SlotOf(&W::GetBackColor),
                            SlotOf(&W::SetGridFlags),
                            SlotOf(&W::GetGridFlags),
                            SlotOf(&W::SetSampleSource),
                            SlotOf(&W::SetBusArray),
                            SlotOf(&W::RebuildRows),
                            SlotOf(&W::InsertRow),
                            SlotOf(&W::RemoveRow),
                            SlotOf(&W::RemovePlugRows),
                            SlotOf(&W::SetChannelActivity),
                            SlotOf(&W::GetMarks),
                            SlotOf(&W::GotoNamedMark),
                            SlotOf(&W::GotoMark),
                            SlotOf(&W::ShowAddMarkDlg),
                            SlotOf(&W::GotoTrigger),
                            SlotOf(&W::GotoStart),
                            SlotOf(&W::GotoEnd),
                            SlotOf(&W::PageForward),
                            SlotOf(&W::PageBack),
                            SlotOf(&W::GetWnd),
                            SlotOf(&W::SerializeView),
                            SlotOf(&W::SetViewLanguage)});
    using R = IWaveRow;
    ExpectConsecutiveSlots({SlotOf(&R::GetHeight), SlotOf(&R::SetHeight), SlotOf(&R::GetName), SlotOf(&R::SetName),
                            SlotOf(&R::GetTag), SlotOf(&R::SetTag), SlotOf(&R::IsSelected), SlotOf(&R::SetSelected),
                            SlotOf(&R::GetKind), SlotOf(&R::Draw)});
}

#endif
