#pragma once
// CVynTraceDoc: the captures of one analyzer with their settings. It owns the device (through its
// holder), the sample source over the device's data, the buses, the trigger program in both forms,
// the repeat-run settings, the measurement list and the plug-ins in use. The acquisition thread
// drives its device while its view is active and shares the run state with it (DocumentRunState.h).
#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "BusDef.h"
#include "CompositeSource.h"
#include "DeviceRecords.h"
#include "TriggerStep.h"
#include "devices/DeviceHolder.h"
#include "document/AcquisitionLink.h"
#include "document/DocumentRunState.h"
#include "document/DriverSection.h"
#include "document/PlugList.h"
#include "document/SetupSheetLink.h"
#include "platform/ui/Frame.h"

class IWavePane;

// One measurement between two marks (the measurement list's record).
struct MeasureRecord {
    CString fromMark;
    CString toMark;
    CString third;  // not stored in the capture document
    int kind = 0;
};
using MeasureList = std::vector<MeasureRecord>;

// The program's code page (936 for the built-in Chinese texts) handed to drivers and the display.
int ProgramCodePage();
void SetProgramCodePage(int codePage);

class CVynTraceDoc : public CDocument {
public:
    static constexpr int kSimpleFormSelects = 3;  // Select1 to Select3
    static constexpr int kSimpleFormTexts = 16;   // Text1 to Text16
    static constexpr int kDefaultTriggerTypeSelection = 1;

    // Reads the default trigger table "ImmEx.dll" of the program folder; a missing file throws
    // CFileException, which ends the making of the document.
    CVynTraceDoc();
    ~CVynTraceDoc() override;

    // Chooses the analyzer and takes it; FALSE when the user cancels or no analyzer is installed.
    BOOL OnNewDocument() override;
    // Opens a capture file; a file whose analyzer is not available is refused and left untouched.
    BOOL OnOpenDocument(LPCTSTR path) override;
    // Saves when no other save of this document and no capture completion is under way.
    BOOL OnSaveDocument(LPCTSTR path) override;
    // The capture file (.wvx), stored or loaded by the archive's direction (CaptureFile.cpp).
    void Serialize(CArchive& ar) override;
    // Refuses while a run is requested.
    BOOL SaveModified() override;
    // Clearing the flag (a new, opened or saved document) also notes the document's settings as
    // they are now, so that later edits made anywhere (the display, the plug-ins, the lists) are
    // found by comparing with them.
    void SetModifiedFlag(BOOL modified = TRUE) override;
    // Notes the settings as they are now without touching the flag: the view calls it once the
    // display has taken the document's buses and plug-in rows.
    void NoteSavedSettings();
    // The view calls it once it has made the display's rows of the document just made or opened
    // (its buses and the plug-ins' rows): what making them changed is no edit, for the modified
    // flag and for the plug-in section's "nothing changed" (CPlugList::NoteSettingsAsFound).
    void NoteRowsMade();
    // True when the flag is set or the settings differ from those last noted (the flag is then
    // set as well).
    bool HasUnsavedChanges();

    // Takes the device as a new document does: the device's buses, its information, the sample
    // source's parts, the title and the language.
    void LoadDefaultBuses();
    // Re-reads the device information, channel count and sample rate (configuring a device that
    // needs it).
    void RefreshDeviceInfo();
    // While the setup sheet is open: its pods and buses follow the device's channel mode; the
    // candidate buses are the sheet's own (fromSheet 1, on a mode change) or the document's (0,
    // when the sheet opens). Buses using an unusable channel leave the sheet, not the document.
    void RefreshSetupSheet(int fromSheet);
    // While the setup sheet is open: the trigger capabilities the polling found go to its trigger
    // page.
    void RefreshTriggerCaps();
    // The open setup sheet (null while none is shown).
    void SetSetupSheet(ISetupSheetLink* sheet) { m_setupSheet = sheet; }
    ISetupSheetLink* SetupSheet() const { return m_setupSheet; }

    // The device. Every open document has one; null only while a document is being made.
    ILogicDevice* Device() const { return m_holder ? m_holder->Device() : nullptr; }
    CDeviceHolder* DeviceHolder() const { return m_holder.get(); }
    void TakeDeviceHolder(std::unique_ptr<CDeviceHolder> holder);

