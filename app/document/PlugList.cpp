#include "document/PlugList.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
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

// The id of `frame` as the box names it: a byte no id holds (a control character, which damage put
// there) is shown as "?".
CString ShownIdOf(const std::vector<BYTE>& section, const PlugBlockFrame& frame)
{
    std::string id(reinterpret_cast<const char*>(section.data() + frame.idStart), frame.idLength);
    for (char& c : id)
        if (static_cast<BYTE>(c) < 0x20 || c == 0x7F) c = '?';
    return CString(vyn::Gb18030ToUtf8(id));
}

// Adds `id` to `named` unless it is there already.
void NameOnce(std::vector<CString>& named, const CString& id)
{
    if (std::find(named.begin(), named.end(), id) == named.end()) named.push_back(id);
}

// The settings bytes of `frame`.
std::vector<BYTE> SettingsOf(const std::vector<BYTE>& section, const PlugBlockFrame& frame)
{
    return std::vector<BYTE>(section.begin() + static_cast<std::ptrdiff_t>(frame.settingsStart),
                             section.begin() + static_cast<std::ptrdiff_t>(frame.End()));
}

// The block of `frame` as a save writes it: the id's length prefix, the id, the size of exactly the
// settings found and the settings. The file's own prefix and size may be what a damage changed,
// and a section is read again by them.
std::vector<BYTE> WellFramedBlock(const std::vector<BYTE>& section, const PlugBlockFrame& frame)
{
    constexpr size_t kByteLengthEscape = 0xFF;
    std::vector<BYTE> block;
    auto append = [&block](const auto& value) {
        const auto* bytes = reinterpret_cast<const BYTE*>(&value);
        block.insert(block.end(), bytes, bytes + sizeof value);
    };
    if (frame.idLength < kByteLengthEscape) {
        append(static_cast<BYTE>(frame.idLength));
    } else {
        append(static_cast<BYTE>(kByteLengthEscape));
        append(static_cast<WORD>(frame.idLength));
    }
    const auto at = [&section](size_t offset) { return section.begin() + static_cast<std::ptrdiff_t>(offset); };
    block.insert(block.end(), at(frame.idStart), at(frame.idStart + frame.idLength));
    append(static_cast<std::int32_t>(frame.settingsSize));
    block.insert(block.end(), at(frame.settingsStart), at(frame.End()));
    return block;
}

}  // namespace

