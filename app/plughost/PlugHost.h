#pragma once
// CPlugHost: the document's plug-ins (the list the capture file's plug-in section is made of) with
// what the program does with them: discovery of "Plug/*.plu", dropping those not in use, the
// settings kept in temporary files for plug-ins switched off, and the record the plug-ins are given.
#include <map>
#include <memory>
#include <vector>

#include "BusDef.h"
#include "ILogicPlug.h"
#include "document/PlugList.h"
#include "plughost/PlugEntry.h"

class ISampleSource;

// The plug-ins' language (kPlugLanguageChinese or kPlugLanguageEnglish) that matches the program's.
int ProgramPlugLanguage();

class CPlugHost final : public CPlugList {
public:
    CPlugHost() = default;
    // Drops every plug-in, then deletes the settings files it still names.
    ~CPlugHost() override;

    // Loads every "Plug/*.plu" of the program folder not loaded yet; one already loaded moves to
    // the end of the list. FALSE when the folder holds none.
    BOOL Discover();
    // Drops every entry not in use, deleting its plug-in before freeing its library.
    void DropUnused();

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    CPlugEntry& GetEntry(int index) { return *m_entries[static_cast<size_t>(index)]; }
    // Index of the first entry whose name is `name`, or -1.
    int FindByName(const CString& name) const;

    // The plug-in manager's OK: checked[i] belongs to entry i. A plug-in switched off keeps its
    // settings in a temporary file, found again by its identifier when it is loaded later.
    void AcceptChoices(const std::vector<BOOL>& checked);
    // The settings file kept for a plug-in identifier (empty when none).
    CString SettingsFileOf(const CString& id) const;

    // The record handed to the plug-ins, rebuilt from the document's buses before each use.
    const PlugCaptureInfo& BuildCaptureInfo(const BusArray& buses, ISampleSource& source, float sampleRate);
    const PlugCaptureInfo& CaptureInfo() const { return m_info; }

    // What the last analysis told the user of the plug-ins that refused the capture (empty: none).
    CString toldRefusals;

protected:
    void DiscoverPlugs() override { Discover(); }
    void RemoveUnused() override { DropUnused(); }
    std::vector<IPlugSectionEntry*> Entries() override;

private:
    void LoadNew(const CString& path);
    void KeepSettings(CPlugEntry& entry);
    void DeleteSettingsFile(const CString& id);
    // Gives a plug-in loaded again the settings it was switched off with; false when it has none.
    bool RestoreKeptSettings(CPlugEntry& entry);

    // A switched-off plug-in's settings: in their temporary file, and as bytes beside it, for a
    // file that could not be written or is gone or changed by the time the plug-in comes back.
    struct KeptSettings {
        CString file;  // empty when it could not be written
        std::vector<BYTE> bytes;
    };
    std::vector<std::unique_ptr<CPlugEntry>> m_entries;
    // Keyed by the plug-in's identifier, not the name it shows, which changes with the language.
    std::map<CString, KeptSettings> m_keptSettings;
    PlugBusArray m_buses;
    PlugCaptureInfo m_info;
};