    // The display of the document's first view (set by the view; null without one).
    void SetDisplay(IWavePane* display) { m_display = display; }
    IWavePane* Display() const { return m_display; }
    // Index of the first display mark of that name, or -1.
    int MarkIndexByName(const CString& name) const;
    // Whether the display's trigger mark says the capture has no trigger (it was stopped first).
    bool HoldsNoTrigger() const;

    CCompositeSource& SampleSource() { return m_source; }
    BusArray& Buses() { return m_buses; }
    MeasureList& Measurements() { return m_measurements; }
    CPlugList& PlugList() { return *m_plugList; }
    void SetPlugList(std::unique_ptr<CPlugList> list) { m_plugList = std::move(list); }
    // The acquisition thread that may drive this document's device (null: none); the thread gives
    // it and takes it back when it stops. The refresh and the destructor wait on it.
    void SetAcquisitionLink(IAcquisitionLink* link) { m_acquisition.store(link); }
    IAcquisitionLink* AcquisitionLink() const { return m_acquisition.load(); }
    CDocumentRunState& RunState() { return m_run; }
    DeviceInfo GetDeviceInfo() const { return m_run.GetDeviceInfo(); }
    int ChannelCount() const { return m_channelCount; }

    // Trigger program.
    std::array<TriggerStep, kTriggerTableSize>& TriggerTable() { return m_triggerTable; }
    int TriggerCount() const { return m_triggerCount; }
    // Kept within the table: 0 to 256.
    void SetTriggerCount(int count);
    const char* TriggerText() const { return m_triggerText.data(); }
    // Longer texts are cut at the buffer's 32,767 characters.
    void SetTriggerText(const char* text);

    // The trigger editor's state file (a temporary file this document deletes).
    const CString& EditorStateFile() const { return m_editorStateFile; }
    void SetEditorStateFile(const CString& path);

    // True when the last load could not read the whole file (it then opens modified).
    bool PartlyRead() const { return m_partlyRead || m_plugDamage.Any(); }

    // Settings kept for the pages and the file.
    int m_triggerTypeSelection = kDefaultTriggerTypeSelection;
    std::array<CString, kSimpleFormSelects> m_selects;
    std::array<CString, kSimpleFormTexts> m_texts;
    int m_repeatSave = 0;
    CString m_repeatFolder;
    // Which files repeated runs write; not stored in the file, unticked in a new document. A file
    // opened with repeat save on ticks the capture document, so that repeated runs write something.
    int m_saveCaptureDocument = 0;
    int m_saveBinaryFile = 0;
    int m_saveCsvFile = 0;

private:
    void StoreFile(CArchive& ar);
    void LoadFile(CArchive& ar);
    void LoadOldestForm(CArchive& ar);
    void KeepRepeatSaveWriting();
    void LoadTriggerFields(CArchive& ar);
    void LoadEditorState(CArchive& ar);
    void LoadDevice(CArchive& ar);
    BOOL LoadDriverSectionSaying(CArchive& ar, const CString& name);
    void LoadListsAndDisplay(CArchive& ar, int version);
    void LoadMeasurements(CArchive& ar);
    void LoadBuses(CArchive& ar);
    void StoreEditorState(CArchive& ar);
    void DeleteEditorStateFile();
    void NotePartlyRead(const CException& e);
    // Tells the user what of the file could not be read (the document then opens modified) and which
    // plug-ins it names that are not installed; nothing when there is neither.
    void ReportPartlyRead(const char* path);
    // What the file holds besides the capture and the driver's section: the trigger settings, the
    // lists, the buses, the display's section and the plug-ins with their settings.
    std::vector<BYTE> SettingsImage();

    std::unique_ptr<CDeviceHolder> m_holder;
    CDriverBlobMemory m_driverBlob;  // the driver section's blob, kept between saves
    IWavePane* m_display = nullptr;
    ISetupSheetLink* m_setupSheet = nullptr;
    std::atomic<IAcquisitionLink*> m_acquisition{nullptr};
    CCompositeSource m_source;
    BusArray m_buses;
    MeasureList m_measurements;
    std::unique_ptr<CPlugList> m_plugList;
    CDocumentRunState m_run;
    int m_channelCount = 0;
    std::array<TriggerStep, kTriggerTableSize> m_triggerTable{};
    int m_triggerCount = 0;
    std::array<char, kTriggerTextSize> m_triggerText{};
    CString m_editorStateFile;
    bool m_partlyRead = false;
    CString m_partlyReadReason;
    PlugSectionDamage m_plugDamage;     // what the last load could not read of the plug-in section
    std::vector<BYTE> m_savedSettings;  // empty until noted with a display
};
