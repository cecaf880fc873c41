#include "PlugList.h"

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
        ar << entry->GetId();
        ar << entry->MeasureSettings();
        entry->SerializeSettings(ar);
    }
}

void CPlugList::LoadSection(CArchive& ar)
{
    DiscoverPlugs();
    int count = 0;
    ar >> count;
    if (count < 0 || static_cast<ULONGLONG>(count) * kMinimumEntryBytes > ar.RemainingBytes()) {
        VYN_TRACE("document", "plug-in section: a count of %d cannot fit the file", count);
        count = 0;
    }
    for (int i = 0; i < count; ++i) {
        CString id;
        int size = 0;
        ar >> id;
        if (id.IsEmpty()) break;
        ar >> size;
        if (size < 0 || static_cast<ULONGLONG>(size) > ar.RemainingBytes()) {
            VYN_TRACE("document", "plug-in section: settings of \"%s\" claim %d bytes past the end", id.GetString(),
                      size);
            break;
        }
        IPlugSectionEntry* entry = FindById(id);
        if (!entry) {
            // Settings of a plug-in that is not installed are passed over by their size.
            std::vector<BYTE> skipped(static_cast<size_t>(size));
            if (size) ar.ReadExact(skipped.data(), static_cast<UINT>(size));
            continue;
        }
        // The plug-in reads its settings itself; one that reads more or less than its block
        // leaves the rest of the section unframed, so reading stops there.
        const ULONGLONG before = ar.RemainingBytes();
        if (!entry->SerializeSettings(ar)) break;
        entry->SetUsed();
        if (before - ar.RemainingBytes() != static_cast<ULONGLONG>(size)) {
            VYN_TRACE("document", "plug-in \"%s\" read %llu bytes of its %d", id.GetString(),
                      static_cast<unsigned long long>(before - ar.RemainingBytes()), size);
            break;
        }
    }
    RemoveUnused();
}
