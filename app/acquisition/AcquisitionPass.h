#pragma once
// One pass of the acquisition thread over the current document: poll the device, feed the status
// bar and the frequency meter, configure a device that needs it, and move the document's run
// state machine on by its last run state a and its run request b:
//   a 0, b 0  idle: nothing; next pass after 200 ms;
//   a 0, b r  a run was requested: start sequence; at once; a := r, or 0 when the trigger or the
//             start was refused (the run then ends with its message);
//   a r, b r  capturing: count the trigger, complete on CaptureState 2, end the run on a lost
//             device; next pass after 50 ms; a := b read anew;
//   a r, b 0  the user stopped: complete with what was captured; at once; a := b read anew.
#include "acquisition/AcquisitionHost.h"
#include "document/VynTraceDoc.h"

class CAcquisitionPass {
public:
    static constexpr DWORD kInitialSleepMs = 100;
    static constexpr DWORD kIdleSleepMs = 200;
    static constexpr DWORD kCapturingSleepMs = 50;

    // The exporter writes the CSV and binary files of repeated runs (null: none available).
    explicit CAcquisitionPass(IAcquisitionHost& host, ICaptureExporter* exporter = nullptr);

    void Run(CVynTraceDoc& doc);
    // How long the thread sleeps after the pass (unchanged by a pass without a document).
    DWORD SleepTime() const { return m_sleepMs; }
    bool TriggerLatchArmed() const { return m_latchArmed; }

private:
    void PollDevice(CVynTraceDoc& doc);
    // Counts the trigger a status reports, once per capture.
    void LatchTrigger(CVynTraceDoc& doc, const DeviceStatus& status);
    void WhileCapturing(CVynTraceDoc& doc, const DeviceStatus& status);
    void StartSequence(CVynTraceDoc& doc);
    // False when the device refused to start: the run has been ended and the user told.
    bool StartCapture(CVynTraceDoc& doc);
    // Ends a run that could not start and tells the user why (a string of the document's table).
    void EndFailedStart(CVynTraceDoc& doc, const CString& why);
    void OnCaptureComplete(CVynTraceDoc& doc);
    // Reads the capture, shows it and writes the repeated-run files; true when the next capture
    // of a repeated run is to start.
    bool TakeCapture(CVynTraceDoc& doc);
    void DeviceLost(CVynTraceDoc& doc);
    // False when a file could not be written: the repeat has been stopped and the user told.
    bool WriteRepeatFiles(CVynTraceDoc& doc);

    IAcquisitionHost& m_host;
    ICaptureExporter* m_exporter;
    bool m_latchArmed = true;
    DWORD m_sleepMs = kInitialSleepMs;
};
