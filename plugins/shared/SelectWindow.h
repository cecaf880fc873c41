#pragma once
// The chip-select windows of a bus whose frames lie where the select line is low.
#include "framework/BusReader.h"

// The next window from position: the position moves to where the select line is low (its falling
// edge, or stays where it is low already) and *windowEnd is its rising edge. False, with the
// position at captureEnd, when no window closes before the capture ends.
bool NextSelectWindow(const CBusReader& select, LONGLONG* position, LONGLONG captureEnd, LONGLONG* windowEnd);
