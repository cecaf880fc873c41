#pragma once
// What the acquisition thread asks of the user interface. The main frame answers it with window
// messages (WindowAcquisitionHost.h); tests answer it directly. Sends block the thread until the
// UI thread has handled them; posts do not wait.
#include "platform/core/CString.h"
#include "platform/core/Types.h"

class CVynTraceDoc;

// The messages of the main frame and the view (WindowAcquisitionHost).
inline constexpr UINT WM_UPDATE_STATUS = 0x46F;     // main frame; wParam 0
inline constexpr UINT WM_UPDATE_CYMOMETER = 0x470;  // main frame; wParam count A, lParam count B (10 Hz units)
inline constexpr UINT WM_NEW_DATA = 0x471;          // the document's first view; wParam 0
inline constexpr UINT WM_READ_DATA = 0x472;         // main frame; wParam the document whose device is read

class IAcquisitionHost {
public:
    virtual ~IAcquisitionHost() = default;
    // WM_UPDATE_STATUS: posted every pass, sent after a capture starts, completes or is lost.
    virtual void PostStatus() = 0;
    virtual void SendStatus() = 0;
    // WM_UPDATE_CYMOMETER with the two frequency-meter counts themselves.
    virtual void PostFrequency(DWORD countA, DWORD countB) = 0;
    // WM_READ_DATA: the UI thread calls VLI_ReadData of that document's device.
    virtual void SendReadData(CVynTraceDoc* document) = 0;
    // WM_NEW_DATA to the document's first view: it attaches the new capture and runs the plug-ins.
    virtual void SendNewData(CVynTraceDoc* document) = 0;
    // A message box with an OK button and `icon` (an MB_ICON value, or 0 for none), shown on the
    // UI thread; returns when it is closed.
    virtual void ShowMessage(const CString& text, UINT icon) = 0;
    // The device's channel mode changed (PodMask): an open setup sheet brings its pods and buses
    // in step. The trigger capabilities changed: an open trigger page rebuilds its type tree.
    virtual void PodMaskChanged(CVynTraceDoc* document) = 0;
    virtual void TriggerCapsChanged(CVynTraceDoc* document) = 0;
};

class CFile;

// The CSV and binary exports that repeated runs write (the export commands provide them), each
// into a file opened for it; errors are thrown as CException.
class ICaptureExporter {
public:
    virtual ~ICaptureExporter() = default;
    virtual void WriteCsvFile(CVynTraceDoc& document, CFile& file) = 0;
    virtual void WriteBinFile(CVynTraceDoc& document, CFile& file) = 0;
};
