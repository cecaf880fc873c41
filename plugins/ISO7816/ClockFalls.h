#pragma once
// Counting a clock line's falling edges over a stretch from its kept changes (LineChanges.h).
#include "LineChanges.h"

// The falls after position `from` up to and including the first fall at or after `to`; all falls
// after `from` when none comes at or after `to`: as a walk with CBusReader::NextValue from `from`
// counts them. Changes before `to` are dropped as the count passes them, so a long stretch keeps
// a few batches; the next question is expected at or after `from`.
LONGLONG CountClockFalls(CLineChanges& clock, LONGLONG from, LONGLONG to);
