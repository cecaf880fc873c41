#include "document/PlugList.h"

#include "platform/core/CArchive.h"
#include "platform/core/Trace.h"

namespace {
constexpr int kMinimumEntryBytes = 1 + 4;  // an empty id and a size
}

IPlugSectionEntry* CPlugList::FindById(const CString& id)
{
    for (IPlugSectionEntry* entry : Entries())
        if (entry->GetId() == id) return entry;
    return nullptr;
}

void CPlugList::SerializePlugList(CArchive& ar)
{
    if (ar.IsStoring())
        StoreSection(ar);
    else
        LoadSection(ar);
}

void CPlugList::StoreSection(CArchive& ar)
{
    RemoveUnused();
    const std::vector<IPlugSectionEntry*> entries = Entries();
    ar << static_cast<int>(entries.size());
    for (IPlugSectionEntry* entry : entries) {
        // The settings are written into memory first, so the size in front of them is the size
        // of exactly these bytes.
        CMemFile block;
        {
            CArchive blockArchive(&block, CArchive::store);
            entry->SerializeSettings(blockArchive);
            blockArchive.Close();
        }
        const std::vector<BYTE>& bytes = block.Data();
        ar << entry->GetId();
        ar << static_cast<int>(bytes.size());
        if (!bytes.empty()) ar.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    }
}

// The plug-in reads its settings from an archive over its own block alone, so one that reads
// more or fewer bytes than it wrote cannot shift the rest of the file.
BOOL CPlugList::LoadEntrySettings(IPlugSectionEntry& entry, const std::vector<BYTE>& block)
{
    CMemFile file(block.data(), static_cast<UINT>(block.size()));
    CArchive blockArchive(&file, CArchive::load);
    try {
        return entry.SerializeSettings(blockArchive);
    } catch (const CArchiveException& e) {
        VYN_TRACE("document", "plug-in \"%s\" read past its %zu settings bytes: %s", entry.GetId().GetString(),
                  block.size(), e.what());
        return FALSE;
    } catch (const CException& e) {
        // Whatever else a plug-in raises while reading is its refusal, not the document's.
        VYN_TRACE("document", "plug-in \"%s\" failed reading its settings: %s", entry.GetId().GetString(), e.what());
        return FALSE;
    }
}

void CPlugList::LoadSection(CArchive& ar)
{
    DiscoverPlugs();
    m_damage = {};
    try {
        LoadEntries(ar);
    } catch (const CException& e) {
        VYN_TRACE("document", "plug-in section ends early or is damaged: %s", e.what());
        m_damage.sectionCut = true;
    }
    RemoveUnused();
}

// Each entry's settings are framed by their size: a plug-in that refuses its own block is left
// out and the next entry is read. Only a count, id or size that cannot be right ends the section.
void CPlugList::LoadEntries(CArchive& ar)
{
    int count = 0;
    ar >> count;
    if (count < 0 || static_cast<ULONGLONG>(count) * kMinimumEntryBytes > ar.RemainingBytes()) {
        VYN_TRACE("document", "plug-in section: a count of %d cannot fit the file", count);
        m_damage.sectionCut = true;
        return;
    }
    for (int i = 0; i < count; ++i) {
        CString id;
        int size = 0;
        ar >> id;
        if (id.IsEmpty()) break;
        ar >> size;
        IPlugSectionEntry* entry = FindById(id);
        if (size < 0 || static_cast<ULONGLONG>(size) > ar.RemainingBytes()) {
            VYN_TRACE("document", "plug-in section: settings of \"%s\" claim %d bytes past the end", id.GetString(),
                      size);
            if (entry) m_damage.unreadPlugs.push_back(id);
            m_damage.sectionCut = true;
            return;
        }
        std::vector<BYTE> block(static_cast<size_t>(size));
        if (size) ar.ReadExact(block.data(), static_cast<UINT>(size));
        // Settings of a plug-in that is not installed are passed over.
        if (!entry) continue;
        if (!LoadEntrySettings(*entry, block)) {
            VYN_TRACE("document", "plug-in \"%s\" refused its %d settings bytes; the next entry is read",
                      id.GetString(), size);
            m_damage.unreadPlugs.push_back(id);
            continue;
        }
        entry->SetUsed();
    }
}
