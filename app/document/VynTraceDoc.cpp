#include "document/VynTraceDoc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "IWavePane.h"
#include "devices/DeviceChoice.h"
#include "devices/DeviceListFile.h"
#include "document/AcquisitionLink.h"
#include "document/DocumentStrings.h"
#include "platform/core/CFile.h"
#include "platform/core/Paths.h"
#include "platform/core/Trace.h"
#include "platform/ui/Services.h"
#include "platform/ui/UiApp.h"
#include "trigger/DefaultTriggerTable.h"

namespace {
constexpr int kDefaultCodePage = 936;
std::atomic<int> g_codePage{kDefaultCodePage};
constexpr DWORD kRefreshWaitMs = 300;
// How long a save waits for the acquisition thread to finish a capture and its repeated-run files.
constexpr DWORD kSaveTurnWaitMs = 10000;
}  // namespace

int ProgramCodePage() { return g_codePage.load(); }
void SetProgramCodePage(int codePage) { g_codePage.store(codePage); }

CVynTraceDoc::CVynTraceDoc() : m_plugList(std::make_unique<CPlugList>())
{
    SetTriggerCount(ReadDefaultTriggerTable(vyn::GetProgramFolder(), m_triggerTable));
    SetTriggerText(kImmediateTriggerText);
    m_measurements.push_back({"M1", "M2", "", 0});
    m_measurements.push_back({"M1", "M2", "", 1});
}

CVynTraceDoc::~CVynTraceDoc()
{
    DeleteEditorStateFile();
    // The acquisition thread lets go of this document before its device goes.
    if (IAcquisitionLink* link = m_acquisition.load()) link->DetachDocument(this);
    if (ILogicDevice* device = Device()) device->VLI_Close();
    m_holder.reset();  // the device, then its library
}

BOOL CVynTraceDoc::OnNewDocument()
{
    std::unique_ptr<CDeviceHolder> chosen;
    switch (ChooseDevice(chosen)) {
    case DeviceChoiceResult::Cancelled: return FALSE;
    case DeviceChoiceResult::NoAnalyzer: {
        CString text;
        text.Format(DocumentString(IDS_NO_ANALYZER), DeviceListPath().GetString());
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        return FALSE;
    }
    case DeviceChoiceResult::Chosen: break;
    }
    TakeDeviceHolder(std::move(chosen));
    DeviceStatus status{};
    Device()->VLI_GetDevStatus(&status);
    m_run.SetStatus(status);
    LoadDefaultBuses();
    return CDocument::OnNewDocument();
}

void CVynTraceDoc::TakeDeviceHolder(std::unique_ptr<CDeviceHolder> holder)
{
    if (ILogicDevice* previous = Device()) previous->VLI_Close();  // a device is closed before it goes
    m_holder = std::move(holder);
}

void CVynTraceDoc::LoadDefaultBuses()
{
    std::vector<DeviceBus> records(kMaxDeviceBuses);
    int count = 0;
    Device()->VLI_GetBusList(records.data(), &count);
    count = std::clamp(count, 0, kMaxDeviceBuses);  // a driver's count is trusted no further than its buffer
    for (int i = 0; i < count; ++i) {
        BusDef bus;
        const DeviceBus& record = records[static_cast<size_t>(i)];
        bus.Name = CString(record.Name, static_cast<int>(strnlen(record.Name, sizeof record.Name)));
        bus.Mask = record.Mask;
        bus.Flag = 1;
        m_buses.push_back(bus);
    }
    RefreshDeviceInfo();
    CGetData* parts[kMaxChannelGroups] = {};
    IChangeBatch* batches[kMaxChannelGroups] = {};
    const int groups = ChannelGroupCount(m_channelCount);
    for (int i = 0; i < groups; ++i) {
        Device()->VLI_GetDataManager(i, &parts[i]);
        batches[i] = m_holder->ChangeBatchOf(parts[i]);
    }
    m_source.SetParts(parts, groups, batches);
    SetTitle(m_holder->Name());
    Device()->VLI_SetLanguage(ProgramCodePage());
}

void CVynTraceDoc::RefreshDeviceInfo()
{
    IAcquisitionLink* link = m_acquisition.load();
    if (link && !link->WaitForPassEnd(kRefreshWaitMs))
        VYN_TRACE("document", "the acquisition pass did not end within %u ms: the device information is read beside it",
                  unsigned(kRefreshWaitMs));
    DeviceInfo info{};
    Device()->VLI_GetDevInf(&info);
    m_run.SetDeviceInfo(info);
    m_channelCount = DeviceChannelCount(info);
    if (m_run.GetStatus().State == kDeviceUnconfigured) Device()->VLI_Configure();
    float rate = 0;
    Device()->VLI_GetSampleRate(&rate);
    m_run.sampleRate.store(rate);
}

