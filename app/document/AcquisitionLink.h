#pragma once
// What a document needs of the acquisition thread: the thread implements it and hands itself to
// each document it may serve (CVynTraceDoc::SetAcquisitionLink), so the document depends on this
// interface only and never on the thread.
#include "platform/core/Types.h"

class CVynTraceDoc;

class IAcquisitionLink {
public:
    virtual ~IAcquisitionLink() = default;
    // When `document` is the thread's current document: clears it and waits until the pass that
    // may still be using it has really ended (no time-out), serving the thread's sends meanwhile.
    virtual void DetachDocument(CVynTraceDoc* document) = 0;
    // Waits at most `milliseconds` for the end of the current pass; returns whether it ended (the
    // caller goes on after a time-out regardless). Between passes, the thread's sleeps included, it
    // returns at once.
    virtual bool WaitForPassEnd(DWORD milliseconds) = 0;
};
