#include "setup/SetupSheet.h"

#include "ILogicDevice.h"
#include "acquisition/TriggerAcceptance.h"
#include "document/VynTraceDoc.h"
#include "platform/core/Paths.h"
#include "platform/core/Trace.h"
#include "platform/ui/Help.h"
#include "platform/ui/Services.h"
#include "plughost/PlugHost.h"
#include "setup/SetupSheetWindow.h"
#include "triggeredit/StateMachineArchive.h"
#include "triggeredit/TriggerCheckWait.h"
#include "triggeredit/TriggerEditStrings.h"

namespace {

// Clears the document's sheet whatever way the sheet ends.
class SheetRegistration {
public:
    SheetRegistration(CVynTraceDoc& doc, ISetupSheetLink* sheet) : m_doc(doc) { doc.SetSetupSheet(sheet); }
    ~SheetRegistration() { m_doc.SetSetupSheet(nullptr); }
    SheetRegistration(const SheetRegistration&) = delete;
    SheetRegistration& operator=(const SheetRegistration&) = delete;

private:
    CVynTraceDoc& m_doc;
};

// The plug-ins in use, told the program's language, with the record their trigger pages get.
void OfferPlugIns(CVynTraceDoc& doc, CTriggerRootDlg& page)
{
    auto* host = dynamic_cast<CPlugHost*>(&doc.PlugList());
    if (!host) return;
    const int language = ProgramPlugLanguage();
    for (int i = 0; i < host->GetCount(); ++i) {
        CPlugEntry& entry = host->GetEntry(i);
        if (!entry.Plug()) continue;
        entry.Plug()->SetLanguage(language);
        if (entry.used == kPlugUsed) page.m_plugIns.push_back({entry.GetName(), entry.Plug(), entry.TriggerRefusal()});
    }
    page.m_plugInfo = &host->BuildCaptureInfo(doc.Buses(), doc.SampleSource(), doc.RunState().sampleRate.load());
}

void FillFromDocument(CVynTraceDoc& doc, CSetupSheet& sheet)
{
    DWORD caps = 0;
    if (!doc.Device()->VLI_GetTrigCaps(&caps)) VYN_TRACE("setup", "VLI_GetTrigCaps failed; no trigger type offered");
    CTriggerRootDlg& trigger = sheet.TriggerPage();
    trigger.m_capabilities = caps;
    trigger.m_takesText = (doc.RunState().GetDeviceInfo().Flags & kDeviceFlagTrigString) != 0;
    trigger.m_analyzerRefusal = [&doc, &trigger](const TriggerProgram& program) {
        const auto check = [&] {
            return AnalyzerTriggerRefusal(doc, program.table.data(), program.count, program.text.data());
        };
        // A text goes to the analyzer's compiler, which may take its time.
        return trigger.m_takesText ? CheckTriggerShowingWait(&trigger, check) : check();
    };
    trigger.m_text = doc.TriggerText();
    OfferPlugIns(doc, trigger);
    doc.RefreshSetupSheet(0);

    CSamplePage& sample = sheet.SamplePage();
    sample.m_repeatSave = doc.m_repeatSave;
    sample.m_folder = doc.m_repeatFolder;
    sample.m_saveWvx = doc.m_saveCaptureDocument;
    sample.m_saveBinary = doc.m_saveBinaryFile;
    sample.m_saveCsv = doc.m_saveCsvFile;

    trigger.m_itemData = doc.m_triggerTypeSelection;
    trigger.m_simple.RestoreKept(doc.m_selects, doc.m_texts);
    try {
        LoadEditorStateFile(trigger.m_stateMachine, doc.EditorStateFile());
    } catch (const CException& e) {
        // A damaged state file leaves a new editor; the file itself is replaced only on OK.
        VYN_TRACE("setup", "editor state %s not read: %s", doc.EditorStateFile().GetString(), e.what());
    }
    trigger.TakeBusesOfSteps();
}

void WriteBack(CVynTraceDoc& doc, CSetupSheet& sheet)
{
    doc.Buses() = sheet.BusPage().WorkingList();
    const CSamplePage& sample = sheet.SamplePage();
    doc.m_repeatSave = sample.m_repeatSave;
    doc.m_repeatFolder = sample.m_folder;
    doc.m_saveCaptureDocument = sample.m_saveWvx;
    doc.m_saveBinaryFile = sample.m_saveBinary;
    doc.m_saveCsvFile = sample.m_saveCsv;

    // The driver's settings window may have changed the rate.
    float rate = 0;
    if (doc.Device()->VLI_GetSampleRate(&rate)) doc.RunState().sampleRate.store(rate);

    CTriggerRootDlg& trigger = sheet.TriggerPage();
    doc.m_triggerTypeSelection = trigger.m_itemData;
    trigger.m_simple.TakeKept(doc.m_selects, doc.m_texts);
    // The steps are kept with the document's buses: a bus page change the trigger page never saw
    // would move their rows onto other buses.
    trigger.FollowBusChanges();
    if (trigger.Compiled()) {
        const TriggerProgram& program = trigger.Program();
        doc.TriggerTable() = program.table;
        doc.SetTriggerCount(program.count);
        doc.SetTriggerText(program.text.data());
    }
    try {
        doc.SetEditorStateFile(SaveEditorStateFile(trigger.m_stateMachine, doc.EditorStateFile()));
    } catch (const CException& e) {
        VYN_TRACE("setup", "editor state not written to %s: %s", doc.EditorStateFile().GetString(), e.what());
        AfxMessageBox(e.what(), MB_OK | MB_ICONWARNING);
    }
    doc.SetModifiedFlag(TRUE);
}

}  // namespace

