/*
 * Runs acquisition passes in a loop on a worker thread while other threads choose, change or
 * withdraw the document it serves. Each pass copies the current document into m_inPass under
 * m_handoff, runs without the lock, then clears m_inPass and signals the pass event. Code that
 * must not overlap a pass waits on that event with the lock released, because the pass needs the
 * lock to finish.
 */
#include "acquisition/AcquisitionThread.h"

#include "document/VynTraceDoc.h"
#include "platform/core/Sync.h"
#include "platform/core/Thread.h"
#include "platform/core/Trace.h"

CAcquisitionThread::CAcquisitionThread(IAcquisitionHost& host, ICaptureExporter* exporter, IClock* clock)
    : m_pass(host, exporter),
      m_clock(clock)
{
    // Starts signalled, so a wait for the end of a pass returns at once when none has begun.
    m_passEvent = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

CAcquisitionThread::~CAcquisitionThread()
{
    Stop();
    CloseHandle(m_stopEvent);
    CloseHandle(m_passEvent);
}

bool CAcquisitionThread::Start()
{
    if (m_thread) return true;
    // Set before the thread exists: Run tests the flag first and would leave at once on false.
    m_running = true;
    // The event is manual reset, so the signal of an earlier Stop would otherwise cut every sleep
    // short.
    ResetEvent(m_stopEvent);
    m_thread = CreateThread(nullptr, 0, &CAcquisitionThread::ThreadProc, this, 0, nullptr);
    if (!m_thread) {
        VYN_TRACE("acquisition", "the acquisition thread could not be started");
        m_running = false;
        return false;
    }
    return true;
}

void CAcquisitionThread::Stop()
{
    if (m_thread) {
        m_running = false;
        SetEvent(m_stopEvent);
        // No time-out: the thread may be in a pass that still uses a document and its driver. A
        // wait on the UI thread serves the thread's sends, so the pass can end.
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    // Locked only after the wait above; held across it, the lock would keep the last pass from
    // ending.
    std::lock_guard lock(m_handoff);
    for (CVynTraceDoc* document : m_linked)
        document->SetAcquisitionLink(nullptr);
    m_linked.clear();
}

void CAcquisitionThread::Link(CVynTraceDoc& document)
{
    std::lock_guard lock(m_handoff);
    document.SetAcquisitionLink(this);
    m_linked.insert(&document);
}

void CAcquisitionThread::SetCurrentDocument(CVynTraceDoc* document)
{
    if (document) Link(*document);
    if (!WaitForPassEnd(kActivateWaitMs))
        VYN_TRACE("acquisition", "the pass under way did not end within %u ms: the view's document is served after it",
                  unsigned(kActivateWaitMs));
    std::lock_guard lock(m_handoff);
    m_current = document;
}

CVynTraceDoc* CAcquisitionThread::CurrentDocument() const
{
    std::lock_guard lock(m_handoff);
    return m_current;
}

void CAcquisitionThread::DetachDocument(CVynTraceDoc* document)
{
    for (;;) {
        {
            std::lock_guard lock(m_handoff);
            m_linked.erase(document);
            if (m_current == document) m_current = nullptr;
            if (m_inPass != document) return;
        }
        // The pass began on this document before it was detached: wait for its end.
        WaitForSingleObject(m_passEvent, INFINITE);
    }
}

bool CAcquisitionThread::WaitForPassEnd(DWORD milliseconds)
{
    return WaitForSingleObject(m_passEvent, milliseconds) == WAIT_OBJECT_0;
}

DWORD CAcquisitionThread::ThreadProc(LPVOID self)
{
    static_cast<CAcquisitionThread*>(self)->Run();
    return 0;
}

void CAcquisitionThread::Run()
{
    while (m_running.load()) {
        RunOnePass();
        const DWORD sleep = m_pass.SleepTime();
        if (m_clock)
            m_clock->SleepMs(sleep);
        else
            WaitForSingleObject(m_stopEvent, sleep);  // the sleep, ended early by Stop
    }
}

void CAcquisitionThread::RunOnePass()
{
    // Reset before m_inPass is set: a DetachDocument that finds its document there must also find
    // the event unsignalled, or it would loop without waiting.
    ResetEvent(m_passEvent);
    CVynTraceDoc* document = nullptr;
    {
        std::lock_guard lock(m_handoff);
        document = m_inPass = m_current;
    }
    if (document) m_pass.Run(*document);
    {
        // Cleared before the event is set, so a woken DetachDocument no longer finds its document
        // in the pass.
        std::lock_guard lock(m_handoff);
        m_inPass = nullptr;
    }
    ++m_passes;
    SetEvent(m_passEvent);
}