BOOL CVynTraceDoc::SaveModified()
{
    if (m_run.runRequest.load() != kRunNone) {
        AfxMessageBox(DocumentString(IDS_BUSY_STOP_FIRST), MB_OK);
        return FALSE;
    }
    HasUnsavedChanges();
    return CDocument::SaveModified();
}

// A repeated run saves on the acquisition thread after every capture: the user's save waits
// for its turn, serving the thread's sends meanwhile. A wait that does not end (the UI thread may
// itself be inside one of those sends) gives up and tells the user rather than hang.
BOOL CVynTraceDoc::OnSaveDocument(LPCTSTR path)
{
    CDocumentTurn& turn = m_run.turn;
    if (!vyn::ui::WaitServingSends([&turn] { return turn.TryTake(); }, kSaveTurnWaitMs)) {
        VYN_TRACE("document", "save of %s: the capture under way did not finish within %u ms", path ? path : "",
                  unsigned(kSaveTurnWaitMs));
        AfxMessageBox(DocumentString(IDS_BUSY_STOP_FIRST), MB_OK);
        return FALSE;
    }
    const CDocumentTurn::Hold held(turn, std::adopt_lock);
    return CDocument::OnSaveDocument(path);
}

BOOL CVynTraceDoc::OnOpenDocument(LPCTSTR path)
{
    m_partlyRead = false;
    m_plugDamage = {};
    if (!CDocument::OnOpenDocument(path)) return FALSE;
    ReportPartlyRead(path);
    // A file's capture was triggered once, as the status bar then says, unless it was stopped
    // before its trigger (its trigger mark holds none); the next run counts anew.
    if (m_source.GetEnd() > 0 && !HoldsNoTrigger()) m_run.triggerCount.store(1);
    return TRUE;
}

void CVynTraceDoc::ReportPartlyRead(const char* path)
{
    // One box tells all: what could not be read, and the plug-ins this machine lacks.
    CString text;
    if (m_partlyRead) text.Format(DocumentString(IDS_PART_OF_FILE_UNREADABLE), path, m_partlyReadReason.GetString());
    const CString plugs = m_plugDamage.Describe(path);
    if (!plugs.IsEmpty()) text += (text.IsEmpty() ? "" : "\n\n") + plugs;
    if (text.IsEmpty()) return;
    if (!PartlyRead()) {
        // Nothing lost: the document stays as read, and a save writes the same plug-in settings.
        AfxMessageBox(text, MB_ICONINFORMATION);
        return;
    }
    // The document opens with what was read; marked modified, so that the user is asked before
    // closing and knows that a save writes only that.
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    SetModifiedFlag(TRUE);
}

void CVynTraceDoc::SetModifiedFlag(BOOL modified)
{
    CDocument::SetModifiedFlag(modified);
    if (!modified) NoteSavedSettings();
}

// Writing its section lets the display fit its zoom to its window afterwards, so the first image
// taken of a document just read or shown may hold a zoom the display no longer has: the image
// noted is the one taken after that.
void CVynTraceDoc::NoteSavedSettings()
{
    SettingsImage();
    m_savedSettings = SettingsImage();
}

void CVynTraceDoc::NoteRowsMade()
{
    m_plugList->NoteSettingsAsFound();
    NoteSavedSettings();
}

bool CVynTraceDoc::HasUnsavedChanges()
{
    if (IsModified()) return true;
    if (m_savedSettings.empty() || SettingsImage() == m_savedSettings) return false;
    CDocument::SetModifiedFlag(TRUE);
    return true;
}

bool CVynTraceDoc::HoldsNoTrigger() const
{
    if (!m_display) return false;
    const WaveMarkArray& marks = *m_display->GetMarks();
    return MarkHoldsNoSample(marks, kTriggerMarkIndex);
}

int CVynTraceDoc::MarkIndexByName(const CString& name) const
{
    if (!m_display) return -1;
    const WaveMarkArray& marks = *m_display->GetMarks();
    for (size_t i = 0; i < marks.size(); ++i)
        if (marks[i].name == name) return static_cast<int>(i);
    return -1;
}

void CVynTraceDoc::SetTriggerCount(int count) { m_triggerCount = std::clamp(count, 0, kTriggerTableSize); }

void CVynTraceDoc::SetTriggerText(const char* text)
{
    m_triggerText.fill(0);
    if (text) std::strncpy(m_triggerText.data(), text, m_triggerText.size() - 1);
}

void CVynTraceDoc::SetEditorStateFile(const CString& path)
{
    if (path != m_editorStateFile) DeleteEditorStateFile();
    m_editorStateFile = path;
}

void CVynTraceDoc::DeleteEditorStateFile()
{
    if (m_editorStateFile.IsEmpty()) return;
    if (std::remove(m_editorStateFile) != 0)
        VYN_TRACE("document", "cannot delete the trigger editor's state %s", m_editorStateFile.GetString());
    m_editorStateFile.Empty();
}
