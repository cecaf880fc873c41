/*
 * Binds the document's commands to their handlers and holds back those that would disturb a
 * running acquisition. The constructor hands the plug-in host to the base document, then maps two
 * groups: run and stop, whose states come from the run status and the run request, and the
 * idle-only commands, which work while the request is kRunNone. The handlers of the second group
 * pass the document's buses, samples and display on to the dialogs and exporters. The display
 * belongs to a view and may be null, so handlers that need it check first.
 */
#include "shell/CaptureDocument.h"

#include "IWavePane.h"
#include "export/CaptureExporter.h"
#include "export/ExportFileDlg.h"
#include "platform/core/Trace.h"
#include "platform/ui/Services.h"
#include "plughost/PlugManagerDlg.h"
#include "plughost/PlugRows.h"
#include "setup/SetupSheet.h"
#include "shell/SetupSheetCommand.h"
#include "shell/ShellIds.h"

CCaptureDocument::CCaptureDocument() : m_plugHost(new CPlugHost), m_runCommands(RunState(), GetClock())
{
    // Ownership passes to the base document here. m_plugHost stays as a plain pointer for the
    // CPlugHost interface and must not be deleted by this class.
    SetPlugList(std::unique_ptr<CPlugList>(m_plugHost));
    MapRunCommands();
    MapIdleOnlyCommands();
}

CCaptureDocument::~CCaptureDocument() = default;

void CCaptureDocument::MapRunCommands()
{
    MapCommand(ID_RUN_ONCE, [this] { m_runCommands.Run(kRunSingle); });
    MapCommand(ID_RUN_REPEATED, [this] { m_runCommands.Run(kRunRepeated); });
    MapCommand(ID_RUN_STOP, [this] { m_runCommands.Stop(); });
    auto apply = [](CCmdUI* ui, CommandState state) {
        ui->Enable(state.enabled);
        ui->SetCheck(state.check);
    };
    auto runUpdate = [this, apply](CCmdUI* ui) {
        apply(ui, RunCommandState(RunState().GetStatus().State, RunState().runRequest.load()));
    };
    MapUpdateCommandUI(ID_RUN_ONCE, runUpdate);
    MapUpdateCommandUI(ID_RUN_REPEATED, runUpdate);
    MapUpdateCommandUI(ID_RUN_STOP, [this, apply](CCmdUI* ui) {
        apply(ui, StopCommandState(RunState().GetStatus().State, RunState().runRequest.load()));
    });
}

// The acquisition thread uses the plug-in list, the driver's data and the document's settings
// while a run is requested: these commands wait for the run to end.
void CCaptureDocument::MapIdleOnlyCommands()
{
    const std::pair<UINT, std::function<void()>> commands[] = {
        {ID_SETUP_BUSES, [this] { ShowSetupSheet(0); }},   {ID_SETUP_SAMPLING, [this] { ShowSetupSheet(1); }},
        {ID_SETUP_TRIGGER, [this] { ShowSetupSheet(2); }}, {ID_TRIGGER_TEXT, [this] { EditTriggerText(); }},
        {ID_EXPORT_BINARY, [this] { Export(false); }},     {ID_EXPORT_CSV, [this] { Export(true); }},
        {ID_SAVE_COPY, [this] { SaveCopy(*this); }},       {ID_PLUG_MANAGER, [this] { ManagePlugs(); }},
    };
    for (const auto& [id, handler] : commands) {
        // Copied by an init-capture: clang before 16 cannot capture a structured binding.
        MapCommand(id, [this, handler = handler] {
            // The request is tested again when the command runs, because the update handler below
            // only greys the menu item, and a run may have been requested since it last ran.
            if (RunState().runRequest.load() == kRunNone) handler();  // an accelerator may come late
        });
        MapUpdateCommandUI(id, [this](CCmdUI* ui) { ui->Enable(IdleOnlyCommandState(RunState().runRequest).enabled); });
    }
}

void CCaptureDocument::InsertPlugRows() { InsertDocumentPlugRows(*this, *m_plugHost); }

void CCaptureDocument::ShowSetupSheet(int page)
{
    // Rows and views are refreshed only when the sheet reports a change to take over; otherwise
    // the display stays as it is.
    if (RunDocumentSetupSheet(*this, page)) {
        if (Display()) Display()->RebuildRows();
        UpdateAllViews(nullptr);
    }
}

void CCaptureDocument::Export(bool csv)
{
    // The marks are borrowed from the display, so the pointer is fetched anew for each export; one
    // kept from an earlier export could outlive its view.
    m_exportSettings.Marks = Display() ? Display()->GetMarks() : nullptr;
    m_exportSettings.SampleRate = SampleRate();
    m_exportSettings.IsCsv = csv ? 1 : 0;
    RunExportCommand(m_exportSettings, CaptureOf(*this), m_exportSettings.Marks, csv, AfxGetMainWnd());
}

void CCaptureDocument::EditTriggerText()
{
    if (RunTriggerTextDialog(*this, AfxGetMainWnd()) == IDOK) SetModifiedFlag(TRUE);
}

void CCaptureDocument::ManagePlugs()
{
    if (!Display()) return;
    RunPlugManager(*m_plugHost, Buses(), SampleSource(), SampleRate(), *Display(), AfxGetMainWnd());
}

bool CCaptureDocument::AskCopyName(CString* path)
{
    CFileDialog dialog(FALSE, "wvx", GetPathName(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "VynTrc Files (*.wvx)|*.wvx||", AfxGetMainWnd());
    if (dialog.DoModal() != IDOK) return false;
    *path = dialog.GetPathName();
    return true;
}

// The copy gets what the document holds now; the document keeps its own file, name and
// unsaved state, so the user is still asked about the changes when closing it.
bool CCaptureDocument::WriteCopy(const CString& path)
{
    // The flag is read before the save and put back after it, whether or not the copy was written,
    // so neither outcome changes what the document counts as unsaved.
    const BOOL modified = HasUnsavedChanges() ? TRUE : FALSE;
    const bool written = OnSaveDocument(path) != FALSE;
    SetModifiedFlag(modified);
    return written;
}
