#pragma once
// The search of the captured data for bus values, ranges, levels and transitions. It steps from
// change to change of the searched bus only, forward or backward, and tests each new bus value.
#include <vector>

#include "ChannelMask.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"

class ISampleSource;

enum FindKind : int {
    kFindInRange = 0,
    kFindOutOfRange = 1,
    kFindEqual = 2,
    kFindGreater = 3,
    kFindLess = 4,
    kFindNotEqual = 5,
    kFindTransition = 6,  // from value 0 to value 1
};

struct FindRequest {
    ChannelMask Mask;                 // the channels of the searched bus
    std::vector<ChannelMask> Values;  // patterns on the Mask channels: the lower or only value, the upper or second
    LONGLONG Position = -1;           // where the next search starts; -1 not started yet
    int Kind = kFindEqual;
    BOOL Forward = TRUE;
    BOOL Defined = FALSE;
    CString MarkName;  // the mark placed at a match
};

// The first matching position after (or before) request.Position, or -1. A Position before the
// first sample (forward) or at or past the end (backward) searches from the data's edge, the edge
// sample included. The request is not
// changed; the caller keeps the match as the next start.
LONGLONG FindData(ISampleSource& source, const FindRequest& request);
