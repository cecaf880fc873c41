#pragma once
// CGetData: a driver's view of the samples of one group of 32 channels (group g = channels 32g to
// 32g+31; bit k of a group sample = channel 32g+k). The driver owns these objects: they live inside
// its device object until that is destroyed, and the program never deletes them. Positions are
// 0 to GetEnd() - 1; callers ask only for positions in that range.
//
// The change searches are how every reader moves through a capture: drivers keep their samples
// run-length or by change, so a search costs in edges, not in samples.
#include "platform/core/Types.h"

class CGetData {
public:
    // The 32 channel bits of the group at position.
    virtual DWORD GetSample(LONGLONG position) = 0;
    // From *position, the first later position whose sample differs from the sample at *position
    // in at least one bit of mask. Found: *position moves there and the sample there is returned
    // (masked or whole, as the driver chooses; callers do not use it). Not found: *position is left
    // unchanged, which callers take as the end of the search.
    virtual DWORD NextChange(LONGLONG* position, DWORD mask) = 0;
    // Backwards: the nearest earlier position whose sample differs under mask from the sample at
    // *position, i.e. the last sample of the preceding differing stretch. Not found: unchanged.
    virtual DWORD PrevChange(LONGLONG* position, DWORD mask) = 0;
    // The number of captured samples (0 before any capture).
    virtual LONGLONG GetEnd() = 0;
    // A driver's implementation may add virtual operations of its own after these.

protected:
    // Never deleted through this interface: the driver owns its objects.
    ~CGetData() = default;
};
