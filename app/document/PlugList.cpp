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

CPlugList::KeptOrder CPlugList::OrderKept(const std::vector<IPlugSectionEntry*>& entries) const
{
    KeptOrder order;
    order.afterEntry.resize(entries.size());
    std::vector<size_t>* target = &order.front;
    for (const FileRun& run : m_runs) {
        if (run.readId) {
            const auto entry = std::find_if(entries.begin(), entries.end(),
                                            [&run](IPlugSectionEntry* e) { return e->GetId() == *run.readId; });
            if (entry != entries.end())
                target = &order.afterEntry[static_cast<size_t>(entry - entries.begin())].emplace();
        }
        target->insert(target->end(), run.kept.begin(), run.kept.end());
    }
    return order;
}

// The plug-ins put in use since the open come first, each with its own settings; then what the
// file held, run by run, each plug-in read from it with its current settings. A repeated block is
// never written before the first block of its id: right after it when that is a plug-in in use
// (and not at all once that plug-in is out of use), else in its place in the file or, when its
// place comes first, right after the kept block.
std::vector<CPlugList::Piece> CPlugList::PiecesToWrite(const std::vector<IPlugSectionEntry*>& entries)
{
    const KeptOrder order = OrderKept(entries);
    std::vector<Piece> pieces;
    std::vector<bool> placed(m_kept.size(), false);
    std::vector<CString> firstWritten;  // ids whose first block is written
    std::vector<size_t> waiting;        // repeats whose place came before the first block of their id
    auto place = [&](size_t index) {
        pieces.push_back({nullptr, &m_kept[index]});
        placed[index] = true;
    };
    auto addEntry = [&](IPlugSectionEntry* entry) {
        const CString id = entry->GetId();
        pieces.push_back({entry, nullptr});
        firstWritten.push_back(id);
        for (size_t index = 0; index < m_kept.size(); ++index)
            if (!placed[index] && m_kept[index].repeat && *m_kept[index].blockId == id) place(index);
    };
    auto addKept = [&](const std::vector<size_t>& indexes) {
        for (const size_t index : indexes) {
            const KeptBytes& part = m_kept[index];
            if (placed[index]) continue;
            if (part.repeat) {
                if (std::find(firstWritten.begin(), firstWritten.end(), *part.blockId) != firstWritten.end())
                    place(index);
                else
                    waiting.push_back(index);
                continue;
            }
            // A kept block gives way once the user puts a plug-in of its id in use: that plug-in's
            // settings are current, and are written in its place.
            if (IPlugSectionEntry* entry = part.blockId ? FindById(*part.blockId) : nullptr) {
                addEntry(entry);
                continue;
            }
            place(index);
            if (!part.blockId) continue;
            firstWritten.push_back(*part.blockId);
            for (const size_t repeat : waiting)
                if (!placed[repeat] && m_kept[repeat].blockId == part.blockId) place(repeat);
        }
    };
    auto hasKeptBlock = [this](IPlugSectionEntry* entry) {
        const CString id = entry->GetId();
        return std::any_of(m_kept.begin(), m_kept.end(),
                           [&id](const KeptBytes& part) { return !part.repeat && part.blockId == id; });
    };
    for (size_t i = 0; i < entries.size(); ++i)
        if (!order.afterEntry[i] && !hasKeptBlock(entries[i])) addEntry(entries[i]);
    addKept(order.front);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!order.afterEntry[i]) continue;
        addEntry(entries[i]);
        addKept(*order.afterEntry[i]);
    }
    return pieces;
}