CSetupSheet::CSetupSheet(ILogicDevice* device, CString programFolder, CWnd* parent)
    : CPropertySheet("Setup", parent),
      m_samplePage(device),
      m_triggerPage(m_busPage, std::move(programFolder))
{
    AddPage(&m_busPage);
    AddPage(&m_samplePage);
    AddPage(&m_triggerPage);
    // F1 reaches the sheet as the help command: the page shown knows its topic.
    MapCommand(ID_HELP, [this] {
        if (CPropertyPage* page = GetActivePage()) page->SendMessage(WM_COMMAND, ID_HELP);
    });
}

BOOL CSetupSheet::OnInitDialog()
{
    CPropertySheet::OnInitDialog();
    CRect rect;
    GetWindowRect(&rect);
    MoveWindow(rect.left, rect.top + kMoveDown, rect.Width(), rect.Height());
    return TRUE;
}

INT_PTR RunSetupSheet(CVynTraceDoc& doc, int firstPage, CWnd* parent, BOOL* busesChanged)
{
    if (busesChanged) *busesChanged = FALSE;
    if (!doc.Device()) {
        VYN_TRACE("setup", "setup sheet asked for a document without a device");
        return IDCANCEL;
    }
    CSetupSheet sheet(doc.Device(), vyn::GetProgramFolder(), parent);
    SheetRegistration registration(doc, &sheet);
    FillFromDocument(doc, sheet);
    sheet.SetActivePage(firstPage);
    const INT_PTR result = sheet.DoModal();
    if (result != IDOK) return result;
    WriteBack(doc, sheet);
    if (busesChanged) *busesChanged = sheet.BusPage().IsChanged() ? TRUE : FALSE;
    return result;
}

INT_PTR RunTriggerTextDialog(CVynTraceDoc& doc, CWnd* parent)
{
    CSetupTLDlg dialog(parent);
    dialog.m_text = doc.TriggerText();
    DeviceInfo info{};
    const bool known = doc.Device() && doc.DeviceHolder() && doc.Device()->VLI_GetDevInf(&info);
    const bool takesText = known && (info.Flags & kDeviceFlagTrigString);
    if (known && !takesText)
        dialog.m_note.Format(TriggerEditString(IDS_TRIGGER_TEXT_NOT_USED), doc.DeviceHolder()->Name().GetString());
    if (takesText)
        dialog.m_refusal = [&doc, &dialog](const CString& text) {
            return CheckTriggerShowingWait(&dialog,
                                           [&] { return AnalyzerTriggerRefusal(doc, nullptr, 0, text.GetString()); });
        };
    const INT_PTR result = dialog.DoModal();
    if (result != IDOK) return result;
    doc.SetTriggerText(dialog.m_text);
    // The text is now the analyzer's trigger: the trigger page shows it, not the item whose text
    // it replaced (which OK there would compile again over the typed text).
    if (takesText) doc.m_triggerTypeSelection = kTriggerTextItem;
    return result;
}
