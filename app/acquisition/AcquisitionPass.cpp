#include "acquisition/AcquisitionPass.h"

#include <algorithm>
#include <vector>

#include "acquisition/RepeatFiles.h"
#include "acquisition/TriggerAcceptance.h"
#include "document/DocumentStrings.h"
#include "platform/core/CArchive.h"
#include "platform/core/Trace.h"
#include "platform/ui/Services.h"

namespace {
constexpr BYTE kProgressStart = 0;
constexpr BYTE kProgressDone = 100;
constexpr int kRepeatArchiveBuffer = 4096;
}  // namespace

CAcquisitionPass::CAcquisitionPass(IAcquisitionHost& host, ICaptureExporter* exporter)
    : m_host(host),
      m_exporter(exporter)
{}

void CAcquisitionPass::Run(CVynTraceDoc& doc)
{
    if (!doc.Device()) return;  // a document still being made has no device yet
    CDocumentRunState& run = doc.RunState();
    PollDevice(doc);
    run.TakeLevelsFromStatus();
    const DeviceStatus status = run.GetStatus();
    m_host.PostStatus();
    m_host.PostFrequency(status.FreqCountA, status.FreqCountB);
    if (status.State == kDeviceUnconfigured) doc.Device()->VLI_Configure();

    const int last = run.lastRunState.load();
    const int request = run.runRequest.load();
    if (last != kRunNone && request != kRunNone) {
        WhileCapturing(doc, status);
        m_sleepMs = kCapturingSleepMs;
        run.lastRunState = run.runRequest.load();
    } else if (last != kRunNone) {
        LatchTrigger(doc, status);  // a trigger this last poll saw belongs to the capture read now
        OnCaptureComplete(doc);     // stopped: what was captured so far is read and shown
        m_latchArmed = true;
        m_sleepMs = 0;
        run.lastRunState = run.runRequest.load();
    } else if (request != kRunNone) {
        StartSequence(doc);
        run.triggerCount = 0;
        m_sleepMs = 0;
        run.lastRunState = run.runRequest.load();  // the request, or 0 when the start failed
    } else {
        m_latchArmed = true;
        m_sleepMs = kIdleSleepMs;
        run.lastRunState = kRunNone;
    }
}

void CAcquisitionPass::PollDevice(CVynTraceDoc& doc)
{
    CDocumentRunState& run = doc.RunState();
    const BYTE podMask = run.GetStatus().PodMask;
    DeviceStatus status{};
    doc.Device()->VLI_GetDevStatus(&status);
    run.SetStatus(status);
    if (status.PodMask != podMask) m_host.PodMaskChanged(&doc);
    DWORD caps = 0;
    doc.Device()->VLI_GetTrigCaps(&caps);
    if (caps != run.triggerCaps.load()) {
        run.triggerCaps = caps;
        m_host.TriggerCapsChanged(&doc);
    }
}

void CAcquisitionPass::LatchTrigger(CVynTraceDoc& doc, const DeviceStatus& status)
{
    if (status.Triggered && m_latchArmed) {
        ++doc.RunState().triggerCount;
        m_latchArmed = false;
    }
}

void CAcquisitionPass::WhileCapturing(CVynTraceDoc& doc, const DeviceStatus& status)
{
    LatchTrigger(doc, status);
    if (status.CaptureState == kCaptureIdle) {
        OnCaptureComplete(doc);
        m_latchArmed = true;
    }
    if (status.State == kDeviceOffline) DeviceLost(doc);
}

void CAcquisitionPass::StartSequence(CVynTraceDoc& doc)
{
    // A trigger the analyzer cannot take is not loaded: the user reads why, once, and no capture
    // runs on the trigger it held before.
    const CString refusal =
        AnalyzerTriggerRefusal(doc, doc.TriggerTable().data(), doc.TriggerCount(), doc.TriggerText());
    if (!refusal.IsEmpty()) {
        EndFailedStart(doc, refusal);
        return;
    }
    // The driver gets a copy; the document's own table keeps the times in ticks.
    const std::vector<TriggerStep> table = StepsForAnalyzer(doc, doc.TriggerTable().data(), doc.TriggerCount());
    ILogicDevice& device = *doc.Device();
    device.VLI_SetTrigger(table.data(), static_cast<int>(table.size()));
    DeviceInfo info{};
    device.VLI_GetDevInf(&info);
    doc.RunState().SetDeviceInfo(info);
    if ((info.Flags & kDeviceFlagTrigString) && !device.VLI_SetTrigString(doc.TriggerText())) {
        // A capture on whatever trigger the analyzer held before would pass for one on this trigger.
        VYN_TRACE("acquisition", "%s refused the trigger text", doc.DeviceHolder()->Name().GetString());
        EndFailedStart(doc, DocumentString(IDS_TRIGGER_SETTING_FAILED));
        return;
    }
    StartCapture(doc);
}