void CPlugList::StoreSection(CArchive& ar)
{
    RemoveUnused();
    const std::vector<Piece> pieces = PiecesToWrite(Entries());
    if (m_cutCount && pieces.empty()) {
        // The file ended inside the count, and nothing has been put in use since: what it held of
        // the count goes back as it was.
        if (!m_cutCount->empty()) ar.Write(m_cutCount->data(), static_cast<UINT>(m_cutCount->size()));
        return;
    }
    const auto blocks = std::count_if(pieces.begin(), pieces.end(),
                                      [](const Piece& piece) { return piece.entry || piece.kept->blockId; });
    const long long count = static_cast<long long>(blocks) + m_countBeyondRead;
    ar << static_cast<int>(
        std::clamp<long long>(count, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    for (const Piece& piece : pieces) {
        if (piece.kept) {
            ar.Write(piece.kept->bytes.data(), static_cast<UINT>(piece.kept->bytes.size()));
            continue;
        }
        // The settings are written into memory first, so the size in front of them is the size
        // of exactly these bytes.
        const std::vector<BYTE> block = SettingsBytes(*piece.entry);
        ar << piece.entry->GetId();
        ar << static_cast<int>(block.size());
        if (!block.empty()) ar.Write(block.data(), static_cast<UINT>(block.size()));
    }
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

CPlugList::BlockRead CPlugList::ReadBlock(IPlugSectionEntry& entry, const std::vector<BYTE>& block, ULONGLONG& unread)
{
    unread = 0;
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
    m_runs.assign(1, FileRun{});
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
    BlocksMet met;
    size_t unreadFrom = 0;
    auto keepUnreadUpTo = [&](size_t end) {
        if (end <= unreadFrom) return;
        VYN_TRACE("document", "plug-in section: bytes %zu to %zu are not read and are kept as they are", unreadFrom,
                  end);
        Keep(std::nullopt, std::vector<BYTE>(bytes.begin() + static_cast<std::ptrdiff_t>(unreadFrom),
                                             bytes.begin() + static_cast<std::ptrdiff_t>(end)));
    };
    for (const PlugBlockFrame& frame : layout.blocks) {
        keepUnreadUpTo(frame.start);
        LoadBlock(bytes, frame, met);
        unreadFrom = frame.End();
    }
    keepUnreadUpTo(bytes.size());
    NameBlocksInUnreadTails(bytes, met);
    for (const PlugBlockFrame& frame : layout.lost) {
        // A second damage can make a name inside some settings look like a lost block's id: only
        // an installed plug-in's id that no block read or kept is named; the rest is told as part
        // of the section that could not be read.
        const CString id = IdOf(bytes, frame);
        const bool known = std::find(met.ids.begin(), met.ids.end(), id) != met.ids.end();
        VYN_TRACE("document", "plug-in section: the settings of \"%s\" cannot be found%s", id.GetString(),
                  known || !FindById(id) ? " (an id that cannot be told from damage: not named)" : "");
        if (!known && FindById(id)) m_damage.unreadPlugs.push_back(id);
    }
    m_countBeyondRead = static_cast<long long>(count) - static_cast<long long>(layout.blocks.size());
    m_damage.sectionCut = layout.damaged;
}

// One plug-in's block: read into the installed plug-in of its id, or kept as the file's bytes for
// writing back when none is installed, when it does not take the block whole, or when the block
// repeats an id met before.
void CPlugList::LoadBlock(const std::vector<BYTE>& section, const PlugBlockFrame& frame, BlocksMet& met)
{
    const CString id = IdOf(section, frame);
    auto bytesOf = [&section](size_t first, size_t end) {
        return std::vector<BYTE>(section.begin() + static_cast<std::ptrdiff_t>(first),
                                 section.begin() + static_cast<std::ptrdiff_t>(end));
    };
    auto name = [&id](std::vector<CString>& named) {
        if (std::find(named.begin(), named.end(), id) == named.end()) named.push_back(id);
    };
    if (std::find(met.ids.begin(), met.ids.end(), id) != met.ids.end()) {
        // Read over the first, it would lose whichever block the plug-in does not write back.
        VYN_TRACE("document", "plug-in \"%s\" has a block already: its next %zu settings bytes are kept",
                  id.GetString(), frame.settingsSize);
        Keep(id, bytesOf(frame.start, frame.End()), true);
        name(m_damage.repeatedPlugs);
        return;
    }
    met.ids.push_back(id);
    IPlugSectionEntry* entry = FindById(id);
    if (!entry) {
        VYN_TRACE("document", "plug-in \"%s\" is not held here: its %zu settings bytes are kept", id.GetString(),
                  frame.settingsSize);
        Keep(id, bytesOf(frame.start, frame.End()));
        name(HoldsEveryInstalledPlug() ? m_damage.notInstalled : m_damage.notHeld);
        return;
    }
    ULONGLONG unread = 0;
    const BlockRead read = ReadBlock(*entry, bytesOf(frame.settingsStart, frame.End()), unread);
    if (read != BlockRead::Whole) {
        // What it refused or left unread may be all the user set up for it (its buses, its colours),
        // or a later build's fields: the block stays as read and is written back, until the
        // user puts the plug-in in use again.
        VYN_TRACE("document", "plug-in \"%s\" did not take its %zu settings bytes whole: they are kept as read",
                  id.GetString(), frame.settingsSize);
        Keep(id, bytesOf(frame.start, frame.End()));
        name(read == BlockRead::Refused ? m_damage.refusedPlugs : m_damage.partlyReadPlugs);
        if (read == BlockRead::InPart) met.unreadTails.emplace_back(frame.End() - unread, frame.End());
        return;
    }
    entry->SetUsed();
    m_runs.push_back({id, {}});
}

// What a plug-in left unread may be whole blocks of others: its size made larger took them in (the
// count made smaller with it, or the section would not frame). Their plug-ins are not in use, and
// are named; their bytes are kept inside the block that took them in.
void CPlugList::NameBlocksInUnreadTails(const std::vector<BYTE>& section, const BlocksMet& met)
{
    for (const auto& [start, end] : met.unreadTails) {
        for (const PlugBlockFrame& inner : WholeBlocksIn(section, start, end)) {
            const CString id = IdOf(section, inner);
            const bool known = std::find(met.ids.begin(), met.ids.end(), id) != met.ids.end();
            VYN_TRACE("document", "plug-in section: a block of \"%s\" lies in what a plug-in left unread%s",
                      id.GetString(), known || !FindById(id) ? " (not named)" : "");
            auto& unread = m_damage.unreadPlugs;
            if (!known && FindById(id) && std::find(unread.begin(), unread.end(), id) == unread.end())
                unread.push_back(id);
        }
    }
}

void CPlugList::Keep(std::optional<CString> blockId, std::vector<BYTE> bytes, bool repeat)
{
    m_kept.push_back({std::move(blockId), std::move(bytes), repeat});
    m_runs.back().kept.push_back(m_kept.size() - 1);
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
