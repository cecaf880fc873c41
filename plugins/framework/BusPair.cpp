#include "framework/BusPair.h"

BOOL CBusPair::Apply(int firstBus, int secondBus, int position, const CString& name)
{
    first.busIndex = firstBus;
    second.busIndex = secondBus;
    rowPosition = position;
    rowName = name;
    const BOOL firstLoaded = first.LoadBus();
    const BOOL secondLoaded = second.LoadBus();
    return firstLoaded && secondLoaded;
}

BOOL CBusPair::Check()
{
    const BOOL firstFits = CheckBusWidth(first, 1);
    const BOOL secondFits = CheckBusWidth(second, 1);
    return firstFits && secondFits;
}
