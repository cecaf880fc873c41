#include "document/PlugList.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "document/DocumentStrings.h"
#include "document/PlugSectionLayout.h"
#include "platform/core/CArchive.h"
#include "platform/core/CodePage.h"
#include "platform/core/Trace.h"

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
    // A kept block gives way once a plug-in of its id is in use: that plug-in's settings are current.
    std::vector<const KeptBlock*> kept;
    for (const KeptBlock& block : m_kept)
        if (!FindById(block.id)) kept.push_back(&block);
    ar << static_cast<int>(entries.size() + kept.size());
    size_t written = 0;
    auto nextKept = kept.begin();
    auto writeKeptDue = [&] {
        for (; nextKept != kept.end() && (*nextKept)->place <= written; ++nextKept, ++written)
            WriteBlock(ar, (*nextKept)->id, (*nextKept)->settings);
    };
    for (IPlugSectionEntry* entry : entries) {
        writeKeptDue();
        // The settings are written into memory first, so the size in front of them is the size
        // of exactly these bytes.
        CMemFile block;
        {
            CArchive blockArchive(&block, CArchive::store);
            entry->SerializeSettings(blockArchive);
            blockArchive.Close();
        }
        WriteBlock(ar, entry->GetId(), block.Data());
        ++written;
    }
    for (; nextKept != kept.end(); ++nextKept)
        WriteBlock(ar, (*nextKept)->id, (*nextKept)->settings);
}

void CPlugList::WriteBlock(CArchive& ar, const CString& id, const std::vector<BYTE>& settings)
{
    ar << id;
    ar << static_cast<int>(settings.size());
    if (!settings.empty()) ar.Write(settings.data(), static_cast<UINT>(settings.size()));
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
    m_kept.clear();
    try {
        LoadBlocks(ar);
    } catch (const CException& e) {
        VYN_TRACE("document", "plug-in section ends early or is damaged: %s", e.what());
        m_damage.sectionCut = true;
    }
    RemoveUnused();
}

// The section is the last part of the file: it is read whole and told into blocks by its count,
// the size in front of each plug-in's settings and the end of the file, so that a damaged frame
// field loses as little as it can and every plug-in it does lose is named.
void CPlugList::LoadBlocks(CArchive& ar)
{
    int count = 0;
    ar >> count;
    const ULONGLONG remaining = ar.RemainingBytes();
    if (remaining > std::numeric_limits<UINT>::max()) {
        VYN_TRACE("document", "plug-in section of %llu bytes cannot be a plug-in section",
                  static_cast<unsigned long long>(remaining));
        m_damage.sectionCut = true;
        return;
    }
    std::vector<BYTE> bytes(static_cast<size_t>(remaining));
    if (!bytes.empty()) ar.ReadExact(bytes.data(), static_cast<UINT>(bytes.size()));
    const PlugSectionLayout layout = FindPlugBlocks(count, bytes);
    if (layout.damaged) {
        VYN_TRACE("document",
                  "plug-in section (count %d, %zu bytes) is not as written, %s: %zu blocks read, %zu lost%s", count,
                  bytes.size(), layout.repair, layout.blocks.size(), layout.lost.size(),
                  layout.unaccounted ? ", more may be lost" : "");
    }
    // Blocks read and blocks lost, in file order, so that what is named follows the file.
    std::vector<std::pair<const PlugBlockFrame*, bool>> inFileOrder;
    for (const PlugBlockFrame& frame : layout.blocks)
        inFileOrder.emplace_back(&frame, false);
    for (const PlugBlockFrame& frame : layout.lost)
        inFileOrder.emplace_back(&frame, true);
    std::sort(inFileOrder.begin(), inFileOrder.end(),
              [](const auto& a, const auto& b) { return a.first->idStart < b.first->idStart; });
    std::vector<IPlugSectionEntry*> inUse;
    for (const auto& [frame, lost] : inFileOrder) {
        const auto id = CString(vyn::Gb18030ToUtf8(
            std::string_view(reinterpret_cast<const char*>(bytes.data() + frame->idStart), frame->idLength)));
        if (lost) {
            VYN_TRACE("document", "plug-in section: the settings of \"%s\" cannot be found", id.GetString());
            m_damage.unreadPlugs.push_back(id);
            continue;
        }
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(frame->settingsStart);
        LoadBlock(id, std::vector<BYTE>(first, first + static_cast<std::ptrdiff_t>(frame->settingsSize)), inUse);
    }
    m_damage.sectionCut = layout.unaccounted;
    m_damage.framingRepaired = layout.damaged && layout.lost.empty() && !layout.unaccounted;
}

// One plug-in's block: read into the installed plug-in of its id, or kept for writing back when
// none is installed. `inUse` holds the plug-ins put in use so far, each counted once for the place
// of a kept block.
void CPlugList::LoadBlock(const CString& id, std::vector<BYTE> settings, std::vector<IPlugSectionEntry*>& inUse)
{
    IPlugSectionEntry* entry = FindById(id);
    if (!entry) {
        VYN_TRACE("document", "plug-in \"%s\" is not held here: its %zu settings bytes are kept", id.GetString(),
                  settings.size());
        Keep(id, std::move(settings), inUse);
        std::vector<CString>& named = HoldsEveryInstalledPlug() ? m_damage.notInstalled : m_damage.notHeld;
        if (std::find(named.begin(), named.end(), id) == named.end()) named.push_back(id);
        return;
    }
    if (!LoadEntrySettings(*entry, settings)) {
        // What it refused may be all the user set up for it (its buses, its colours): the block
        // stays as read and is written back, until the plug-in is set up anew.
        VYN_TRACE("document", "plug-in \"%s\" refused its %zu settings bytes: they are kept as read", id.GetString(),
                  settings.size());
        Keep(id, std::move(settings), inUse);
        m_damage.refusedPlugs.push_back(id);
        return;
    }
    entry->SetUsed();
    if (std::find(inUse.begin(), inUse.end(), entry) == inUse.end()) inUse.push_back(entry);
}

void CPlugList::Keep(const CString& id, std::vector<BYTE> settings, const std::vector<IPlugSectionEntry*>& inUse)
{
    m_kept.push_back({id, std::move(settings), inUse.size() + m_kept.size()});
}

CString PlugSectionDamage::Describe(const char* path) const
{
    auto joined = [](const std::vector<CString>& ids) {
        CString names;
        for (const CString& id : ids)
            names += (names.IsEmpty() ? "" : ", ") + id;
        return names;
    };
    CString text;
    auto add = [&text](const CString& paragraph) { text += (text.IsEmpty() ? "" : "\n\n") + paragraph; };
    CString part;
    if (!unreadPlugs.empty()) {
        part.Format(DocumentString(IDS_PLUG_SETTINGS_UNREADABLE), path, joined(unreadPlugs).GetString());
        add(part);
    }
    if (!refusedPlugs.empty()) {
        part.Format(DocumentString(IDS_PLUG_SETTINGS_REFUSED), path, joined(refusedPlugs).GetString());
        add(part);
    }
    if (sectionCut) {
        part.Format(DocumentString(IDS_PLUG_SECTION_CUT), path);
        add(part);
    }
    if (framingRepaired) {
        part.Format(DocumentString(IDS_PLUG_SECTION_REPAIRED), path);
        add(part);
    }
    if (!notInstalled.empty()) {
        part.Format(DocumentString(IDS_PLUGS_NOT_INSTALLED), path, joined(notInstalled).GetString());
        add(part);
    }
    return text;
}
