#pragma once
// Pieces shared by the decoders of clocked words.
#include "ILogicPlug.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"
#include "platform/core/CString.h"

// EmitWord's for the first word: no idle item before it.
void EmitFirstWord(ResultTimeline& timeline, int type, int value, LONGLONG start, LONGLONG end);

// A decoded word: the first goes in as it is, later ones as ResultTimeline::Append puts them (gaps
// filled, overlaps clipped, items behind the last end dropped). Inline, and through AppendGroup,
// whose common case tests the timeline's room once for the word and the idle item before it:
// decoders emit a word every few edges, and a call with Append's two puts took a fifth of their time.
inline void EmitWord(ResultTimeline& timeline, int type, int value, LONGLONG start, LONGLONG end)
{
    if (timeline.IsEmpty()) [[unlikely]]
        EmitFirstWord(timeline, type, value, start, end);
    else
        timeline.AppendGroup(ResultItem{type, value, start, end});
}
// The rows a decoder reports come from the kit's output rows (framework/KitRows.h).

// The readers of a two-line serial bus (receive, transmit) onto the capture: each line in use must
// be a bus of exactly one channel; the first that is not stops the check (the second is then not
// loaded). A line not in use is neither loaded nor checked.
BOOL LoadTwoLines(CBusReader& rxd, bool rxdUsed, CBusReader& txd, bool txdUsed, const DecodeContext& context);

// Why a bit rate gives no bit time (0 or below), in the language given; empty when it does.
CString BaudRateProblem(int baudRate, int language);
