#pragma once
// The acquisition host of the program: the thread's requests become messages to the main frame
// and to the document's first view (posted, or sent and waited for), and message boxes shown on
// the UI thread. The frame and the view handle them (WM_READ_DATA: VLI_ReadData of the named
// document's device; WM_NEW_DATA: attach the new capture; WM_UPDATE_*: the status bar and the
// frequency meter).
#include <functional>

#include "acquisition/AcquisitionHost.h"

class CWnd;

class CWindowAcquisitionHost final : public IAcquisitionHost {
public:
    // `viewOf` gives the window of a document's first view (null when it has none).
    CWindowAcquisitionHost(CWnd& mainFrame, std::function<CWnd*(CVynTraceDoc*)> viewOf);

    void PostStatus() override;
    void SendStatus() override;
    void PostFrequency(DWORD countA, DWORD countB) override;
    void SendReadData(CVynTraceDoc* document) override;
    void SendNewData(CVynTraceDoc* document) override;
    void ShowMessage(const CString& text, UINT icon) override;
    void PodMaskChanged(CVynTraceDoc* document) override;
    void TriggerCapsChanged(CVynTraceDoc* document) override;

private:
    CWnd& m_frame;
    std::function<CWnd*(CVynTraceDoc*)> m_viewOf;
};

// The setup sheet's refreshes, sent to the main frame with the document as wParam.
inline constexpr UINT WM_ACQ_POD_MASK_CHANGED = 0x0480;
inline constexpr UINT WM_ACQ_TRIGGER_CAPS_CHANGED = 0x0481;
