#pragma once
// What a document needs of the acquisition thread: the thread implements it and registers itself
// for the process (the program has one thread, owned by its main frame).
#include "platform/core/Types.h"

class CVynTraceDoc;

class IAcquisitionLink {
public:
    virtual ~IAcquisitionLink() = default;
    // When `document` is the thread's current document: clears it and waits until the pass that
    // may still be using it has really ended (no time-out), serving the thread's sends meanwhile.
    virtual void DetachDocument(CVynTraceDoc* document) = 0;
    // Waits at most `milliseconds` for the end of the current pass (a time-out goes on regardless).
    virtual void WaitForPassEnd(DWORD milliseconds) = 0;
};

// The process's link (null while no acquisition thread runs); returns the previous one.
IAcquisitionLink* SetAcquisitionLink(IAcquisitionLink* link);
IAcquisitionLink* GetAcquisitionLink();
