#pragma once
// The document's list of plug-ins in use, as far as its file goes: the framing of the plug-in
// section (count, then per plug-in its id, the byte size of its settings and the settings). The
// plug-in host fills the list and gives each entry its settings; this class keeps the section's
// layout and its checks in one place.
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Types.h"

class CArchive;

// One plug-in's part of the section.
class IPlugSectionEntry {
public:
    virtual ~IPlugSectionEntry() = default;
    virtual CString GetId() = 0;
    // The byte size that SerializeSettings writes.
    virtual int MeasureSettings() = 0;
    // The plug-in's own Serialize on the document's archive; 0 when loading failed.
    virtual BOOL SerializeSettings(CArchive& ar) = 0;
    virtual void SetUsed() = 0;
};

// What the last load of the section could not read.
struct PlugSectionDamage {
    // Installed plug-ins whose settings were refused or cut off by the end of the file, in file order.
    std::vector<CString> unreadPlugs;
    // The section itself ended early or was damaged (its count, an id or a settings size), so
    // the plug-ins it names after that point are not known.
    bool sectionCut = false;
    bool Any() const { return sectionCut || !unreadPlugs.empty(); }
};

class CPlugList {
public:
    virtual ~CPlugList() = default;

    // Writes or reads the plug-in section of the capture document. Reading never throws: what it
    // cannot read is left out and told by LoadDamage.
    void SerializePlugList(CArchive& ar);
    const PlugSectionDamage& LoadDamage() const { return m_damage; }

protected:
    // The plug-in host's part: find the installed plug-ins, drop those not in use, the entries in
    // list order, and the first entry with an id. Without a host the list is empty.
    virtual void DiscoverPlugs() {}
    virtual void RemoveUnused() {}
    virtual std::vector<IPlugSectionEntry*> Entries() { return {}; }
    virtual IPlugSectionEntry* FindById(const CString& id);

private:
    void StoreSection(CArchive& ar);
    void LoadSection(CArchive& ar);
    void LoadEntries(CArchive& ar);
    static BOOL LoadEntrySettings(IPlugSectionEntry& entry, const std::vector<BYTE>& block);

    PlugSectionDamage m_damage;
};
