/*
 * Turns the acquisition pass's requests into window messages. Posted ones return at once; sent
 * ones hold the pass until the window has handled them, which keeps the steps of a finished
 * capture in order.
 */
#include "acquisition/WindowAcquisitionHost.h"

#include "platform/ui/CWnd.h"
#include "platform/ui/Services.h"

CWindowAcquisitionHost::CWindowAcquisitionHost(CWnd& mainFrame, std::function<CWnd*(CVynTraceDoc*)> viewOf)
    : m_frame(mainFrame),
      m_viewOf(std::move(viewOf))
{}

void CWindowAcquisitionHost::PostStatus() { m_frame.PostMessage(WM_UPDATE_STATUS); }

void CWindowAcquisitionHost::SendStatus() { m_frame.SendMessage(WM_UPDATE_STATUS); }

void CWindowAcquisitionHost::PostFrequency(DWORD countA, DWORD countB)
{
    m_frame.PostMessage(WM_UPDATE_CYMOMETER, countA, countB);
}

void CWindowAcquisitionHost::SendReadData(CVynTraceDoc* document)
{
    // The bare pointer can travel as wParam because the send returns only after the frame is done
    // with it.
    m_frame.SendMessage(WM_READ_DATA, reinterpret_cast<WPARAM>(document));
}

void CWindowAcquisitionHost::SendNewData(CVynTraceDoc* document)
{
    // With no lookup function or no view, nothing is sent and the pass simply goes on.
    if (CWnd* view = m_viewOf ? m_viewOf(document) : nullptr) view->SendMessage(WM_NEW_DATA);
}

// An icon of 0 adds no bits and leaves a plain OK box.
void CWindowAcquisitionHost::ShowMessage(const CString& text, UINT icon) { AfxMessageBox(text, MB_OK | icon); }

// Sent, not posted: the frame handles them while the pass waits, so the document they name is
// still the thread's and still alive (WM_ACQ_POD_MASK_CHANGED: RefreshSetupSheet(1)).
void CWindowAcquisitionHost::PodMaskChanged(CVynTraceDoc* document)
{
    m_frame.SendMessage(WM_ACQ_POD_MASK_CHANGED, reinterpret_cast<WPARAM>(document));
}

void CWindowAcquisitionHost::TriggerCapsChanged(CVynTraceDoc* document)
{
    m_frame.SendMessage(WM_ACQ_TRIGGER_CAPS_CHANGED, reinterpret_cast<WPARAM>(document));
}
