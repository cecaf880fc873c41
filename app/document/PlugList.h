#pragma once
// The document's list of plug-ins in use, as far as its file goes: the framing of the plug-in
// section (count, then per plug-in its id, the byte size of its settings and the settings). The
// plug-in host fills the list and gives each entry its settings; this class keeps the section's
// layout and its checks in one place.
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Types.h"

class CArchive;
struct PlugBlockFrame;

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
    // block lies in what another plug-in left unread, in file order; their bytes are kept and
    // written back.
    std::vector<CString> unreadPlugs;
    // Plug-ins that refused their settings; their blocks are kept as read and written back.
    std::vector<CString> refusedPlugs;
    // Plug-ins that read less than their block holds: what they left unread may be damage or a
    // later build's fields. They are not put in use; their blocks are kept and written back.
    std::vector<CString> partlyReadPlugs;
    // Plug-ins with more than one block. The program writes each plug-in once, so every block after
    // the first is damage (often one changed byte of an id): it is kept and written back.
    std::vector<CString> repeatedPlugs;
    // The section was damaged or cut off: plug-ins may be missing that unreadPlugs does not name.
    // Said whenever the section did not read as written, since finding its blocks then took a
    // guess at what the damage was, and what is not read is kept and written back.
    bool sectionCut = false;
    // Plug-ins the document names that are not installed; their settings are kept and written back.
    std::vector<CString> notInstalled;
    // Plug-ins the document names that a list of only some plug-ins does not hold
    // (CPlugList::HoldsEveryInstalledPlug): their settings are kept, and they are not run.
    std::vector<CString> notHeld;
    bool Any() const
    {
        return sectionCut || !unreadPlugs.empty() || !refusedPlugs.empty() || !partlyReadPlugs.empty() ||
               !repeatedPlugs.empty();
    }
    // What to tell the user about the file at `path`, a paragraph per finding; empty when nothing.
    CString Describe(const char* path) const;
};

class CPlugList {
public:
    virtual ~CPlugList() = default;

    // Writes or reads the plug-in section, the last part of the capture document. Reading never
    // throws: what it cannot read is told by LoadDamage. The blocks of plug-ins not installed here,
    // and of plug-ins that refused their settings or read them only in part, are kept as the file's
    // bytes and written back after the block they followed in the file until the user puts a
    // plug-in of that id in use; a second block of one id is kept and written back right after the
    // first block of that id, wherever that goes, and leaves the file with it; the bytes of a
    // damaged section that no block was read from, a count cut short among them, are kept and
    // written back after the block they followed, so a save loses nothing the file held. Plug-ins
    // put in use since the open come first (after bytes that no block was read from, a block could
    // not be found again), or in the place of their kept block.
    void SerializePlugList(CArchive& ar);
    const PlugSectionDamage& LoadDamage() const { return m_damage; }

    // Whether the installed plug-in of the block `frame` of `section` (the bytes after the count)
    // reads every byte of its settings; true when none is installed or it refuses them. The
    // plug-in's own settings are as before afterwards.
    bool ReadsAllSettingsOf(const std::vector<BYTE>& section, const PlugBlockFrame& frame);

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

private:
    // Bytes of the section as the file held them. The whole block of a plug-in not installed or
    // that refused its settings carries its id; bytes of a damaged section that no block was read
    // from do not. A kept block gives way to the settings of a plug-in of its id that the user puts
    // in use. A repeated block (an id met before) never does: it stays behind the first block of
    // its id, so that the block the plug-in was read from stays the first of its id in the file.
    struct KeptBytes {
        std::optional<CString> blockId;
        std::vector<BYTE> bytes;
        bool repeat = false;
    };
    // What the file held from one block that a plug-in was read from (none: the start of the
    // section) up to the next: that plug-in's id, and the kept bytes in between (indexes into
    // m_kept, in file order).
    struct FileRun {
        std::optional<CString> readId;
        std::vector<size_t> kept;
    };
    // The ids of all the blocks met so far, to tell a repeated one, and the bytes that plug-ins
    // read in part left unread ([start, end) of the section).
    struct BlocksMet {
        std::vector<CString> ids;
        std::vector<std::pair<size_t, size_t>> unreadTails;
    };
    // How a plug-in took its block.
    enum class BlockRead { Whole, Refused, InPart };

    void StoreSection(CArchive& ar);
    // The kept bytes of m_runs to write before the plug-ins read from the file and after each of
    // them (by its entry; none for a plug-in put in use since): a run whose plug-in is no longer
    // in use joins the run before it.
    struct KeptOrder {
        std::vector<size_t> front;
        std::vector<std::optional<std::vector<size_t>>> afterEntry;  // parallel to the entries
    };
    KeptOrder OrderKept(const std::vector<IPlugSectionEntry*>& entries) const;
    // What a save writes, in order: a plug-in in use with its settings, or kept bytes.
    struct Piece {
        IPlugSectionEntry* entry = nullptr;
        const KeptBytes* kept = nullptr;
    };
    std::vector<Piece> PiecesToWrite(const std::vector<IPlugSectionEntry*>& entries);
    void LoadSection(CArchive& ar);
    void LoadBlocks(CArchive& ar);
    void LoadBlock(const std::vector<BYTE>& section, const PlugBlockFrame& frame, BlocksMet& met);
    void NameBlocksInUnreadTails(const std::vector<BYTE>& section, const BlocksMet& met);
    void Keep(std::optional<CString> blockId, std::vector<BYTE> bytes, bool repeat = false);
    // `unread`, when given, is told how many of the block's bytes the plug-in left unread.
    static BOOL LoadEntrySettings(IPlugSectionEntry& entry, const std::vector<BYTE>& block,
                                  ULONGLONG* unread = nullptr);
    // Reads `block` into `entry`: whole, refused, or with `unread` bytes left unread.
    static BlockRead ReadBlock(IPlugSectionEntry& entry, const std::vector<BYTE>& block, ULONGLONG& unread);

    PlugSectionDamage m_damage;
    std::vector<KeptBytes> m_kept;  // in file order
    std::vector<FileRun> m_runs;    // in file order; the first begins the section
    // What the file's count gave beyond the blocks read: written back on top of the blocks written,
    // so that the count still counts what was kept unread.
    long long m_countBeyondRead = 0;
    // The one to three bytes of a count that the end of the file cut (none when the file ended
    // before it): written back as they were while the section has nothing else to write.
    std::optional<std::vector<BYTE>> m_cutCount;
};
