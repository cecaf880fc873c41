#include "BusDef.h"

#include "platform/core/CArchive.h"

void BusDef::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << Name;
    } else {
        ar >> Name;
        Flag = 1;
    }
    Mask.SerializeChannelMask(ar);
}
