#pragma once
// The document's list of plug-ins in use, as far as its file goes: the framing of the plug-in
// section (count, then per plug-in its id, the byte size of its settings and the settings). The
// plug-in host fills the list and gives each entry its settings; this class keeps the section's
// layout and its checks in one place.
#include <optional>
#include <utility>
#include <vector>

#include "document/PlugSectionLayout.h"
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

// What the last load of the section could not read, and the plug-ins it names that this machine
// does not have.
struct PlugSectionDamage {
    // Plug-ins whose settings could not be read from a damaged or cut-off section, or whose whole
    // block lies in what another plug-in left unread, in file order; their bytes are written back
    // by a save that changes nothing.
    std::vector<CString> unreadPlugs;
    // Blocks not read under ids no plug-in here has: the id may be damaged, or be a plug-in's that
    // is not installed. Named as their bytes hold them; written back as unreadPlugs are.
    std::vector<CString> unreadNames;
    // The count as the file holds it, the blocks found against it when they are not as many (see
    // PlugSectionLayout), and the bytes after the last whole block that are no block.
    int countWritten = 0;
    long long blocksFound = -1;
    size_t bytesAfterBlocks = 0;
    // Plug-ins that refused their settings; their blocks are kept as read and written back until
    // the plug-in is put in use.
    std::vector<CString> refusedPlugs;
    // Plug-ins that read less than their block holds: what they left unread may be damage or a
    // later build's fields. They are not put in use; their blocks are kept and written back until
    // the plug-in is put in use.
    std::vector<CString> partlyReadPlugs;
    // Plug-ins with more than one block. The program writes each plug-in once, so every block after
    // the first is damage (often one changed byte of an id): it is kept and written back behind the
    // first until that plug-in is taken out of use.
    std::vector<CString> repeatedPlugs;
    // The section was damaged or cut off: plug-ins may be missing that unreadPlugs does not name.
    // Said whenever the section did not read as written, since finding its blocks then took a
    // guess at what the damage was. What is not read is written back by a save that changes
    // nothing, and dropped by one that changes the plug-ins in use or their settings.
    bool sectionCut = false;
    // Plug-ins the document names that are not installed; their settings are kept and written back,
    // and read by such a plug-in installed later.
    std::vector<CString> notInstalled;
    // Plug-ins the document names that a list of only some plug-ins does not hold
    // (CPlugList::HoldsEveryInstalledPlug): their settings are kept, and they are not run.
    std::vector<CString> notHeld;
    bool Any() const
    {
        return sectionCut || !unreadPlugs.empty() || !unreadNames.empty() || !refusedPlugs.empty() ||
               !partlyReadPlugs.empty() || !repeatedPlugs.empty();
    }
    // What to tell the user about the file at `path`, a paragraph per finding; empty when nothing.
    CString Describe(const char* path) const;
};

class CPlugList {
public:
    virtual ~CPlugList() = default;

    // Writes or reads the plug-in section, the last part of the capture document. Reading never
    // throws: what it cannot read is told by LoadDamage. One rule holds for saving (see
    // StoreSection): a save after which the plug-ins in use and their settings are those the user
    // found after the open (NoteSettingsAsFound) writes the section back byte for byte as it was read; any other save writes a
    // well-formed section (the true count; the blocks of the file that are kept, each whole and in
    // its place, with the plug-ins in use in the place of their own block; plug-ins new to the
    // document after them) that the next open reads as exactly the plug-ins in use with their
    // settings. What a well-formed section cannot carry (bytes no block was read from, the repeat
    // of a plug-in taken out of use, a kept block of a plug-in put in use) is named at the open.
    void SerializePlugList(CArchive& ar);
    const PlugSectionDamage& LoadDamage() const { return m_damage; }
    // Once after an open, when the view has made the plug-ins' rows: making them rewrites some
    // plug-ins' settings (the older framework keeps its rows there), and the settings as the user
    // first sees them are what "nothing changed" means to a save. Later calls change nothing, so a
    // second view cannot make the user's own changes look unchanged.
    void NoteSettingsAsFound();

    // How the installed plug-in of the block `frame` of `section` (the bytes after the count) takes
    // its settings. The plug-in's own settings are as before afterwards.
    SettingsRead HowPluginReads(const std::vector<BYTE>& section, const PlugBlockFrame& frame);

protected:
    // The plug-in host's part: find the installed plug-ins, drop those not in use, the entries in
    // list order, and the first entry with an id. Without a host the list is empty.
    virtual void DiscoverPlugs() {}
    virtual void RemoveUnused() {}
    virtual std::vector<IPlugSectionEntry*> Entries() { return {}; }
    virtual IPlugSectionEntry* FindById(const CString& id);
    // The program's host holds every plug-in installed, so a block of an id it does not hold names a
    // plug-in this machine lacks. A list of fewer plug-ins says false: such a block is one it keeps
    // and does not run, whether or not that plug-in is installed.
    virtual bool HoldsEveryInstalledPlug() const { return true; }

