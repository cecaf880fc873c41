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

class CPlugList {
public:
    virtual ~CPlugList() = default;

    // Writes or reads the plug-in section of the capture document.
    void SerializePlugList(CArchive& ar);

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
    static BOOL LoadEntrySettings(IPlugSectionEntry& entry, const std::vector<BYTE>& block);
};
