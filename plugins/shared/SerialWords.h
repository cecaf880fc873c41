#pragma once
// Pieces shared by the decoders of clocked words.
#include "ILogicPlug.h"
#include "framework/ResultTimeline.h"
#include "platform/core/CString.h"

// A decoded word: the first goes in as it is, later ones through ResultTimeline::Append (gaps
// filled, overlaps clipped, items behind the last end dropped).
void EmitWord(ResultTimeline& timeline, int type, int value, LONGLONG start, LONGLONG end);
// The rows a decoder reports come from the kit's output rows (framework/KitRows.h).