    // For a plug-in loaded after the open (installed since, or dropped and found again): it reads
    // the block the document kept for its id, as the open would have. Where it does not take that
    // block whole it keeps its own settings. False when it took none.
    bool ReadKeptBlock(IPlugSectionEntry& entry);
    // The settings `entry` writes.
    static std::vector<BYTE> SettingsBytes(IPlugSectionEntry& entry);
    // Gives `entry` `settings` when it takes them whole; otherwise it keeps its own. False then.
    static bool TakeSettings(IPlugSectionEntry& entry, const std::vector<BYTE>& settings);
    // The plug-in of `id`, which no plug-in here had at the open, is put in use: it has read the
    // block kept for its id, which gives way to it, as the open's box says, and is no longer
    // written once the plug-in is taken out again; so does a block of its id named as not read. (A block its plug-in refused or read in part
    // gives way only to a save that writes the plug-in in use: see KeptBlocksGiveWay.)
    void NotePutInUse(const CString& id);

private:
    // One block of the section as the open found it, in file order. A block read whole by its
    // plug-in keeps no bytes: the plug-in writes it. A kept block (its plug-in not installed, or
    // refusing it, or reading it only in part) and a repeat (a second block of an id) keep the
    // file's bytes.
    enum class BlockKind { Read, Kept, Repeat };
    struct FileBlock {
        CString id;
        BlockKind kind = BlockKind::Read;
        std::vector<BYTE> bytes;  // the whole block: id, size, settings
        size_t settingsAt = 0;    // where the settings begin in `bytes`
        bool noReader = false;    // kept since no plug-in here had its id at the open
    };
    // A plug-in in use and the settings it writes.
    using UsedSettings = std::vector<std::pair<CString, std::vector<BYTE>>>;
    // How a plug-in took its block.
    enum class BlockRead { Whole, Refused, InPart };
    // What a well-formed section writes, in order: a plug-in in use with its settings, or a block
    // kept as the file held it.
    struct Piece {
        IPlugSectionEntry* entry = nullptr;
        const FileBlock* kept = nullptr;
    };

    void StoreSection(CArchive& ar);
    void KeptBlocksGiveWay(const std::vector<Piece>& written);
    std::vector<Piece> WellFormedPieces(const std::vector<IPlugSectionEntry*>& entries) const;
    UsedSettings SettingsInUse();
    void LoadSection(CArchive& ar);
    void LoadBlocks(CArchive& ar);
    void LoadBlock(const std::vector<BYTE>& section, const PlugBlockFrame& frame, std::vector<CString>& met,
                   std::vector<std::pair<size_t, size_t>>& unreadTails);
    void NameLostBlock(const std::vector<BYTE>& section, const PlugBlockFrame& frame, const std::vector<CString>& met);
    void NameBlocksInUnreadTails(const std::vector<BYTE>& section, const std::vector<CString>& met,
                                 const std::vector<std::pair<size_t, size_t>>& unreadTails);
    // `unread`, when given, is told how many of the block's bytes the plug-in left unread.
    static BOOL LoadEntrySettings(IPlugSectionEntry& entry, const std::vector<BYTE>& block,
                                  ULONGLONG* unread = nullptr);
    // Reads `block` into `entry`: whole, refused, or with `unread` bytes left unread.
    static BlockRead ReadBlock(IPlugSectionEntry& entry, const std::vector<BYTE>& block, ULONGLONG& unread);
    static void RestoreSettings(IPlugSectionEntry& entry, const std::vector<BYTE>& own);
    // Reads `block` into `entry` when it takes it whole; otherwise the entry keeps its own settings.
    static BlockRead TryBlock(IPlugSectionEntry& entry, const std::vector<BYTE>& block);

    PlugSectionDamage m_damage;
    // The section as the file held it, count included; none for a document not read from a file.
    std::optional<std::vector<BYTE>> m_asRead;
    std::vector<FileBlock> m_blocks;  // in file order
    UsedSettings m_usedAtOpen;        // sorted by id
    bool m_awaitingView = false;      // an open's settings are noted again once its rows are made
    bool m_keptGaveWay = false;       // a block kept for a plug-in not installed gave way to it
};
