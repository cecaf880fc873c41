#pragma once
// The document's list of plug-ins in use, as far as its file goes: the framing of the plug-in
// section (count, then per plug-in its id, the byte size of its settings and the settings). The
// plug-in host fills the list and gives each entry its settings; this class keeps the section's
// layout and its checks in one place.
#include <optional>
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
    // Plug-ins whose settings could not be read from a damaged or cut-off section, in file order;
    // their bytes are kept and written back.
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
    // bytes and written back in their place until the user puts a plug-in of that id in use; a
    // second block of one id is kept and written back for good; the bytes of a damaged section that
    // no block was read from, a count cut short among them, are kept and written back in their
    // place, so a save loses nothing the file held.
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
    // Bytes of the section as the file held them, and their place: how many of the blocks written
    // back came before them in the file. The whole block of a plug-in not installed or that refused
    // its settings carries its id; bytes of a damaged section that no block was read from do not.
    // A kept block gives way to the settings of a plug-in of its id that the user puts in use; a
    // repeated block never does, since the plug-in in use was read from another block of the file.
    struct KeptBytes {
        std::optional<CString> blockId;
        std::vector<BYTE> bytes;
        size_t place = 0;
        bool givesWay = true;
    };
    // The blocks written back among those read so far: the plug-ins put in use (each once) and the
    // blocks kept; and the ids of all the blocks met, to tell a repeated one.
    struct WrittenBack {
        std::vector<IPlugSectionEntry*> inUse;
        size_t keptBlocks = 0;
        std::vector<CString> ids;
        size_t Blocks() const { return inUse.size() + keptBlocks; }
    };
    // How a plug-in took its block.
    enum class BlockRead { Whole, Refused, InPart };

    void StoreSection(CArchive& ar);
    void LoadSection(CArchive& ar);
    void LoadBlocks(CArchive& ar);
    void LoadBlock(const std::vector<BYTE>& section, const PlugBlockFrame& frame, WrittenBack& placed);
    void Keep(std::optional<CString> blockId, std::vector<BYTE> bytes, WrittenBack& placed, bool givesWay = true);
    // `unread`, when given, is told how many of the block's bytes the plug-in left unread.
    static BOOL LoadEntrySettings(IPlugSectionEntry& entry, const std::vector<BYTE>& block,
                                  ULONGLONG* unread = nullptr);
    // Reads `block` into `entry`: whole, refused, or with bytes left unread.
    static BlockRead ReadBlock(IPlugSectionEntry& entry, const std::vector<BYTE>& block);

    PlugSectionDamage m_damage;
    std::vector<KeptBytes> m_kept;  // in file order
    // What the file's count gave beyond the blocks read: written back on top of the blocks written,
    // so that the count still counts what was kept unread.
    long long m_countBeyondRead = 0;
    // The one to three bytes of a count that the end of the file cut (none when the file ended
    // before it): written back as they were while the section has nothing else to write.
    std::optional<std::vector<BYTE>> m_cutCount;
};
