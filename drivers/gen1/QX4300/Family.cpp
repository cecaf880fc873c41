#include "Family.h"

namespace qx4300 {

void ExchangeSettings(CArchive& ar, CaptureSettings& s, bool storing, bool older)
{
    auto field = [&](auto& v) {
        if (storing)
            ar << v;
        else
            ar >> v;
    };
    field(s.TriggerPercent);
    field(s.Rate);
    field(s.Depth);
    field(s.ClockMode);
    field(s.TimingState);
    field(s.Priority);
    field(s.DacA);
    field(s.DacB);
    field(s.ThresholdA);
    field(s.ThresholdB);
    field(s.Revision);
    if (!older) field(s.Filter);
    for (int i = 0; i < (older ? 5 : 6); ++i)
        field(s.Reserved[i]);
}

bool IsOlderTag(int tag)
{
    for (const ModelFacts& m : kModels)
        if (tag == m.blobTagOld) return true;
    return false;
}

}  // namespace qx4300
