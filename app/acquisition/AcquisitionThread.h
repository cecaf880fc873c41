#pragma once
// The acquisition thread: while its run flag is set it runs a pass on the current document (the
// document of the active view), then sleeps what the pass asks. Other code synchronises with it
// through the end of a pass: a view being activated and a refresh wait a little for it and go on;
// a document being destroyed and the thread being stopped wait until it has really ended, serving
// the thread's sends to the UI thread meanwhile, so nothing is freed while the thread still uses
// it and neither side can block the other for good.
#include <atomic>
#include <mutex>
#include <set>

#include "acquisition/AcquisitionPass.h"
#include "document/AcquisitionLink.h"
#include "platform/core/Handle.h"
#include "platform/core/Time.h"

class CAcquisitionThread final : public IAcquisitionLink {
public:
    static constexpr DWORD kActivateWaitMs = 500;

    // `clock` sleeps between passes (tests give a clock of their own).
    CAcquisitionThread(IAcquisitionHost& host, ICaptureExporter* exporter = nullptr, IClock* clock = nullptr);
    ~CAcquisitionThread() override;
    CAcquisitionThread(const CAcquisitionThread&) = delete;
    CAcquisitionThread& operator=(const CAcquisitionThread&) = delete;

    // Sets the run flag and starts the thread.
    bool Start();
    // Clears the run flag, cuts the thread's sleep between passes short, waits until the thread
    // has ended and takes the link back from every document that has it.
    void Stop();

    // Gives `document` this thread as its link, so its refresh and its end wait for the thread's
    // pass; the link stays until the document goes (DetachDocument) or the thread stops.
    void Link(CVynTraceDoc& document);
    // A view was activated: waits up to 500 ms for the end of the current pass, then serves
    // `document` (linking it) from the next pass on.
    void SetCurrentDocument(CVynTraceDoc* document);
    CVynTraceDoc* CurrentDocument() const;

    void DetachDocument(CVynTraceDoc* document) override;
    bool WaitForPassEnd(DWORD milliseconds) override;

    // Passes run so far (tests wait on it).
    int PassCount() const { return m_passes.load(); }

private:
    static DWORD ThreadProc(LPVOID self);
    void Run();
    void RunOnePass();

    CAcquisitionPass m_pass;
    IClock* m_clock;
    std::atomic<bool> m_running{false};
    mutable std::mutex m_handoff;       // the current document and the one a pass runs on
    CVynTraceDoc* m_current = nullptr;  // guarded by m_handoff
    CVynTraceDoc* m_inPass = nullptr;   // guarded by m_handoff
    std::set<CVynTraceDoc*> m_linked;   // guarded by m_handoff
    HANDLE m_passEvent = nullptr;       // manual reset: signalled between passes
    HANDLE m_stopEvent = nullptr;       // manual reset: signalled from Stop until the next Start
    HANDLE m_thread = nullptr;
    std::atomic<int> m_passes{0};
};
