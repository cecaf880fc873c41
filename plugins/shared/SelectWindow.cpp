/*
 * Chains two seeks, the second starting where the first stopped, so a window still open at the
 * capture's end counts as none.
 */
#include "SelectWindow.h"

bool NextSelectWindow(const CBusReader& select, LONGLONG* position, LONGLONG captureEnd, LONGLONG* windowEnd)
{
    *windowEnd = *position;
    if (select.SeekLow(position)) {
        *windowEnd = *position;
        if (select.SeekHigh(windowEnd)) return true;
    }
    *position = captureEnd;
    return false;
}