std::vector<BYTE> CPlugList::SettingsBytes(IPlugSectionEntry& entry)
{
    CMemFile block;
    {
        CArchive blockArchive(&block, CArchive::store);
        entry.SerializeSettings(blockArchive);
        blockArchive.Close();
    }
    return block.Data();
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

CPlugList::UsedSettings CPlugList::SettingsInUse()
{
    UsedSettings used;
    for (IPlugSectionEntry* entry : Entries())
        used.emplace_back(entry->GetId(), SettingsBytes(*entry));
    std::sort(used.begin(), used.end());
    return used;
}

// The section's one rule for saving. Nothing changed since the open: the section goes back as the
// file held it, damage and all, so a save loses nothing. Anything changed: a well-formed section.
void CPlugList::StoreSection(CArchive& ar)
{
    RemoveUnused();
    if (m_asRead && !m_keptGaveWay && SettingsInUse() == m_usedAtOpen) {
        if (!m_asRead->empty()) ar.Write(m_asRead->data(), static_cast<UINT>(m_asRead->size()));
        return;
    }
    const std::vector<Piece> pieces = WellFormedPieces(Entries());
    ar << static_cast<int>(pieces.size());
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
    KeptBlocksGiveWay(pieces);
}

// A kept block (its plug-in not installed at the open, refusing it, reading it in part) gives way
// once a save has written its plug-in in use in its place, as the open's box says; a plug-in ticked
// and taken out again before a save takes nothing from it.
void CPlugList::KeptBlocksGiveWay(const std::vector<Piece>& written)
{
    for (const Piece& piece : written) {
        if (!piece.entry) continue;
        const CString id = piece.entry->GetId();
        for (FileBlock& block : m_blocks)
            if (block.id == id && block.kind == BlockKind::Kept) block = {id, BlockKind::Read, {}, 0};
    }
}

// The file's blocks in their order: the first block of an id is written with the current settings
// of its plug-in when that is in use, else as kept when it was kept, else (its plug-in taken out)
// not at all; a repeat only behind a first block of its id that was written, so that the next open
// never reads a repeat as a plug-in's settings. Then the plug-ins new to the document, in list order.
std::vector<CPlugList::Piece> CPlugList::WellFormedPieces(const std::vector<IPlugSectionEntry*>& entries) const
{
    auto inUse = [&entries](const CString& id) -> IPlugSectionEntry* {
        const auto found =
            std::find_if(entries.begin(), entries.end(), [&id](IPlugSectionEntry* e) { return e->GetId() == id; });
        return found == entries.end() ? nullptr : *found;
    };
    std::vector<Piece> pieces;
    std::vector<CString> written;
    for (const FileBlock& block : m_blocks) {
        const bool idWritten = std::find(written.begin(), written.end(), block.id) != written.end();
        if (block.kind == BlockKind::Repeat) {
            if (idWritten) pieces.push_back({nullptr, &block});
            continue;
        }
        if (IPlugSectionEntry* entry = inUse(block.id))
            pieces.push_back({entry, nullptr});
        else if (block.kind == BlockKind::Kept)
            pieces.push_back({nullptr, &block});
        else
            continue;
        written.push_back(block.id);
    }
    for (IPlugSectionEntry* entry : entries) {
        const CString id = entry->GetId();
        if (std::find(written.begin(), written.end(), id) != written.end()) continue;
        pieces.push_back({entry, nullptr});
        written.push_back(id);
    }
    return pieces;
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

// Gives `entry` back the settings `own` that it wrote before it was given others to read.
void CPlugList::RestoreSettings(IPlugSectionEntry& entry, const std::vector<BYTE>& own)
{
    if (!LoadEntrySettings(entry, own))
        VYN_TRACE("document", "plug-in \"%s\" did not take back its own %zu settings bytes", entry.GetId().GetString(),
                  own.size());
}

CPlugList::BlockRead CPlugList::TryBlock(IPlugSectionEntry& entry, const std::vector<BYTE>& block)
{
    const std::vector<BYTE> own = SettingsBytes(entry);
    ULONGLONG unread = 0;
    const BlockRead read = ReadBlock(entry, block, unread);
    if (read != BlockRead::Whole) RestoreSettings(entry, own);
    return read;
}

SettingsRead CPlugList::HowPluginReads(const std::vector<BYTE>& section, const PlugBlockFrame& frame)
{
    IPlugSectionEntry* entry = FindById(IdOf(section, frame));
    if (!entry) return SettingsRead::NoReader;
    const std::vector<BYTE> own = SettingsBytes(*entry);
    ULONGLONG unread = 0;
    const BlockRead read = ReadBlock(*entry, SettingsOf(section, frame), unread);
    RestoreSettings(*entry, own);
    switch (read) {
    case BlockRead::Whole: return SettingsRead::Whole;
    case BlockRead::Refused: return SettingsRead::Refused;
    case BlockRead::InPart: return SettingsRead::StopsShort;
    }
    return SettingsRead::Refused;
}

bool CPlugList::ReadKeptBlock(IPlugSectionEntry& entry)
{
    const CString id = entry.GetId();
    const auto kept =
        std::find_if(m_blocks.begin(), m_blocks.end(), [&id](const FileBlock& block) { return block.id == id; });
    if (kept == m_blocks.end() || kept->kind != BlockKind::Kept) return false;
    const std::vector<BYTE> settings(kept->bytes.begin() + static_cast<std::ptrdiff_t>(kept->settingsAt),
                                     kept->bytes.end());
    const bool taken = TakeSettings(entry, settings);
    VYN_TRACE("document", "plug-in \"%s\", loaded after the open, %s the %zu settings bytes the document kept for it",
              id.GetString(), taken ? "reads" : "does not take", settings.size());
    return taken;
}

void CPlugList::LoadSection(CArchive& ar)
{
    m_damage = {};
    m_asRead.reset();
    m_blocks.clear();
    m_usedAtOpen.clear();
    m_keptGaveWay = false;
    DiscoverPlugs();
    try {
        LoadBlocks(ar);
    } catch (const CException& e) {
        VYN_TRACE("document", "plug-in section ends early or is damaged: %s", e.what());
        m_damage.sectionCut = true;
    }
    RemoveUnused();
    m_usedAtOpen = SettingsInUse();
    m_awaitingView = true;
}

void CPlugList::NoteSettingsAsFound()
{
    if (!m_awaitingView) return;
    m_awaitingView = false;
    m_usedAtOpen = SettingsInUse();
}

void CPlugList::NotePutInUse(const CString& id)
{
    // A block of its id that no plug-in here could read at the open, and that was named, gives way
    // to it as well: a save now writes the plug-in and no longer the file's unread bytes.
    const std::vector<CString>& unreadNames = m_damage.unreadNames;
    if (std::find(unreadNames.begin(), unreadNames.end(), id) != unreadNames.end()) m_keptGaveWay = true;
    for (FileBlock& block : m_blocks) {
        if (block.id != id || block.kind != BlockKind::Kept || !block.noReader) continue;
        block = {id, BlockKind::Read, {}, 0};
        m_keptGaveWay = true;
    }
}

bool CPlugList::TakeSettings(IPlugSectionEntry& entry, const std::vector<BYTE>& settings)
{
    return TryBlock(entry, settings) == BlockRead::Whole;
}

// The section is the last part of the file: it is read whole and told into blocks by its count,
// the size in front of each plug-in's settings and the end of the file. Of a damaged section only
// what every explanation of the damage agrees on is read; the file's bytes are kept for a save
// that changes nothing.
void CPlugList::LoadBlocks(CArchive& ar)
{
    const ULONGLONG remaining = ar.RemainingBytes();
    if (remaining > std::numeric_limits<UINT>::max()) {
        VYN_TRACE("document", "plug-in section of %llu bytes cannot be a plug-in section",
                  static_cast<unsigned long long>(remaining));
        m_damage.sectionCut = true;
        return;
    }
    std::vector<BYTE> all(static_cast<size_t>(remaining));
    if (!all.empty()) ar.ReadExact(all.data(), static_cast<UINT>(all.size()));
    m_asRead = all;
    int count = 0;
    if (all.size() < sizeof count) {
        VYN_TRACE("document", "plug-in section ends inside its count (%zu bytes of it)", all.size());
        m_damage.sectionCut = true;
        return;
    }
    std::memcpy(&count, all.data(), sizeof count);
    const std::vector<BYTE> bytes(all.begin() + static_cast<std::ptrdiff_t>(sizeof count), all.end());
    const PlugSectionLayout layout =
        FindPlugBlocks(count, bytes, [&](const PlugBlockFrame& frame) { return HowPluginReads(bytes, frame); });
    if (layout.damaged) {
        VYN_TRACE("document",
                  "plug-in section (count %d, %zu bytes) is not as written, %s: %zu blocks read, %zu lost%s", count,
                  bytes.size(), layout.repair, layout.blocks.size(), layout.lost.size(),
                  layout.unaccounted ? ", more may be lost" : "");
    }
    std::vector<CString> met;  // the ids of the blocks met so far, to tell a repeated one
    std::vector<std::pair<size_t, size_t>> unreadTails;
    for (const PlugBlockFrame& frame : layout.blocks)
        LoadBlock(bytes, frame, met, unreadTails);
    NameBlocksInUnreadTails(bytes, met, unreadTails);
    for (const PlugBlockFrame& frame : layout.lost)
        NameLostBlock(bytes, frame, met);
    m_damage.sectionCut = layout.damaged;
    m_damage.countWritten = count;
    m_damage.blocksFound = layout.blocksFound;
    m_damage.bytesAfterBlocks = layout.bytesAfterBlocks;
}

// A block whose settings were not found is named by the id its bytes hold, which may be damaged: an
// installed plug-in's id among the plug-ins not read, any other among the names not read. An id a
// block was read or kept under is not named again.
void CPlugList::NameLostBlock(const std::vector<BYTE>& section, const PlugBlockFrame& frame,
                              const std::vector<CString>& met)
{
    const CString id = ShownIdOf(section, frame);
    VYN_TRACE("document", "plug-in section: the settings of \"%s\" cannot be found", id.GetString());
    if (std::find(met.begin(), met.end(), id) != met.end()) return;
    NameOnce(FindById(IdOf(section, frame)) ? m_damage.unreadPlugs : m_damage.unreadNames, id);
}

// One plug-in's block: read into the installed plug-in of its id, or kept as the file's bytes when
// none is installed, when it does not take the block whole, or when the block repeats an id met
// before.
void CPlugList::LoadBlock(const std::vector<BYTE>& section, const PlugBlockFrame& frame, std::vector<CString>& met,
                          std::vector<std::pair<size_t, size_t>>& unreadTails)
{
    const CString id = IdOf(section, frame);
    auto keep = [&](BlockKind kind, bool noReader = false) {
        std::vector<BYTE> block = WellFramedBlock(section, frame);
        const size_t settingsAt = block.size() - frame.settingsSize;
        m_blocks.push_back({id, kind, std::move(block), settingsAt, noReader});
    };
    auto name = [&id](std::vector<CString>& named) { NameOnce(named, id); };
    if (std::find(met.begin(), met.end(), id) != met.end()) {
        // Read over the first, it would lose whichever block the plug-in does not write back.
        VYN_TRACE("document", "plug-in \"%s\" has a block already: its next %zu settings bytes are kept",
                  id.GetString(), frame.settingsSize);
        keep(BlockKind::Repeat);
        name(m_damage.repeatedPlugs);
        return;
    }
    met.push_back(id);
    IPlugSectionEntry* entry = FindById(id);
    if (!entry) {
        VYN_TRACE("document", "plug-in \"%s\" is not held here: its %zu settings bytes are kept", id.GetString(),
                  frame.settingsSize);
        keep(BlockKind::Kept, true);
        name(HoldsEveryInstalledPlug() ? m_damage.notInstalled : m_damage.notHeld);
        return;
    }
    ULONGLONG unread = 0;
    const BlockRead read = ReadBlock(*entry, SettingsOf(section, frame), unread);
    if (read != BlockRead::Whole) {
        // What it refused or left unread may be all the user set up for it (its buses, its colours),
        // or a later build's fields: the block stays as read, until the user puts the plug-in in
        // use again.
        VYN_TRACE("document", "plug-in \"%s\" did not take its %zu settings bytes whole: they are kept as read",
                  id.GetString(), frame.settingsSize);
        keep(BlockKind::Kept);
        name(read == BlockRead::Refused ? m_damage.refusedPlugs : m_damage.partlyReadPlugs);
        if (read == BlockRead::InPart) unreadTails.emplace_back(frame.End() - unread, frame.End());
        return;
    }
    entry->SetUsed();
    m_blocks.push_back({id, BlockKind::Read, {}, 0});
}

// What a plug-in left unread may be whole blocks of others: its size made larger took them in (the
// count made smaller with it, or the section would not frame). Their plug-ins are not in use, and
// are named; their bytes are kept inside the block that took them in.
void CPlugList::NameBlocksInUnreadTails(const std::vector<BYTE>& section, const std::vector<CString>& met,
                                        const std::vector<std::pair<size_t, size_t>>& unreadTails)
{
    for (const auto& [start, end] : unreadTails) {
        for (const PlugBlockFrame& inner : WholeBlocksIn(section, start, end)) {
            const CString id = IdOf(section, inner);
            const bool known = std::find(met.begin(), met.end(), id) != met.end();
            // Installed here or not, its block goes with the one that took it in once that plug-in
            // is put in use, so it is named. A text field followed by a zero in the settings also
            // frames as a block, one with no settings, and is named only as an installed plug-in.
            const bool named = !known && (FindById(id) || inner.settingsSize > 0);
            VYN_TRACE("document", "plug-in section: a block of \"%s\" lies in what a plug-in left unread%s",
                      id.GetString(), named ? "" : " (not named)");
            if (named) NameOnce(m_damage.unreadPlugs, id);
        }
    }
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
    // A paragraph of the text `format`, given the file's path and `values`.
    auto add = [&](UINT format, auto... values) {
        CString part;
        part.Format(DocumentString(format), path, values...);
        text += (text.IsEmpty() ? "" : "\n\n") + part;
    };
    // A paragraph for each list of plug-ins named, with the section's damage before the plug-ins
    // this machine lacks.
    auto addNamed = [&](UINT format, const std::vector<CString>& ids) {
        if (!ids.empty()) add(format, joined(ids).GetString());
    };
    addNamed(IDS_PLUG_SETTINGS_UNREADABLE, unreadPlugs);
    addNamed(IDS_PLUG_NAMES_UNREADABLE, unreadNames);
    addNamed(IDS_PLUG_SETTINGS_REFUSED, refusedPlugs);
    addNamed(IDS_PLUG_SETTINGS_PARTLY_READ, partlyReadPlugs);
    addNamed(IDS_PLUG_BLOCK_REPEATED, repeatedPlugs);
    if (blocksFound >= 0) add(IDS_PLUG_COUNT_DIFFERS, countWritten, blocksFound);
    if (bytesAfterBlocks > 0) add(IDS_PLUG_BYTES_AFTER_BLOCKS, static_cast<unsigned long long>(bytesAfterBlocks));
    if (sectionCut) add(IDS_PLUG_SECTION_CUT);
    addNamed(IDS_PLUGS_NOT_INSTALLED, notInstalled);
    return text;
}
