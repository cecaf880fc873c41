#pragma once
// IChangeBatch: a group's changes handed out many at a time, offered by the sample stores of the
// program's own (beside their CGetData, whose slots stay as the drivers know them). A long walk
// then costs a copy per change instead of a call and a search per change: the composite source
// reads a one-group walk ahead through it.
#include "platform/core/Types.h"

class IChangeBatch {
public:
    // From *position, up to `count` later changes under mask, as NextChange after NextChange finds
    // them: their positions and the group's whole sample at each. *position moves to the last.
    // Returns how many were found; fewer than `count` means there is no change after them.
    virtual int NextChanges(LONGLONG* position, DWORD mask, LONGLONG* positions, DWORD* samples, int count) = 0;
    // True when the store's batches cannot go wrong: their positions ascend from beyond *position
    // and stay below the group's end, by the way the store is built. A reader then checks a batch's
    // ends alone instead of every position; a store that keeps what a device sent answers false.
    virtual bool HandsSoundBatches() const { return false; }

protected:
    // Implemented by the stores themselves, never deleted through this interface.
    ~IChangeBatch() = default;
};
