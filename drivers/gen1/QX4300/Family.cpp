/*
 * Moves a settings record between memory and the archive, with the blob tag deciding between two
 * layouts.
 */
#include "Family.h"

#include "drivers/gen1/common/SettingsBlob.h"

namespace qx4300 {

void ExchangeSettings(CArchive& ar, CaptureSettings& s, bool storing, bool older)
{
    // Both DAC values precede both thresholds here, unlike in the struct, so this order must not
    // follow the member order.
    gen1::ExchangeFields(ar, storing, s.TriggerPercent, s.Rate, s.Depth, s.ClockMode, s.TimingState, s.Priority, s.DacA,
                         s.DacB, s.ThresholdA, s.ThresholdB, s.Revision);
    if (!older) gen1::ExchangeFields(ar, storing, s.Filter);
    for (int i = 0; i < (older ? 5 : 6); ++i)
        gen1::ExchangeFields(ar, storing, s.Reserved[i]);
}

bool IsOlderTag(int tag)
{
    for (const ModelFacts& m : kModels)
        if (tag == m.blobTagOld) return true;
    return false;
}

}  // namespace qx4300
