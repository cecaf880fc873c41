#include "plughost/PlugHost.h"

#include <algorithm>
#include <cstdio>

#include "ISampleSource.h"
#include "document/VynTraceDoc.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Paths.h"
#include "platform/core/Trace.h"

CPlugHost::~CPlugHost()
{
    m_entries.clear();
    for (const auto& [id, kept] : m_keptSettings)
        if (!kept.file.IsEmpty() && vyn::PathExists(kept.file)) std::remove(kept.file.GetString());
}

BOOL CPlugHost::Discover()
{
    const CString folder = vyn::JoinPath(vyn::GetProgramFolder(), "Plug");
    const std::vector<CString> files = vyn::ListFiles(folder, "*.plu");
    if (files.empty()) return FALSE;
    for (const CString& name : files) {
        const CString path = vyn::JoinPath(folder, name);
        auto known = std::find_if(m_entries.begin(), m_entries.end(),
                                  [&](const std::unique_ptr<CPlugEntry>& entry) { return entry->Path() == path; });
        if (known == m_entries.end()) {
            LoadNew(path);
            continue;
        }
        // Already loaded: it moves to the end, keeping its library and object.
        std::unique_ptr<CPlugEntry> entry = std::move(*known);
        m_entries.erase(known);
        m_entries.push_back(std::move(entry));
    }
    return TRUE;
}

int ProgramPlugLanguage()
{
    return ProgramCodePage() == kPlugLanguageChinese ? kPlugLanguageChinese : kPlugLanguageEnglish;
}

void CPlugHost::LoadNew(const CString& path)
{
    std::unique_ptr<CPlugEntry> entry;
    try {
        entry = std::make_unique<CPlugEntry>(path);
    } catch (const CException& e) {
        // A file that is no usable plug-in is passed over; the others still load.
        VYN_TRACE("plug", "plug-in skipped: %s", e.what());
        return;
    }
    // Settings the user left it with in this document come first; else those the document kept for
    // it, as an open would have read them had it been installed then.
    if (!RestoreKeptSettings(*entry)) ReadKeptBlock(*entry);
    m_entries.push_back(std::move(entry));
}

void CPlugHost::DropUnused()
{
    std::erase_if(m_entries, [](const std::unique_ptr<CPlugEntry>& entry) { return entry->used != kPlugUsed; });
}

int CPlugHost::FindByName(const CString& name) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i]->GetName() == name) return static_cast<int>(i);
    return -1;
}

CString CPlugHost::SettingsFileOf(const CString& id) const
{
    auto found = m_keptSettings.find(id);
    return found == m_keptSettings.end() ? CString() : found->second.file;
}

void CPlugHost::DeleteSettingsFile(const CString& id)
{
    const CString file = SettingsFileOf(id);
    if (!file.IsEmpty() && vyn::PathExists(file)) std::remove(file.GetString());
}

bool CPlugHost::RestoreKeptSettings(CPlugEntry& entry)
{
    const auto kept = m_keptSettings.find(entry.GetId());
    if (kept == m_keptSettings.end()) return false;
    const KeptSettings& settings = kept->second;
    // The file is read only where it still holds what was written to it.
    if (!settings.file.IsEmpty() && entry.LoadSettingsFromFile(settings.file) && SettingsBytes(entry) == settings.bytes)
        return true;
    VYN_TRACE("plug", "settings file of %s gone or changed: the %zu bytes kept beside it are read",
              entry.GetId().GetString(), settings.bytes.size());
    return TakeSettings(entry, settings.bytes);
}

void CPlugHost::AcceptChoices(const std::vector<BOOL>& checked)
{
    for (size_t i = 0; i < m_entries.size() && i < checked.size(); ++i) {
        CPlugEntry& entry = *m_entries[i];
        if (checked[i]) {
            if (entry.used != kPlugUsed) NotePutInUse(entry.GetId());
            entry.used = kPlugUsed;
        } else if (entry.used != kPlugLoaded) {
            entry.used = kPlugConfigured;
            KeepSettings(entry);
        }
    }
    DropUnused();
}

void CPlugHost::KeepSettings(CPlugEntry& entry)
{
    const CString id = entry.GetId();
    DeleteSettingsFile(id);
    KeptSettings& kept = m_keptSettings[id];
    kept = {CString(), SettingsBytes(entry)};
    try {
        kept.file = entry.SaveSettingsToTempFile();
    } catch (const CException& e) {
        VYN_TRACE("plug", "settings file of %s not written (its settings are kept in memory): %s", id.GetString(),
                  e.what());
    }
}

std::vector<IPlugSectionEntry*> CPlugHost::Entries()
{
    std::vector<IPlugSectionEntry*> list;
    for (auto& entry : m_entries)
        list.push_back(entry.get());
    return list;
}

const PlugCaptureInfo& CPlugHost::BuildCaptureInfo(const BusArray& buses, ISampleSource& source, float sampleRate)
{
    m_buses.clear();
    for (const BusDef& bus : buses)
        m_buses.push_back({bus.Mask, bus.Name});
    m_info.Buses = &m_buses;
    m_info.TriggerPos = source.GetTriggerPos();
    m_info.SampleRate = sampleRate;
    return m_info;
}
