/*
 * Loads or checks two buses together for a two-line plug-in and succeeds only if both do.
 */
#include "framework/BusPair.h"

BOOL CBusPair::Apply(int firstBus, int secondBus, int position, const CString& name, const DecodeContext& context)
{
    first.busIndex = firstBus;
    second.busIndex = secondBus;
    rowPosition = position;
    rowName = name;
    // Kept in variables so that a failing first bus does not stop the second from loading.
    const BOOL firstLoaded = first.LoadBus(context);
    const BOOL secondLoaded = second.LoadBus(context);
    return firstLoaded && secondLoaded;
}

BOOL CBusPair::Check(const DecodeContext& context)
{
    const BOOL firstFits = CheckBusWidth(first, 1, context);
    const BOOL secondFits = CheckBusWidth(second, 1, context);
    return firstFits && secondFits;
}
