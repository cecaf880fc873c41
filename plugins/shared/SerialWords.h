#pragma once
// Pieces shared by the decoders of clocked words (SPI, DigRF, SdSerial, HART).
#include "ILogicPlug.h"
#include "framework/ResultTimeline.h"
#include "platform/core/CString.h"

// A decoded word: the first goes in as it is, later ones through ResultTimeline::Append (gaps
// filled, overlaps clipped, items behind the last end dropped).
void EmitWord(ResultTimeline& timeline, int type, int value, LONGLONG start, LONGLONG end);

// One output row of a two-row decoder.
struct OutputRow {
    bool used = false;
    int position = 0;
    CString name;
};
// The rows in use, in order, into the host's list.
BOOL AddUsedRows(PlugRowList* rows, const OutputRow& first, const OutputRow& second);