void CAcquisitionPass::EndFailedStart(CVynTraceDoc& doc, const CString& why)
{
    // The run is over before the user reads why: Run and the setup are usable behind the message.
    doc.RunState().runRequest = kRunNone;
    doc.RunState().SetProgress(kProgressStart);
    m_host.SendStatus();
    m_host.ShowMessage(why, 0);
}

bool CAcquisitionPass::StartCapture(CVynTraceDoc& doc)
{
    std::vector<DeviceBus> buses(doc.Buses().size());
    for (size_t i = 0; i < buses.size(); ++i) {
        const BusDef& bus = doc.Buses()[i];
        DeviceBus& record = buses[i];
        record = DeviceBus{};
        std::snprintf(record.Name, sizeof record.Name, "%s", bus.Name.GetString());
        record.Mask = bus.Mask;
        record.Flag = bus.Flag;
    }
    if (!doc.Device()->VLI_Start(buses.data(), static_cast<int>(buses.size()))) {
        // Not a finished capture: nothing is read, the old data are not shown again as new.
        VYN_TRACE("acquisition", "VLI_Start of %s refused the capture", doc.DeviceHolder()->Name().GetString());
        EndFailedStart(doc, DocumentString(IDS_CAPTURE_START_FAILED));
        return false;
    }
    doc.RunState().SetProgress(kProgressStart);
    m_host.SendStatus();
    return true;
}

void CAcquisitionPass::OnCaptureComplete(CVynTraceDoc& doc)
{
    if (TakeCapture(doc)) StartCapture(doc);
}

// The document's turn is held from the read to the last repeated-run file: the user's save of the
// document waits meanwhile (and never runs beside a repeated run's), and no capture is read into
// the driver while the user's save writes the one before.
bool CAcquisitionPass::TakeCapture(CVynTraceDoc& doc)
{
    CDocumentRunState& run = doc.RunState();
    const CDocumentTurn::Hold turn(run.turn);
    m_host.SendReadData(&doc);
    ILogicDevice& device = *doc.Device();
    LONGLONG trigger = 0;
    device.VLI_GetTrigPos(&trigger);
    // A capture stopped before its trigger has none, as the status said while it ran: the
    // position a driver gives it then (its last sample, or past it) is no trigger to mark.
    const bool triggered = !m_latchArmed;
    doc.SampleSource().SetTriggerPos(triggered ? trigger : kNoTriggerPos);
    float rate = 0;
    device.VLI_GetSampleRate(&rate);
    run.sampleRate = rate;
    doc.SetModifiedFlag(TRUE);
    m_host.SendNewData(&doc);
    run.SetProgress(kProgressDone);
    m_host.SendStatus();
    switch (run.runRequest.load()) {
    case kRunSingle: run.runRequest = kRunNone; return false;
    case kRunRepeated: return !doc.m_repeatSave || WriteRepeatFiles(doc);
    default: return false;  // stopped
    }
}

void CAcquisitionPass::DeviceLost(CVynTraceDoc& doc)
{
    doc.RunState().SetProgress(kProgressStart);
    m_host.SendStatus();
    doc.RunState().runRequest = kRunNone;
}

bool CAcquisitionPass::WriteRepeatFiles(CVynTraceDoc& doc)
{
    RepeatCounters& counters = ProcessRepeatCounters();
    const CString folder = doc.m_repeatFolder;
    const CString title = doc.GetTitle();
    try {
        if (doc.m_saveCaptureDocument) {
            WriteRepeatFile(RepeatFilePath(folder, title, counters.captureDocument, kRepeatDocumentExtension),
                            [&](CFile& file) {
                                CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete, kRepeatArchiveBuffer);
                                doc.Serialize(ar);
                                ar.Close();
                            });
            ++counters.captureDocument;
        }
        if (doc.m_saveCsvFile) {
            if (!m_exporter) throw CFileException(CFileException::genericException, 0, "no CSV export available");
            WriteRepeatFile(RepeatFilePath(folder, title, counters.csv, kRepeatCsvExtension),
                            [&](CFile& file) { m_exporter->WriteCsvFile(doc, file); });
            ++counters.csv;
        }
        if (doc.m_saveBinaryFile) {
            if (!m_exporter) throw CFileException(CFileException::genericException, 0, "no binary export available");
            WriteRepeatFile(RepeatFilePath(folder, title, counters.binary, kRepeatBinaryExtension),
                            [&](CFile& file) { m_exporter->WriteBinFile(doc, file); });
            ++counters.binary;
        }
    } catch (const CException& e) {
        // A folder that cannot take the files ends the repeat rather than running on unsaved. A
        // capture document not saved is told as the user's own failed save is, with a warning.
        doc.RunState().runRequest = kRunNone;
        CString text;
        text.Format(DocumentString(IDS_REPEAT_FOLDER_UNWRITABLE), e.what());
        m_host.ShowMessage(text, MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}
