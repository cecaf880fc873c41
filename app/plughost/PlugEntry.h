#pragma once
// CPlugEntry: one loaded plug-in library and the ILogicPlug object it created. The object is
// deleted before the library is freed. Its settings travel through temporary files while it is
// switched off, and through the plug-in section of the capture document while it is in use.
#include <functional>
#include <memory>

#include "ILogicPlug.h"
#include "document/PlugList.h"
#include "platform/core/DynamicLibrary.h"

enum PlugUse : int {
    kPlugLoaded = 0,      // found by discovery, not in use
    kPlugUsed = 1,        // in use by the document
    kPlugConfigured = 2,  // configured or switched off in the open manager, not in use
};

class CPlugEntry final : public IPlugSectionEntry {
public:
    // Loads the library and creates its plug-in. Throws CException saying why when the file is
    // not a library, lacks CreatePlug, or CreatePlug gives no object.
    explicit CPlugEntry(const CString& path);
    ~CPlugEntry() override;
    CPlugEntry(const CPlugEntry&) = delete;
    CPlugEntry& operator=(const CPlugEntry&) = delete;

    const CString& Path() const { return m_path; }
    ILogicPlug* Plug() const { return m_plug; }
    int used = kPlugLoaded;

    CString GetName() const;
    CString GetVersion() const;
    CString GetDescription() const;
    CString GetId() override;

    // A new temporary file holding the plug-in's settings; its path.
    CString SaveSettingsToTempFile();
    // Loads the settings from such a file; FALSE for an empty or unreadable file or settings the
    // plug-in refuses.
    BOOL LoadSettingsFromFile(const CString& path);

    // Tells `listener` of settings the user confirms later in the plug-in's modeless settings
    // window (the older framework's plug-ins, whose ShowSetup only shows it); an empty listener
    // stops that. Plug-ins without such a window never call it.
    void SetConfirmedListener(std::function<void()> listener);
    // The library's export that says why the plug-in's last trigger request built nothing; null
    // when it has none.
    TriggerRefusalProc TriggerRefusal() const;
    // Why the plug-in's last Analyze refused the capture, in its language; empty when it did not
    // refuse or does not say (its library has no such export).
    CString AnalysisRefusal() const;

    // The document's plug-in section (IPlugSectionEntry).
    int MeasureSettings() override;
    BOOL SerializeSettings(CArchive& ar) override;
    void SetUsed() override { used = kPlugUsed; }

private:
    using TextSlot = int (ILogicPlug::*)(char*);
    CString Text(TextSlot slot) const;

    static void NotifyConfirmed(void* entry);

    CString m_path;
    HMODULE m_library = nullptr;
    ILogicPlug* m_plug = nullptr;
    std::function<void()> m_confirmed;
};
