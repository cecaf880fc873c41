#pragma once
// CCaptureDocument: the program's capture document, CVynTraceDoc with what the program adds to
// it: its plug-in host, and the document commands (run once, run repeatedly and stop with their
// states; the setup sheet; the trigger text; the exports; save a copy; the plug-in manager).
// Commands that the acquisition thread could disturb wait until no run is requested.
#include "commands/RunCommands.h"
#include "commands/SaveCopy.h"
#include "document/VynTraceDoc.h"
#include "export/ExportRange.h"
#include "plughost/PlugHost.h"

class CCaptureDocument final : public CVynTraceDoc, private ISaveCopyTarget {
public:
    CCaptureDocument();
    ~CCaptureDocument() override;

    CPlugHost& PlugHost() { return *m_plugHost; }
    CRunCommands& RunCommands() { return m_runCommands; }
    // The display's plug-in rows after a new capture or a change of the buses or plug-ins.
    void InsertPlugRows();
    // The sample rate the driver works at now.
    float SampleRate() { return RunState().sampleRate.load(); }

    // The setup sheet with the page of that index first (0 buses, 1 sampling, 2 trigger).
    void ShowSetupSheet(int page);

private:
    void MapRunCommands();
    void MapIdleOnlyCommands();
    void Export(bool csv);
    void EditTriggerText();
    void ManagePlugs();

    // ISaveCopyTarget
    CString FilePath() const override { return GetPathName(); }
    bool SaveOrdinary() override { return DoFileSave() != FALSE; }
    bool AskCopyName(CString* path) override;
    bool WriteCopy(const CString& path) override;

    CPlugHost* m_plugHost;  // owned by the document as its plug-in list
    ::CRunCommands m_runCommands;
    ExportSettings m_exportSettings;
};
