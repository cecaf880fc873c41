#include "document/PlugList.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "document/DocumentStrings.h"
#include "document/PlugSectionLayout.h"
#include "platform/core/CArchive.h"
#include "platform/core/CodePage.h"
#include "platform/core/Trace.h"

namespace {

// The id of `frame` as text, for finding its plug-in and naming it; its bytes stay in the section.
CString IdOf(const std::vector<BYTE>& section, const PlugBlockFrame& frame)
{
    return CString(vyn::Gb18030ToUtf8(
        std::string_view(reinterpret_cast<const char*>(section.data() + frame.idStart), frame.idLength)));
}

// The settings `entry` writes.
std::vector<BYTE> SettingsBytes(IPlugSectionEntry& entry)
{
    CMemFile block;
    {
        CArchive blockArchive(&block, CArchive::store);
        entry.SerializeSettings(blockArchive);
        blockArchive.Close();
    }
    return block.Data();
}

}  // namespace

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
    // A kept block gives way once the user puts a plug-in of its id in use: that plug-in's settings
    // are current.
    std::vector<const KeptBytes*> kept;
    size_t keptBlocks = 0;
    for (const KeptBytes& part : m_kept) {
        if (part.blockId && part.givesWay && FindById(*part.blockId)) continue;
        kept.push_back(&part);
        keptBlocks += part.blockId ? 1 : 0;
    }
    if (m_cutCount && entries.empty() && kept.empty()) {
        // The file ended inside the count, and nothing has been put in use since: what it held of
        // the count goes back as it was.
        if (!m_cutCount->empty()) ar.Write(m_cutCount->data(), static_cast<UINT>(m_cutCount->size()));
        return;
    }
    const long long count = static_cast<long long>(entries.size() + keptBlocks) + m_countBeyondRead;
    ar << static_cast<int>(
        std::clamp<long long>(count, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    size_t written = 0;
    auto nextKept = kept.begin();
    // The kept bytes whose place has come: as many blocks written as came before them in the file.
    auto writeKept = [&](bool all) {
        for (; nextKept != kept.end() && (all || (*nextKept)->place <= written); ++nextKept) {
            const std::vector<BYTE>& bytes = (*nextKept)->bytes;
            ar.Write(bytes.data(), static_cast<UINT>(bytes.size()));
            written += (*nextKept)->blockId ? 1 : 0;
        }
    };
    for (IPlugSectionEntry* entry : entries) {
        writeKept(false);
        // The settings are written into memory first, so the size in front of them is the size
        // of exactly these bytes.
        const std::vector<BYTE> block = SettingsBytes(*entry);
        ar << entry->GetId();
        ar << static_cast<int>(block.size());
        if (!block.empty()) ar.Write(block.data(), static_cast<UINT>(block.size()));
        ++written;
    }
    writeKept(true);
}

// The plug-in reads its settings from an archive over its own block alone, so one that reads
// more or fewer bytes than it wrote cannot shift the rest of the file.
BOOL CPlugList::LoadEntrySettings(IPlugSectionEntry& entry, const std::vector<BYTE>& block, ULONGLONG* unread)
{
    CMemFile file(block.data(), static_cast<UINT>(block.size()));
    CArchive blockArchive(&file, CArchive::load);
    try {
        const BOOL read = entry.SerializeSettings(blockArchive);
        if (unread) *unread = blockArchive.RemainingBytes();
        return read;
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

CPlugList::BlockRead CPlugList::ReadBlock(IPlugSectionEntry& entry, const std::vector<BYTE>& block)
{
    ULONGLONG unread = 0;
    if (!LoadEntrySettings(entry, block, &unread)) return BlockRead::Refused;
    if (unread == 0) return BlockRead::Whole;
    VYN_TRACE("document", "plug-in \"%s\" read %llu of its %zu settings bytes", entry.GetId().GetString(),
              static_cast<unsigned long long>(block.size() - unread), block.size());
    return BlockRead::InPart;
}

bool CPlugList::ReadsAllSettingsOf(const std::vector<BYTE>& section, const PlugBlockFrame& frame)
{
    IPlugSectionEntry* entry = FindById(IdOf(section, frame));
    if (!entry) return true;
    const std::vector<BYTE> own = SettingsBytes(*entry);
    ULONGLONG unread = 0;
    const BOOL read =
        LoadEntrySettings(*entry,
                          std::vector<BYTE>(section.begin() + static_cast<std::ptrdiff_t>(frame.settingsStart),
                                            section.begin() + static_cast<std::ptrdiff_t>(frame.End())),
                          &unread);
    if (!LoadEntrySettings(*entry, own))
        VYN_TRACE("document", "plug-in \"%s\" did not take back its own %zu settings bytes", entry->GetId().GetString(),
                  own.size());
    return !read || unread == 0;
}

void CPlugList::LoadSection(CArchive& ar)
{
    DiscoverPlugs();
    m_damage = {};
    m_kept.clear();
    m_countBeyondRead = 0;
    m_cutCount.reset();
    try {
        LoadBlocks(ar);
    } catch (const CException& e) {
        VYN_TRACE("document", "plug-in section ends early or is damaged: %s", e.what());
        m_damage.sectionCut = true;
    }
    RemoveUnused();
}

// The section is the last part of the file: it is read whole and told into blocks by its count,
// the size in front of each plug-in's settings and the end of the file. Of a damaged section only
// what every explanation of the damage agrees on is read; the rest is kept as the file held it.
void CPlugList::LoadBlocks(CArchive& ar)
{
    if (ar.RemainingBytes() < sizeof(int)) {
        std::vector<BYTE> cut(static_cast<size_t>(ar.RemainingBytes()));
        if (!cut.empty()) ar.ReadExact(cut.data(), static_cast<UINT>(cut.size()));
        VYN_TRACE("document", "plug-in section ends inside its count (%zu bytes of it): they are kept as they are",
                  cut.size());
        m_cutCount = std::move(cut);
        m_damage.sectionCut = true;
        return;
    }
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
    const PlugSectionLayout layout =
        FindPlugBlocks(count, bytes, [&](const PlugBlockFrame& frame) { return ReadsAllSettingsOf(bytes, frame); });
    if (layout.damaged) {
        VYN_TRACE("document",
                  "plug-in section (count %d, %zu bytes) is not as written, %s: %zu blocks read, %zu lost%s", count,
                  bytes.size(), layout.repair, layout.blocks.size(), layout.lost.size(),
                  layout.unaccounted ? ", more may be lost" : "");
    }
    // Every byte outside the blocks read stays as the file held it, in its place among them.
    WrittenBack placed;
    size_t unreadFrom = 0;
    auto keepUnreadUpTo = [&](size_t end) {
        if (end <= unreadFrom) return;
        VYN_TRACE("document", "plug-in section: bytes %zu to %zu are not read and are kept as they are", unreadFrom,
                  end);
        Keep(std::nullopt,
             std::vector<BYTE>(bytes.begin() + static_cast<std::ptrdiff_t>(unreadFrom),
                               bytes.begin() + static_cast<std::ptrdiff_t>(end)),
             placed);
    };
    for (const PlugBlockFrame& frame : layout.blocks) {
        keepUnreadUpTo(frame.start);
        LoadBlock(bytes, frame, placed);
        unreadFrom = frame.End();
    }
    keepUnreadUpTo(bytes.size());
    for (const PlugBlockFrame& frame : layout.lost) {
        // A second damage can make a name inside some settings look like a lost block's id: only
        // an installed plug-in's id that no block read or kept is named; the rest is told as part
        // of the section that could not be read.
        const CString id = IdOf(bytes, frame);
        const bool met = std::find(placed.ids.begin(), placed.ids.end(), id) != placed.ids.end();
        VYN_TRACE("document", "plug-in section: the settings of \"%s\" cannot be found%s", id.GetString(),
                  met || !FindById(id) ? " (an id that cannot be told from damage: not named)" : "");
        if (!met && FindById(id)) m_damage.unreadPlugs.push_back(id);
    }
    m_countBeyondRead = static_cast<long long>(count) - static_cast<long long>(layout.blocks.size());
    m_damage.sectionCut = layout.damaged;
}

// One plug-in's block: read into the installed plug-in of its id, or kept as the file's bytes for
// writing back when none is installed, when it does not take the block whole, or when the block
// repeats an id met before.
void CPlugList::LoadBlock(const std::vector<BYTE>& section, const PlugBlockFrame& frame, WrittenBack& placed)
{
    const CString id = IdOf(section, frame);
    auto bytesOf = [&section](size_t first, size_t end) {
        return std::vector<BYTE>(section.begin() + static_cast<std::ptrdiff_t>(first),
                                 section.begin() + static_cast<std::ptrdiff_t>(end));
    };
    auto name = [&id](std::vector<CString>& named) {
        if (std::find(named.begin(), named.end(), id) == named.end()) named.push_back(id);
    };
    if (std::find(placed.ids.begin(), placed.ids.end(), id) != placed.ids.end()) {
        // Read over the first, it would lose whichever block the plug-in does not write back.
        VYN_TRACE("document", "plug-in \"%s\" has a block already: its next %zu settings bytes are kept",
                  id.GetString(), frame.settingsSize);
        Keep(id, bytesOf(frame.start, frame.End()), placed, false);
        name(m_damage.repeatedPlugs);
        return;
    }
    placed.ids.push_back(id);
    IPlugSectionEntry* entry = FindById(id);
    if (!entry) {
        VYN_TRACE("document", "plug-in \"%s\" is not held here: its %zu settings bytes are kept", id.GetString(),
                  frame.settingsSize);
        Keep(id, bytesOf(frame.start, frame.End()), placed);
        name(HoldsEveryInstalledPlug() ? m_damage.notInstalled : m_damage.notHeld);
        return;
    }
    const BlockRead read = ReadBlock(*entry, bytesOf(frame.settingsStart, frame.End()));
    if (read != BlockRead::Whole) {
        // What it refused or left unread may be all the user set up for it (its buses, its colours),
        // or a later build's fields: the block stays as read and is written back, until the
        // plug-in is set up anew.
        VYN_TRACE("document", "plug-in \"%s\" did not take its %zu settings bytes whole: they are kept as read",
                  id.GetString(), frame.settingsSize);
        Keep(id, bytesOf(frame.start, frame.End()), placed);
        name(read == BlockRead::Refused ? m_damage.refusedPlugs : m_damage.partlyReadPlugs);
        return;
    }
    entry->SetUsed();
    placed.inUse.push_back(entry);
}

void CPlugList::Keep(std::optional<CString> blockId, std::vector<BYTE> bytes, WrittenBack& placed, bool givesWay)
{
    const bool block = blockId.has_value();
    m_kept.push_back({std::move(blockId), std::move(bytes), placed.Blocks(), givesWay});
    placed.keptBlocks += block ? 1 : 0;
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
    // A paragraph for each list of plug-ins named, with the section's damage before the plug-ins
    // this machine lacks.
    auto addNamed = [&](UINT format, const std::vector<CString>& ids) {
        if (ids.empty()) return;
        CString part;
        part.Format(DocumentString(format), path, joined(ids).GetString());
        add(part);
    };
    addNamed(IDS_PLUG_SETTINGS_UNREADABLE, unreadPlugs);
    addNamed(IDS_PLUG_SETTINGS_REFUSED, refusedPlugs);
    addNamed(IDS_PLUG_SETTINGS_PARTLY_READ, partlyReadPlugs);
    addNamed(IDS_PLUG_BLOCK_REPEATED, repeatedPlugs);
    if (sectionCut) {
        CString part;
        part.Format(DocumentString(IDS_PLUG_SECTION_CUT), path);
        add(part);
    }
    addNamed(IDS_PLUGS_NOT_INSTALLED, notInstalled);
    return text;
}
