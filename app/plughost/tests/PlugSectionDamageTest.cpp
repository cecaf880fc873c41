// Damaged plug-in sections of a real document, opened by the program's reader with the real
// plug-ins: every plug-in is read with the settings it was saved with, or the user is told that its
// settings were not read; no plug-in is read or named that the file does not hold at a block's
// start. Between the open and the save the user does each action of a table; a save after nothing
// changed is the file byte for byte, and after any change opens to exactly the plug-ins in use with
// their settings, keeps every kept block unless the box said it gives way, and saves to the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "PlugToolAccess.h"
#include "document/PlugSectionLayout.h"
#include "document/tests/DocumentHarness.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/CodePage.h"
#include "platform/core/DynamicLibrary.h"
#include "platform/testkit/ArchiveBytes.h"
#include "plughost/PlugHost.h"
#include "plughost/PlugRows.h"
#include "plughost/tests/HostedDocument.h"

namespace fs = std::filesystem;

using vyn::testing::DocumentHarness;
using vyn::testing::ReadBytes;
using vyn::testing::StubWavePane;
using vyn::testing::WriteBytes;

namespace {

std::vector<BYTE> SettingsOf(CPlugEntry& entry)
{
    return vyn::testkit::ArchiveBytes([&](CArchive& ar) { entry.SerializeSettings(ar); });
}

void SetSetting(CPlugEntry& entry, const char* field, const char* value)
{
    CDynamicLibrary library;
    ASSERT_TRUE(library.Open(entry.Path()));
    auto set = reinterpret_cast<SetPlugSettingProc>(library.Symbol(kSetPlugSettingSymbol));
    ASSERT_NE(set, nullptr);
    char why[512] = {};
    EXPECT_EQ(set(entry.Plug(), field, value, why, sizeof why), 1) << field << ": " << why;
}

// Changes one setting of `entry` as its settings dialog would, when the plug-in tells its settings
// by name (the kit's plug-ins; those of the older framework do not): its first text, number, box
// or choice gets another value.
void ChangeASetting(CPlugEntry& entry)
{
    CDynamicLibrary library;
    ASSERT_TRUE(library.Open(entry.Path()));
    auto list = reinterpret_cast<ListPlugSettingsProc>(library.Symbol(kListPlugSettingsSymbol));
    auto set = reinterpret_cast<SetPlugSettingProc>(library.Symbol(kSetPlugSettingSymbol));
    if (!list || !set) return;
    std::string text(static_cast<size_t>(list(entry.Plug(), nullptr, 0)) + 1, '\0');
    list(entry.Plug(), text.data(), static_cast<int>(text.size()));
    std::istringstream lines(text.c_str());
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t'), valueTab = line.rfind('\t');
        if (tab == std::string::npos || valueTab == tab) continue;
        const std::string field = line.substr(0, tab), kind = line.substr(tab + 1, valueTab - tab - 1);
        const std::string value = line.substr(valueTab + 1);
        std::string changed;
        if (kind == "text") {
            changed = value == "Edited" ? "Edited again" : "Edited";
        } else if (kind == "bool") {
            changed = value == "1" ? "0" : "1";
        } else if (kind.rfind("choice ", 0) == 0 && kind.find('|') != std::string::npos) {
            changed = value == "0" ? "1" : "0";
        } else if (long long low = 0, high = 0;
                   std::sscanf(kind.c_str(), "int %lld..%lld", &low, &high) == 2 && low < high) {
            changed = std::to_string(std::stoll(value) == low ? low + 1 : low);
        } else {
            continue;
        }
        char why[512] = {};
        if (set(entry.Plug(), field.c_str(), changed.c_str(), why, sizeof why) == 1) return;
    }
}

// One plug-in's block as the section holds it.
struct Block {
    CString id;
    std::vector<BYTE> settings;
    bool operator==(const Block&) const = default;
};

// The plug-in section at `start` of `bytes` read strictly as written; false when it does not frame.
bool ParseSection(const std::vector<BYTE>& bytes, size_t start, std::vector<Block>& blocks)
{
    if (start + 4 > bytes.size()) return false;
    int count = 0;
    std::memcpy(&count, bytes.data() + start, 4);
    size_t at = start + 4;
    for (int i = 0; i < count; ++i) {
        if (at >= bytes.size() || bytes[at] == 0xFF) return false;
        const size_t length = bytes[at];
        if (at + 1 + length + 4 > bytes.size()) return false;
        Block block{
            CString(vyn::Gb18030ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data() + at + 1), length))),
            {}};
        int size = 0;
        std::memcpy(&size, bytes.data() + at + 1 + length, 4);
        at += 1 + length + 4;
        if (size < 0 || static_cast<size_t>(size) > bytes.size() - at) return false;
        block.settings.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at) + size);
        at += static_cast<size_t>(size);
        blocks.push_back(std::move(block));
    }
    return at == bytes.size();
}

// Where `block`, written at `at` of the section's blocks, stands.
PlugBlockFrame FrameOf(size_t at, const Block& block)
{
    const auto idLength = static_cast<size_t>(block.id.GetLength());
    return {at, at + 1, idLength, at + 1 + idLength + 4, block.settings.size()};
}

template <typename T>
bool Contains(const std::vector<T>& all, const T& one)
{
    return std::find(all.begin(), all.end(), one) != all.end();
}

bool HoldsRun(const std::vector<BYTE>& bytes, size_t from, const std::vector<BYTE>& run)
{
    return std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), run.begin(), run.end()) !=
           bytes.end();
}

// A document saved with some plug-ins in use, some of their settings set; `notInstalled` is taken
// out of the Plug folder once the document is saved.
struct DocumentShape {
    std::vector<const char*> plugs;
    std::vector<std::array<const char*, 3>> settings;  // plug-in, field, value
    const char* notInstalled = nullptr;
    // Installed once the document is saved, not in it: one lists before the document's plug-ins
    // (or most of them) and one after, for the user to put in use between an open and a save.
    std::vector<const char*> spares;
    // Installed after an open, for the user to put in use: one the document names where it has one.
    const char* lateInstall = nullptr;
};

// CAN, DALI, HDQ and SDQ (its row named "Bus"): the plug-ins' settings hold text and integer fields,
// and a row name that reads like a block of its own.
const DocumentShape kBusRow = {
    {"CAN", "DALI", "HDQ", "SDQ"}, {{"SDQ", "rowName", "Bus"}}, nullptr, {"AD", "SPI"}, "Wiegand"};
// Row names that are plug-in ids (CAN's and DALI's own by default), and SPI, not installed where the
// document is opened.
const DocumentShape kRowsNamedAsPlugins = {{"CAN", "DALI", "HDQ", "SDQ", "SPI"},
                                           {{"DALI", "bitRowName", "SDQ"},
                                            {"HDQ", "rowName", "SDQ"},
                                            {"SDQ", "rowName", "HDQ"},
                                            {"SPI", "mosiName", "CAN"},
                                            {"SPI", "misoName", "DALI"}},
                                           "SPI",
                                           {"AD", "SSI"},
                                           "SPI"};

// The plug-ins whose ids are one byte apart (HDQ and SDQ, SPI and SSI, PMBus and SMBus, AD and
// SdSerial's SD): one changed byte of an id makes another block's id, and the section still frames.
const DocumentShape kIdsOneByteApart = {
    {"AD", "HDQ", "SDQ", "SPI", "SSI", "PMBus", "SMBus", "SdSerial"}, {}, nullptr, {"CAN", "Wiegand"}, "DALI"};

// SDQ in use, and SdSerial (its id "SD") installed but not in the document: one bit of SDQ's id
// length makes the id SdSerial's.
const DocumentShape kIdInsideAnother = {{"CAN", "HDQ", "SDQ"}, {}, nullptr, {"AD", "SdSerial"}, "DALI"};

// What one open of a document read: the plug-ins in use with their settings, and what it told.
struct OpenedState {
    std::vector<Block> inUse;
    PlugSectionDamage damage;
    bool damageTold = false;  // the box said that something was not read as written
    // The same plug-ins read, kept and named (a save that wrote a damaged frame anew may open
    // without a word).
    bool ReadsAs(const OpenedState& other) const
    {
        return inUse == other.inUse && damage.unreadPlugs == other.damage.unreadPlugs &&
               damage.refusedPlugs == other.damage.refusedPlugs &&
               damage.partlyReadPlugs == other.damage.partlyReadPlugs &&
               damage.repeatedPlugs == other.damage.repeatedPlugs && damage.notInstalled == other.damage.notInstalled;
    }
};

// The ids of plug-ins a damage left at the start of a block as written (from the section's blocks
// on), as far as the file holds them.
std::vector<CString> IdsAt(const std::vector<BYTE>& section, const std::vector<PlugBlockFrame>& frames)
{
    std::vector<CString> ids;
    for (const PlugBlockFrame& frame : frames) {
        const size_t idEnd = std::min(frame.idStart + frame.idLength, section.size());
        const size_t idStart = std::min(frame.idStart, idEnd);
        // A byte no id holds is named "?", as the box names it.
        std::string id(reinterpret_cast<const char*>(section.data() + idStart), idEnd - idStart);
        for (char& c : id)
            if (static_cast<BYTE>(c) < 0x20 || c == 0x7F) c = '?';
        ids.push_back(CString(vyn::Gb18030ToUtf8(id)));
    }
    return ids;
}

// One plug-in's block as the program writes it: the id, the size, the settings.
std::vector<BYTE> BlockBytes(const Block& block)
{
    return vyn::testkit::ArchiveBytes([&](CArchive& ar) {
        ar << block.id << static_cast<int>(block.settings.size());
        if (!block.settings.empty()) ar.Write(block.settings.data(), static_cast<UINT>(block.settings.size()));
    });
}

// The block `frame` of `section` as a save writes it: its id's bytes and its settings as found,
// under a length and a size that say exactly that (a damaged one is not written back).
std::vector<BYTE> FramedAsSaved(const std::vector<BYTE>& section, const PlugBlockFrame& frame)
{
    const auto at = [&section](size_t offset) { return section.begin() + static_cast<std::ptrdiff_t>(offset); };
    const std::vector<BYTE> id(at(frame.idStart), at(frame.idStart + frame.idLength));
    const std::vector<BYTE> settings(at(frame.settingsStart), at(frame.End()));
    return vyn::testkit::ArchiveBytes([&](CArchive& ar) {
        if (id.size() < 0xFF)
            ar << static_cast<BYTE>(id.size());
        else
            ar << BYTE{0xFF} << static_cast<WORD>(id.size());
        ar.Write(id.data(), static_cast<UINT>(id.size()));
        ar << static_cast<int>(settings.size());
        if (!settings.empty()) ar.Write(settings.data(), static_cast<UINT>(settings.size()));
    });
}

// Whether `save` is `kept` with each of `blocks` put in somewhere, each once: the save wrote every
// byte it did not write from a plug-in in use as the file held it, in the file's order.
bool IsKeptWithBlocks(const std::vector<BYTE>& save, const std::vector<BYTE>& kept,
                      const std::vector<std::vector<BYTE>>& blocks)
{
    const unsigned all = (1u << blocks.size()) - 1;
    std::set<std::pair<size_t, unsigned>> failed;
    std::function<bool(size_t, size_t, unsigned)> match = [&](size_t at, size_t keptAt, unsigned used) {
        if (at == save.size()) return used == all && keptAt == kept.size();
        if (failed.count({at, used})) return false;
        if (keptAt < kept.size() && save[at] == kept[keptAt] && match(at + 1, keptAt + 1, used)) return true;
        for (size_t b = 0; b < blocks.size(); ++b) {
            const std::vector<BYTE>& block = blocks[b];
            if ((used & (1u << b)) || block.size() > save.size() - at ||
                !std::equal(block.begin(), block.end(), save.begin() + static_cast<std::ptrdiff_t>(at)))
                continue;
            if (match(at + block.size(), keptAt, used | (1u << b))) return true;
        }
        failed.insert({at, used});
        return false;
    };
    return match(0, 0, 0);
}

class DamagedPlugSection : public ::testing::Test {
protected:
    void Make(const DocumentShape& shape)
    {
        const fs::path plugFolder = fs::path(h.install.Folder()) / "Plug";
        fs::create_directories(plugFolder);
        for (const char* name : shape.plugs)
            fs::copy_file(fs::path(VYN_PLUG_DIR) / (std::string(name) + ".plu"),
                          plugFolder / (std::string(name) + ".plu"));
        Hosted made = HostedDocument(h.display);
        ASSERT_TRUE(made.doc->OnNewDocument());
        made.host->Discover();
        ASSERT_EQ(made.host->GetCount(), static_cast<int>(shape.plugs.size()));
        for (int i = 0; i < made.host->GetCount(); ++i) {
            CPlugEntry& entry = made.host->GetEntry(i);
            for (const auto& [plug, field, value] : shape.settings)
                if (entry.GetId() == plug) SetSetting(entry, field, value);
            entry.used = kPlugUsed;
        }
        path = h.PathOf("plugs.wvx");
        ASSERT_TRUE(made.doc->OnSaveDocument(path.c_str()));
        for (int i = 0; i < made.host->GetCount(); ++i)
            written.push_back({made.host->GetEntry(i).GetId(), SettingsOf(made.host->GetEntry(i))});
        if (shape.notInstalled) fs::remove(plugFolder / (std::string(shape.notInstalled) + ".plu"));
        {
            CPlugHost host;
            host.Discover();
            for (int i = 0; i < host.GetCount(); ++i)
                installedIds.push_back(host.GetEntry(i).GetId());
        }
        for (const char* name : shape.spares)
            fs::copy_file(fs::path(VYN_PLUG_DIR) / (std::string(name) + ".plu"),
                          plugFolder / (std::string(name) + ".plu"));
        {
            CPlugHost host;
            host.Discover();
            for (int i = 0; i < host.GetCount(); ++i)
                if (!Contains(installedIds, host.GetEntry(i).GetId())) spares.push_back(host.GetEntry(i).GetId());
        }
        lateInstall = shape.lateInstall;
        // Held loaded here, each open of a document finds the plug-ins loaded: the sweeps open
        // thousands of documents, and loading a plug-in costs far more than reading a section.
        for (const auto& plug : fs::directory_iterator(plugFolder)) {
            resident.push_back(std::make_unique<CDynamicLibrary>());
            ASSERT_TRUE(resident.back()->Open(plug.path().c_str()));
        }
        // So is the plug-in installed after an open, from the place it is installed to: the loader
        // knows it there by its path, and each install finds it loaded.
        if (lateInstall) {
            const fs::path late = plugFolder / (std::string(lateInstall) + ".plu");
            fs::copy_file(fs::path(VYN_PLUG_DIR) / late.filename(), late);
            resident.push_back(std::make_unique<CDynamicLibrary>());
            ASSERT_TRUE(resident.back()->Open(late.c_str()));
            fs::remove(late);
        }
        // And the analyzer's driver, which each open loads and, the documents of a case closed,
        // the loader would unload and load anew for the next.
        resident.push_back(std::make_unique<CDynamicLibrary>());
        ASSERT_TRUE(resident.back()->Open(
            (fs::path(h.install.Folder()) / "Hardware" / vyn::testing::FakeDriverFile("FakeA")).c_str()));
        // The plug-ins installed where the documents are opened, asked whether they read a block
        // whole: each answer puts the plug-in's own settings back, so one host serves every case.
        installed.Discover();
        saved = ReadBytes(path);
        size_t sectionSize = 4;
        for (const Block& block : written)
            sectionSize += 1 + block.id.GetLength() + 4 + block.settings.size();
        sectionStart = saved.size() - sectionSize;
        std::vector<Block> parsed;
        ASSERT_TRUE(ParseSection(saved, sectionStart, parsed));
        ASSERT_EQ(parsed, written);
        size_t at = 0;
        for (const Block& block : written) {
            frames.push_back(FrameOf(at, block));
            at = frames.back().End();
        }
    }

    // Where the count, each id's length and each size lie in the file.
    struct Framing {
        size_t count = 0;
        std::vector<size_t> idLengths, sizes;
    };
    Framing FramingOf() const
    {
        Framing framing{sectionStart, {}, {}};
        for (const PlugBlockFrame& frame : frames) {
            framing.idLengths.push_back(BlocksStart() + frame.start);
            framing.sizes.push_back(BlocksStart() + frame.idStart + frame.idLength);
        }
        return framing;
    }
    size_t BlocksStart() const { return sectionStart + 4; }

    // A damaged copy of the saved document, the bytes it changed ([first, end) of the file), and
    // where the blocks written stand in it (from the section's blocks on).
    struct Damaged {
        std::vector<BYTE> bytes;
        size_t first = 0, end = 0;
        std::vector<PlugBlockFrame> frames;
    };

    // Opens `file` as the program does: the view makes the plug-ins' rows after the open, which
    // rewrites the older framework's settings, and notes what the user finds then.
    OpenedState Open(const std::string& file, Hosted& opened, bool& refused)
    {
        OpenedState state;
        refused = !opened.doc->OnOpenDocument(file.c_str());
        if (refused) return state;
        InsertDocumentPlugRows(*opened.doc, *opened.host);
        opened.doc->NoteRowsMade();
        for (int i = 0; i < opened.host->GetCount(); ++i)
            state.inUse.push_back({opened.host->GetEntry(i).GetId(), SettingsOf(opened.host->GetEntry(i))});
        state.damage = opened.host->LoadDamage();
        state.damageTold = opened.doc->PartlyRead();
        return state;
    }

    enum class Outcome { AsWritten, Told, SilentLoss, Invented };

    // The id of the block whose bytes `damaged` changed, as the file holds it; empty when none.
    CString DamagedPlugOf(const Damaged& damaged, const std::vector<BYTE>& section) const
    {
        const size_t at = damaged.first < BlocksStart() ? 0 : damaged.first - BlocksStart();
        for (const PlugBlockFrame& frame : damaged.frames)
            if (frame.start <= at && at < frame.End()) return IdsAt(section, {frame}).front();
        return {};
    }

    // What the user does between the open and the save. The sweep holds every action to the same
    // rule (ActAndJudge).
    enum class Action {
        Nothing,
        PutInUseBefore,
        PutInUseAfter,
        TakeOut,
        Settings,
        OutAndBackIn,
        InstalledLater,
        SaveThenSettings,
        PutInUseAndSettings,
        OutAndInstalled,
        InstalledTickedOut,
        OutAndBackInFileGone,
        KeptTickedAndOut
    };
    static constexpr Action kActions[] = {
        Action::Nothing,         Action::PutInUseBefore,     Action::PutInUseAfter,
        Action::TakeOut,         Action::Settings,           Action::OutAndBackIn,
        Action::InstalledLater,  Action::SaveThenSettings,   Action::PutInUseAndSettings,
        Action::OutAndInstalled, Action::InstalledTickedOut, Action::OutAndBackInFileGone,
        Action::KeptTickedAndOut};
    static const char* NameOf(Action action)
    {
        switch (action) {
        case Action::Nothing: return "nothing changed";
        case Action::PutInUseBefore: return "a plug-in put in use that lists before";
        case Action::PutInUseAfter: return "a plug-in put in use that lists after";
        case Action::TakeOut: return "one taken out";
        case Action::Settings: return "one's settings changed";
        case Action::OutAndBackIn: return "one out and back in";
        case Action::InstalledLater: return "one installed after the open and ticked";
        case Action::SaveThenSettings: return "saved, one's settings changed, saved as";
        case Action::PutInUseAndSettings: return "one put in use and another's settings changed";
        case Action::OutAndInstalled: return "one taken out and another installed and ticked";
        case Action::InstalledTickedOut: return "one installed, ticked and taken out";
        case Action::OutAndBackInFileGone: return "one out and back in, its kept settings file gone";
        case Action::KeptTickedAndOut: return "a kept one (else a spare) ticked and taken out again";
        }
        return "";
    }

    // A block the first open did not read into a plug-in in use (not installed, refused, read in
    // part, or a second block of its id): a save keeps it byte for byte unless the box said it
    // gives way, which is when its plug-in is put in use (a repeat: taken out).
    struct KeptBlock {
        CString id;
        std::vector<BYTE> framed;  // its id and settings as the file holds them, framed as a save writes
        bool repeat = false;
    };

    static std::vector<Block> ById(std::vector<Block> blocks)
    {
        std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.id < b.id; });
        return blocks;
    }

    // The plug-ins in use in `host`, with their settings, by id.
    static std::vector<Block> InUseOf(CPlugHost& host)
    {
        std::vector<Block> used;
        for (int i = 0; i < host.GetCount(); ++i)
            used.push_back({host.GetEntry(i).GetId(), SettingsOf(host.GetEntry(i))});
        return ById(std::move(used));
    }

    // Ticks the plug-ins in use and those `put` names, unticks `out`, in the plug-in manager.
    static void Choose(CPlugHost& host, const std::vector<CString>& put, const CString& out)
    {
        host.Discover();
        std::vector<BOOL> checked;
        for (int i = 0; i < host.GetCount(); ++i) {
            CPlugEntry& entry = host.GetEntry(i);
            const CString id = entry.GetId();
            checked.push_back(id != out && (entry.used == kPlugUsed || Contains(put, id)));
        }
        host.AcceptChoices(checked);
    }

    // Opens the file at `path` (for nothing changed, takes `firstOpen`, the document as opened
    // already), does `action` (on `target`, a plug-in in use, for those that act on one), saves,
    // opens the save and saves it again. The rule: a save after nothing changed is the
    // file byte for byte; after any change, the save opens to exactly the plug-ins in use at the
    // save with their settings, holds every kept block byte for byte unless the box said it gives
    // way, and a second save equals the first. An empty `why` is a pass.
    void ActAndJudge(Action action, Hosted& firstOpen, const CString& target, const std::vector<KeptBlock>& kept,
                     const std::vector<BYTE>& file, std::string& why)
    {
        StubWavePane view;
        Hosted fresh;
        bool refused = false;
        if (action != Action::Nothing) {
            fresh = HostedDocument(view);
            Open(path, fresh, refused);
            if (refused) return;  // judged by the first open
        }
        Hosted& opened = action == Action::Nothing ? firstOpen : fresh;
        CPlugHost& host = *opened.host;
        std::vector<CString> givesWay;  // ids whose kept blocks the box said give way
        const fs::path late = fs::path(h.install.Folder()) / "Plug" / (std::string(lateInstall) + ".plu");
        auto changeSettings = [&host](const CString& id) {
            for (int i = 0; i < host.GetCount(); ++i)
                if (host.GetEntry(i).GetId() == id) ChangeASetting(host.GetEntry(i));
        };
        auto install = [&] {
            fs::copy_file(fs::path(VYN_PLUG_DIR) / late.filename(), late);
            Choose(host, {CString(lateInstall)}, CString());
            givesWay.push_back(lateInstall);
        };
        const std::vector<Block> before = InUseOf(host);
        switch (action) {
        case Action::Nothing: break;
        case Action::PutInUseBefore:
        case Action::PutInUseAfter: {
            const CString spare = spares[action == Action::PutInUseBefore ? 0 : 1];
            Choose(host, {spare}, CString());
            givesWay.push_back(spare);
            break;
        }
        case Action::TakeOut: Choose(host, {}, target); break;
        case Action::Settings: changeSettings(target); break;
        case Action::OutAndBackIn:
        case Action::OutAndBackInFileGone:
            Choose(host, {}, target);
            if (action == Action::OutAndBackInFileGone && !host.SettingsFileOf(target).IsEmpty())
                std::remove(host.SettingsFileOf(target).GetString());
            Choose(host, {target}, CString());
            break;
        case Action::InstalledLater: install(); break;
        case Action::SaveThenSettings: {
            // Saved with nothing changed first: that save is the file, and the next one is judged.
            const std::string plain = h.PathOf("plain.wvx");
            if (!opened.doc->OnSaveDocument(plain.c_str()) || ReadBytes(plain) != file) {
                why = "a save before any change is not the file byte for byte";
                return;
            }
            changeSettings(target);
            break;
        }
        case Action::PutInUseAndSettings:
            Choose(host, {spares[1]}, CString());
            givesWay.push_back(spares[1]);
            changeSettings(target);
            break;
        case Action::OutAndInstalled:
            Choose(host, {}, target);
            install();
            break;
        case Action::InstalledTickedOut:
            install();
            Choose(host, {}, CString(lateInstall));
            break;
        case Action::KeptTickedAndOut: {
            // A plug-in whose block the open kept (refused, read in part), else a spare, ticked and
            // taken out again: the plug-ins in use are those the user found, so nothing changed.
            const auto keptHere = std::find_if(kept.begin(), kept.end(), [this](const KeptBlock& block) {
                return !block.repeat && Contains(installedIds, block.id);
            });
            const CString id = keptHere != kept.end() ? keptHere->id : spares[0];
            Choose(host, {id}, CString());
            Choose(host, {}, id);
            break;
        }
        }
        if ((action == Action::OutAndBackIn || action == Action::OutAndBackInFileGone) && InUseOf(host) != before) {
            why = std::string("put back in use, ") + target.GetString() + " lost the settings it was taken out with";
            return;
        }
        // The plug-in manager's OK makes the rows anew.
        if (action != Action::Nothing) InsertDocumentPlugRows(*opened.doc, host);
        const std::vector<Block> expected = InUseOf(host);
        const std::string first = h.PathOf("changed.wvx");
        const bool savedFirst = opened.doc->OnSaveDocument(first.c_str());
        const std::vector<BYTE> save = savedFirst ? ReadBytes(first) : std::vector<BYTE>{};
        if (action == Action::Nothing || action == Action::KeptTickedAndOut) {
            // The file again byte for byte opens and saves as the file did.
            if (!savedFirst || save != file) why = "the save is not the file byte for byte";
            return;
        }
        // A save that is not the file (a damaged one) writes a section that frames exactly.
        std::vector<Block> framed;
        if (savedFirst && save != file && !ParseSection(save, sectionStart, framed)) {
            if (fs::exists(late)) fs::remove(late);
            why = "the save's plug-in section does not frame";
            return;
        }
        // Saved again at once, the open document writes the same.
        const std::string resaved = h.PathOf("resaved.wvx");
        if (savedFirst && (!opened.doc->OnSaveDocument(resaved.c_str()) || ReadBytes(resaved) != save)) {
            if (fs::exists(late)) fs::remove(late);
            why = "saved again, the open document writes another file";
            return;
        }
        StubWavePane view2;
        Hosted reopened = HostedDocument(view2);
        const OpenedState second = savedFirst ? Open(first, reopened, refused) : OpenedState{};
        const std::string twice = h.PathOf("twice.wvx");
        const bool savedTwice = savedFirst && !refused && reopened.doc->OnSaveDocument(twice.c_str());
        if (fs::exists(late)) fs::remove(late);

        if (!savedFirst || refused || !savedTwice) {
            why = "a save failed or was refused";
            return;
        }
        if (ById(second.inUse) != expected) {
            why = "the save opens to other plug-ins or settings than the user's:";
            for (const Block& block : second.inUse) {
                const auto user =
                    std::find_if(expected.begin(), expected.end(), [&](const Block& b) { return b.id == block.id; });
                why += std::string(" ") + block.id.GetString() +
                       (user == expected.end() ? " (not in use at the save)"
                        : *user == block       ? ""
                                               : " (other settings)");
            }
            for (const Block& block : expected)
                if (std::none_of(second.inUse.begin(), second.inUse.end(),
                                 [&](const Block& b) { return b.id == block.id; }))
                    why += std::string(" ") + block.id.GetString() + " (not read)";
            return;
        }
        // A save that is not the file holds every kept block, framed anew.
        for (const KeptBlock& block : save == file ? std::vector<KeptBlock>{} : kept) {
            const bool putInUse = Contains(givesWay, block.id);
            const bool takenOut =
                block.repeat && block.id == target && (action == Action::TakeOut || action == Action::OutAndInstalled);
            if (!putInUse && !takenOut && !HoldsRun(save, sectionStart, block.framed)) {
                why = std::string("the save drops a kept block of ") + block.id.GetString();
                return;
            }
        }
        if (ReadBytes(twice) != save) why = "a second save differs from the first";
    }

    // Blocks of the file the open neither read, kept nor named: a changed save drops them unnamed.
    struct Unnamed {
        int blocks = 0;
        int intact = 0;  // of them, blocks byte for byte as the program wrote them
        std::string why;
    };

    // Every block the file holds whose id is whole text in it under its own length (a damage may
    // have changed it into other text) must be in use, kept or named by the id its bytes hold; the
    // box that says only that the section is damaged names nothing. An id a damage made no text, or
    // whose length it changed, has no name its bytes hold.
    Unnamed UnnamedBlocks(const Damaged& damaged, const std::vector<BYTE>& section, const OpenedState& opened) const
    {
        std::vector<CString> told = opened.damage.unreadPlugs;
        for (const auto* named :
             {&opened.damage.unreadNames, &opened.damage.refusedPlugs, &opened.damage.partlyReadPlugs,
              &opened.damage.repeatedPlugs, &opened.damage.notInstalled, &opened.damage.notHeld})
            told.insert(told.end(), named->begin(), named->end());
        for (const Block& block : opened.inUse)
            told.push_back(block.id);
        Unnamed unnamed;
        for (const PlugBlockFrame& frame : damaged.frames) {
            if (frame.idStart + frame.idLength > section.size()) continue;  // cut away: no id to name it by
            if (section[frame.start] != frame.idLength) continue;  // a changed length: no id says where it ends
            const auto idAt = section.begin() + static_cast<std::ptrdiff_t>(frame.idStart);
            if (std::any_of(idAt, idAt + static_cast<std::ptrdiff_t>(frame.idLength),
                            [](BYTE b) { return b < 0x20 || b == 0x7F; }))
                continue;
            const CString id = IdsAt(section, {frame}).front();
            if (Contains(told, id)) continue;
            const bool intact = std::any_of(written.begin(), written.end(), [&](const Block& block) {
                const std::vector<BYTE> bytes = BlockBytes(block);
                return frame.start + bytes.size() <= section.size() &&
                       std::equal(bytes.begin(), bytes.end(),
                                  section.begin() + static_cast<std::ptrdiff_t>(frame.start));
            });
            ++unnamed.blocks;
            unnamed.intact += intact ? 1 : 0;
            unnamed.why = std::string(intact ? "the intact block of \"" : "the block of \"") + id.GetString() +
                          "\" is neither read, kept nor named";
        }
        return unnamed;
    }

    // The first block of an id that frames as written in the run from the section's start and that
    // its installed plug-in reads whole must be in use, whatever the count says or the bytes after
    // hold; the reason when one is not, else empty.
    std::string WholeBlockUnread(const std::vector<BYTE>& section, const OpenedState& opened)
    {
        std::vector<CString> met;
        for (size_t at = 0; at < section.size();) {
            const size_t length = section[at];
            if (length == 0 || length == 0xFF || at + 1 + length + 4 > section.size()) break;
            const auto idAt = section.begin() + static_cast<std::ptrdiff_t>(at + 1);
            if (std::any_of(idAt, idAt + static_cast<std::ptrdiff_t>(length),
                            [](BYTE b) { return b < 0x20 || b == 0x7F; }))
                break;
            int size = 0;
            std::memcpy(&size, section.data() + at + 1 + length, 4);
            const size_t settingsAt = at + 1 + length + 4;
            if (size < 0 || static_cast<size_t>(size) > section.size() - settingsAt) break;
            const PlugBlockFrame frame{at, at + 1, length, settingsAt, static_cast<size_t>(size)};
            const CString id = IdsAt(section, {frame}).front();
            const bool inUse = std::any_of(opened.inUse.begin(), opened.inUse.end(),
                                           [&id](const Block& block) { return block.id == id; });
            if (!Contains(met, id) && !inUse && installed.HowPluginReads(section, frame) == SettingsRead::Whole)
                return std::string("leaves the whole block of \"") + id.GetString() + "\" unread";
            met.push_back(id);
            at = frame.End();
        }
        return {};
    }

    // Opens `damaged` and holds the open to its rule: every plug-in in use or kept is one whose id
    // the file holds at a block's start, each plug-in in use read its block whole, every other
    // block of the file is named (UnnamedBlocks), every whole block from the start that its
    // plug-in reads whole is read (WholeBlockUnread), and the user is told whenever the section is not a
    // whole set of blocks, each of another plug-in, each read whole or kept as a plug-in not
    // installed here. Then each action of `actions` is done between an open and a save
    // (ActAndJudge); `failed` gets the actions that broke the rule.
    Outcome OpenAndJudge(const Damaged& damaged, const std::vector<Action>& actions, std::vector<Action>& failed,
                         std::string& why, Unnamed& unnamed)
    {
        const std::vector<BYTE>& bytes = damaged.bytes;
        WriteBytes(path, bytes);
        StubWavePane view;
        Hosted opened = HostedDocument(view);
        bool refused = false;
        const OpenedState first = Open(path, opened, refused);
        if (refused) {
            why = "refused";
            return Outcome::SilentLoss;
        }
        int count = 0;
        std::vector<BYTE> section;
        if (bytes.size() >= BlocksStart()) {
            std::memcpy(&count, bytes.data() + sectionStart, 4);
            section.assign(bytes.begin() + static_cast<std::ptrdiff_t>(BlocksStart()), bytes.end());
        }
        // As the reader finds it, asking the installed plug-ins whether they read a block whole.
        const PlugSectionLayout layout = FindPlugBlocks(
            count, section, [&](const PlugBlockFrame& frame) { return installed.HowPluginReads(section, frame); });

        // Every plug-in in use or kept, and every block the reader takes, is one whose id the file
        // holds at a block's start. A block not read is named by the id its bytes hold, which may
        // be damaged, so a name alone can be any.
        const std::vector<CString> held = IdsAt(section, damaged.frames);
        std::vector<CString> mentioned;
        for (const auto* named : {&first.damage.refusedPlugs, &first.damage.partlyReadPlugs,
                                  &first.damage.repeatedPlugs, &first.damage.notInstalled})
            mentioned.insert(mentioned.end(), named->begin(), named->end());
        for (const Block& block : first.inUse)
            mentioned.push_back(block.id);
        for (const CString& id : mentioned)
            if (!Contains(held, id)) {
                why = std::string("names \"") + id.GetString() + "\"";
                return Outcome::Invented;
            }
        auto heldAt = [&damaged](const PlugBlockFrame& frame) {
            return std::any_of(damaged.frames.begin(), damaged.frames.end(), [&](const PlugBlockFrame& f) {
                return f.idStart == frame.idStart && f.idLength == frame.idLength;
            });
        };
        for (const PlugBlockFrame& frame : layout.blocks)
            if (!heldAt(frame)) {
                why = "takes a block with an id at " + std::to_string(frame.idStart) + " that the file did not hold";
                return Outcome::Invented;
            }
        for (const auto* named : {&first.damage.unreadPlugs, &first.damage.unreadNames})
            for (const CString& id : *named)
                if (std::any_of(first.inUse.begin(), first.inUse.end(),
                                [&](const Block& block) { return block.id == id; })) {
                    why = std::string("names \"") + id.GetString() + "\" as not read, and has it in use";
                    return Outcome::Invented;
                }
        unnamed = UnnamedBlocks(damaged, section, first);
        if (unnamed.blocks > 0) {
            why = unnamed.why;
            return Outcome::SilentLoss;
        }
        if (const std::string unread = WholeBlockUnread(section, first); !unread.empty()) {
            why = unread;
            return Outcome::SilentLoss;
        }

        // The blocks read whole by the plug-ins in use (the first block of each one's id), and the
        // kept ones.
        std::vector<CString> readIds, metIds;
        std::vector<KeptBlock> kept;
        for (const PlugBlockFrame& frame : layout.blocks) {
            const CString id = IdsAt(section, {frame}).front();
            const std::vector<BYTE> blockBytes = FramedAsSaved(section, frame);
            const bool repeat = Contains(metIds, id);
            metIds.push_back(id);
            const bool inUse =
                std::any_of(first.inUse.begin(), first.inUse.end(), [&](const Block& block) { return block.id == id; });
            if (repeat || !inUse) {
                kept.push_back({id, blockBytes, repeat});
                continue;
            }
            readIds.push_back(id);
            if (installed.HowPluginReads(section, frame) == SettingsRead::StopsShort) {
                why = std::string(id.GetString()) + " is in use, having read its block only in part";
                return Outcome::Invented;
            }
        }
        if (readIds.size() != first.inUse.size()) {
            why = "a plug-in is in use that read no block of the file";
            return Outcome::Invented;
        }

        // The plug-in acted on: the repeated one in use, else that of the damaged block when in use,
        // else the first in use.
        CString target;
        for (const CString& id : first.damage.repeatedPlugs)
            if (Contains(readIds, id)) target = id;
        if (target.IsEmpty() && Contains(readIds, DamagedPlugOf(damaged, section)))
            target = DamagedPlugOf(damaged, section);
        if (target.IsEmpty() && !first.inUse.empty()) target = first.inUse.front().id;
        for (const Action action : actions) {
            std::string actionWhy;
            ActAndJudge(action, opened, target, kept, bytes, actionWhy);
            if (actionWhy.empty()) continue;
            failed.push_back(action);
            why = std::string(NameOf(action)) + ": " + actionWhy;
        }

        // Untold only where the section is a whole set of blocks, each of another plug-in, each
        // read whole or kept as a plug-in not installed here.
        std::vector<Block> asWritten;
        bool wholeAndAllRead = ParseSection(bytes, sectionStart, asWritten);
        std::vector<CString> ids;
        for (const Block& block : asWritten) {
            wholeAndAllRead = wholeAndAllRead && !Contains(ids, block.id) &&
                              (Contains(readIds, block.id) || Contains(first.damage.notInstalled, block.id));
            ids.push_back(block.id);
        }
        if (wholeAndAllRead) return first.damageTold ? Outcome::Told : Outcome::AsWritten;
        if (!first.damageTold) {
            why = "not told";
            return Outcome::SilentLoss;
        }
        return Outcome::Told;
    }

    // Every damaged document is opened and judged (OpenAndJudge) with the actions of the table
    // between open and save: every one of them for every `actEvery`-th document, and for the rest
    // "nothing changed" and one other, the next of the table in turn; or every one for all
    // documents when VYN_WHOLE_PLUG_SWEEP is set (each action takes two opens and four saves, more
    // than a test run under the sanitizers on two cores can give every document twelve times).
    void Sweep(const char* what, const std::vector<Damaged>& damaged, size_t actEvery = kActEvery)
    {
        if (std::getenv("VYN_WHOLE_PLUG_SWEEP") != nullptr) actEvery = 1;
        std::map<Outcome, int> tally;
        std::map<Action, int> done, failedBy;
        int unnamedBlocks = 0, intactUnnamed = 0;
        std::map<int, int> shown;
        for (size_t i = 0; i < damaged.size(); ++i) {
            std::string why;
            constexpr size_t kChanges = std::size(kActions) - 1;  // all but "nothing changed"
            std::vector<Action> actions = {Action::Nothing, kActions[1 + i % kChanges]}, failed;
            if (i % actEvery == 0) actions.assign(std::begin(kActions), std::end(kActions));
            Unnamed unnamed;
            const Outcome outcome = OpenAndJudge(damaged[i], actions, failed, why, unnamed);
            ++tally[outcome];
            unnamedBlocks += unnamed.blocks;
            intactUnnamed += unnamed.intact;
            if (outcome != Outcome::Invented && outcome != Outcome::SilentLoss)
                for (const Action action : actions)
                    ++done[action];
            for (const Action action : failed)
                ++failedBy[action];
            // A few of each kind of fault are shown.
            const int kind = outcome == Outcome::Invented     ? 0
                             : outcome == Outcome::SilentLoss ? 1
                             : failed.empty()                 ? -1
                                                              : 2;
            if (kind >= 0 && shown[kind]++ < 4)
                ADD_FAILURE() << what << " #" << i << " (bytes " << damaged[i].first - sectionStart << " to "
                              << damaged[i].end - sectionStart << " of the section): " << why;
        }
        std::printf(
            "%s (a section of %zu bytes): %zu damaged; read as written %d, told %d, silent loss %d, "
            "invented %d; blocks neither read, kept nor named %d, of them intact %d\n",
            what, saved.size() - sectionStart, damaged.size(), tally[Outcome::AsWritten], tally[Outcome::Told],
            tally[Outcome::SilentLoss], tally[Outcome::Invented], unnamedBlocks, intactUnnamed);
        int faults = 0;
        for (const Action action : kActions) {
            std::printf("%s | %s | %d cases | %d broke the rule\n", what, NameOf(action), done[action],
                        failedBy[action]);
            faults += failedBy[action];
        }
        EXPECT_EQ(tally[Outcome::SilentLoss], 0);
        EXPECT_EQ(tally[Outcome::Invented], 0);
        EXPECT_EQ(faults, 0);
    }
    static constexpr size_t kActEvery = 32;

    // The saved document with its section made of `blocks`, each as the program writes it, under
    // the count of their number; `first` is where the damage begins in the file.
    Damaged WithBlocks(const std::vector<Block>& blocks, size_t first) const
    {
        Damaged damaged{{saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(sectionStart)}, first, 0, {}};
        const std::vector<BYTE> count =
            vyn::testkit::ArchiveBytes([&](CArchive& ar) { ar << static_cast<int>(blocks.size()); });
        damaged.bytes.insert(damaged.bytes.end(), count.begin(), count.end());
        for (const Block& block : blocks) {
            damaged.frames.push_back(FrameOf(damaged.bytes.size() - BlocksStart(), block));
            const std::vector<BYTE> bytes = BlockBytes(block);
            damaged.bytes.insert(damaged.bytes.end(), bytes.begin(), bytes.end());
        }
        damaged.end = damaged.bytes.size();
        return damaged;
    }

    // Each block put in a second time before or after every block, as it is and with its last
    // settings byte changed, in the section as written and in the section with its blocks in the
    // reverse of the program's order: the first of them in the file is read, wherever it stands.
    std::vector<Damaged> BlocksRepeated() const
    {
        std::vector<Damaged> damaged;
        const std::vector<Block> reversed(written.rbegin(), written.rend());
        for (const std::vector<Block>* order : {&written, &reversed}) {
            for (const Block& block : *order) {
                Block other = block;
                if (!other.settings.empty()) other.settings.back() ^= 0x5A;
                for (const Block* copy : std::initializer_list<const Block*>{&block, &other}) {
                    if (copy == &other && block.settings.empty()) continue;
                    for (size_t place = 0; place <= order->size(); ++place) {
                        std::vector<Block> blocks = *order;
                        blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(place), *copy);
                        const Damaged whole = WithBlocks(blocks, 0);
                        damaged.push_back(WithBlocks(blocks, BlocksStart() + whole.frames[place].start));
                    }
                }
            }
        }
        return damaged;
    }

    // Every two blocks swapped: a section whose blocks are not in the program's order.
    std::vector<Damaged> BlocksSwapped() const
    {
        std::vector<Damaged> damaged;
        for (size_t a = 0; a < written.size(); ++a)
            for (size_t b = a + 1; b < written.size(); ++b) {
                std::vector<Block> blocks = written;
                std::swap(blocks[a], blocks[b]);
                damaged.push_back(WithBlocks(blocks, BlocksStart() + frames[a].start));
            }
        return damaged;
    }

    // `saved` with the bytes from `at` on replaced by `with`.
    Damaged Changed(size_t at, const std::vector<BYTE>& with) const
    {
        Damaged damaged{saved, at, at + with.size(), frames};
        std::copy(with.begin(), with.end(), damaged.bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return damaged;
    }

    // `saved` with the `length` bytes at `at` (of the file) replaced by `with`, which may be longer
    // or shorter; the blocks after them move.
    Damaged Replaced(size_t at, size_t length, const std::vector<BYTE>& with) const
    {
        Damaged damaged{saved, at, at + with.size(), frames};
        damaged.bytes.erase(damaged.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            damaged.bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        damaged.bytes.insert(damaged.bytes.begin() + static_cast<std::ptrdiff_t>(at), with.begin(), with.end());
        const auto moved = static_cast<std::ptrdiff_t>(with.size()) - static_cast<std::ptrdiff_t>(length);
        for (PlugBlockFrame& frame : damaged.frames) {
            if (BlocksStart() + frame.start < at + length) continue;
            for (size_t* place : {&frame.start, &frame.idStart, &frame.settingsStart})
                *place = static_cast<size_t>(static_cast<std::ptrdiff_t>(*place) + moved);
        }
        return damaged;
    }

    // Each block's id changed into each other installed plug-in's, its length with it.
    std::vector<Damaged> IdsChangedIntoOthers() const
    {
        std::vector<Damaged> damaged;
        for (const PlugBlockFrame& frame : frames) {
            for (const CString& id : installedIds) {
                const std::vector<BYTE> prefixed = vyn::testkit::ArchiveBytes([&](CArchive& ar) { ar << id; });
                Damaged changed = Replaced(BlocksStart() + frame.start, 1 + frame.idLength, prefixed);
                if (changed.bytes == saved) continue;
                const auto block = std::find_if(changed.frames.begin(), changed.frames.end(),
                                                [&](const PlugBlockFrame& f) { return f.start == frame.start; });
                block->idLength = static_cast<size_t>(id.GetLength());
                block->settingsStart = block->idStart + block->idLength + 4;
                damaged.push_back(std::move(changed));
            }
        }
        return damaged;
    }

    // Two bytes of the framing changed, in different blocks or one of them in the count, each to
    // one value more than one bit away, the values rotating from one pair to the next.
    std::vector<Damaged> TwoFramingBytesApart() const
    {
        std::vector<std::vector<size_t>> groups = {
            {sectionStart, sectionStart + 1, sectionStart + 2, sectionStart + 3}};
        for (const PlugBlockFrame& frame : frames) {
            std::vector<size_t> framing;
            for (size_t at = frame.start; at < frame.settingsStart; ++at)
                framing.push_back(BlocksStart() + at);
            groups.push_back(std::move(framing));
        }
        std::vector<Damaged> damaged;
        unsigned rotation = 0;
        auto valueFor = [&](size_t at) {
            unsigned value = saved[at];
            while (value == saved[at] || std::has_single_bit(saved[at] ^ value))
                value = (value + 97 * ++rotation) % 256;
            return static_cast<BYTE>(value);
        };
        for (size_t a = 0; a < groups.size(); ++a)
            for (size_t b = a + 1; b < groups.size(); ++b)
                for (size_t first : groups[a])
                    for (size_t second : groups[b]) {
                        Damaged changed = Changed(first, {valueFor(first)});
                        changed.bytes[second] = valueFor(second);
                        changed.end = second + 1;
                        damaged.push_back(std::move(changed));
                    }
        return damaged;
    }

    // One byte taken out of, or put into, a plug-in's settings, at each place of them.
    std::vector<Damaged> RecordBytesInsertedOrDeleted() const
    {
        std::vector<Damaged> damaged;
        for (const PlugBlockFrame& frame : frames)
            for (size_t at = BlocksStart() + frame.settingsStart; at < BlocksStart() + frame.End(); ++at) {
                damaged.push_back(Replaced(at, 1, {}));
                damaged.push_back(Replaced(at, 0, {static_cast<BYTE>(at * 97)}));
            }
        return damaged;
    }

    // Bytes put after the section's last block: the blocks are read, and what follows is told.
    std::vector<Damaged> BytesAppended() const
    {
        std::vector<Damaged> damaged;
        for (const size_t length : {1, 2, 3, 5, 8, 13})
            for (const unsigned fill : {0x00u, 0xFFu, 0x41u, 0x97u}) {
                Damaged appended{saved, saved.size(), saved.size() + length, frames};
                for (size_t i = 0; i < length; ++i)
                    appended.bytes.push_back(static_cast<BYTE>(fill + 31 * i));
                damaged.push_back(std::move(appended));
            }
        return damaged;
    }

    // The count one and two more and less in each of its bytes: whole blocks under a count that
    // does not say how many they are.
    std::vector<Damaged> CountsOff() const
    {
        std::vector<Damaged> damaged;
        for (size_t byte = 0; byte < 4; ++byte)
            for (const int by : {-2, -1, 1, 2})
                damaged.push_back(Changed(sectionStart + byte, {static_cast<BYTE>(saved[sectionStart + byte] + by)}));
        return damaged;
    }

    // One or two blocks after the last, the count as it was: ids of plug-ins installed, in the
    // document or not, and of none, with settings of 0 to 64 bytes.
    std::vector<Damaged> BlocksAppended() const
    {
        std::vector<Damaged> damaged;
        const std::vector<CString> ids = {"A", "Zq9", written.front().id, spares.front()};
        for (const CString& id : ids)
            for (const size_t size : {0, 1, 4, 13, 64})
                for (const size_t blocks : {1, 2}) {
                    Damaged appended{saved, saved.size(), 0, frames};
                    for (size_t b = 0; b < blocks; ++b) {
                        Block block{id, std::vector<BYTE>(size)};
                        for (size_t i = 0; i < size; ++i)
                            block.settings[i] = static_cast<BYTE>(0x31 + 7 * i + b);
                        appended.frames.push_back(FrameOf(appended.bytes.size() - BlocksStart(), block));
                        const std::vector<BYTE> bytes = BlockBytes(block);
                        appended.bytes.insert(appended.bytes.end(), bytes.begin(), bytes.end());
                    }
                    appended.end = appended.bytes.size();
                    damaged.push_back(std::move(appended));
                }
        return damaged;
    }

    // Every cut of the section.
    std::vector<Damaged> Cuts() const
    {
        std::vector<Damaged> cuts;
        for (size_t end = sectionStart; end < saved.size(); ++end)
            cuts.push_back(
                {{saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(end)}, end, saved.size(), frames});
        return cuts;
    }

    // The count changed and one bit of an id's length with it ("SDQ" reads as "SD"): two fields
    // changed, so nothing may be named that the file does not hold.
    std::vector<Damaged> CountAndIdLengthBit() const
    {
        int count = 0;
        std::memcpy(&count, saved.data() + sectionStart, 4);
        std::vector<Damaged> damaged;
        for (const int other : {count - 1, count + 1, count ^ 0x80, count ^ 0x10000})
            for (const size_t at : FramingOf().idLengths)
                for (unsigned bit = 0; bit < 8; ++bit) {
                    Damaged changed =
                        Changed(sectionStart, vyn::testkit::ArchiveBytes([&](CArchive& ar) { ar << other; }));
                    changed.bytes[at] = static_cast<BYTE>(saved[at] ^ (1u << bit));
                    changed.end = at + 1;
                    damaged.push_back(std::move(changed));
                }
        return damaged;
    }

    std::vector<Damaged> BitFlips() const
    {
        std::vector<Damaged> damaged;
        for (size_t at = sectionStart; at < saved.size(); ++at)
            for (unsigned bit = 0; bit < 8; ++bit)
                damaged.push_back(Changed(at, {static_cast<BYTE>(saved[at] ^ (1u << bit))}));
        return damaged;
    }

    // Runs of 2 and 8 zeros from each byte of the section on, and each byte changed to values more
    // than one bit away. Every value of every byte takes long under the sanitizers: unless
    // VYN_EVERY_BYTE_VALUE is set, each byte takes 0, 0xFF and one more value, a different one for
    // each byte.
    std::vector<Damaged> ZeroRunsAndByteChanges() const
    {
        const bool everyValue = std::getenv("VYN_EVERY_BYTE_VALUE") != nullptr;
        constexpr unsigned kValueStep = 97;  // coprime to 256: the bytes take every value in turn
        std::vector<Damaged> damaged;
        for (size_t at = sectionStart; at < saved.size(); ++at) {
            for (size_t length : {2, 8}) {
                const std::vector<BYTE> zeros(std::min(length, saved.size() - at), 0);
                if (!std::equal(zeros.begin(), zeros.end(), saved.begin() + static_cast<std::ptrdiff_t>(at)))
                    damaged.push_back(Changed(at, zeros));
            }
            const unsigned was = saved[at];
            const unsigned another = static_cast<unsigned>(at * kValueStep) % 256;
            for (unsigned value = 0; value < 256; ++value) {
                const bool sampled = everyValue || value == 0 || value == 0xFF || value == another;
                if (sampled && value != was && !std::has_single_bit(was ^ value))
                    damaged.push_back(Changed(at, {static_cast<BYTE>(value)}));
            }
        }
        return damaged;
    }

    DocumentHarness h;
    std::vector<std::unique_ptr<CDynamicLibrary>> resident;
    CPlugHost installed;  // every plug-in installed, spares too
    std::string path;
    std::vector<Block> written;
    std::vector<PlugBlockFrame> frames;  // each written block's place in the section's blocks
    std::vector<CString> installedIds;   // where the document is opened, the spares left out
    std::vector<CString> spares;
    const char* lateInstall = nullptr;
    std::vector<BYTE> saved;
    size_t sectionStart = 0;
};

TEST_F(DamagedPlugSection, EveryCutOfTheSectionIsReadAsWrittenOrTold)
{
    Make(kBusRow);
    Sweep("cuts", Cuts());
}

TEST_F(DamagedPlugSection, EverySingleBitFlipOfTheFramingIsReadAsWrittenOrTold)
{
    Make(kBusRow);
    const Framing framing = FramingOf();
    std::vector<std::pair<size_t, int>> fields = {{framing.count, 32}};
    for (size_t at : framing.idLengths)
        fields.emplace_back(at, 8);
    for (size_t at : framing.sizes)
        fields.emplace_back(at, 32);
    std::vector<Damaged> flips;
    for (const auto& [at, bits] : fields) {
        for (int bit = 0; bit < bits; ++bit) {
            const size_t byte = at + static_cast<size_t>(bit / 8);
            flips.push_back(Changed(byte, {static_cast<BYTE>(saved[byte] ^ (1u << (bit % 8)))}));
        }
    }
    Sweep("single-bit flips of the framing", flips);
}

// A size changed to any value that still frames the section exactly: the longer block swallows the
// next block's start, and SDQ's row name "Bus" frames as a block of its own.
TEST_F(DamagedPlugSection, ASizeChangedSoTheSectionStillFramesIsNotReadAsWritten)
{
    Make(kBusRow);
    std::vector<Damaged> framingExactly;
    for (size_t at : FramingOf().sizes) {
        for (size_t byte = at; byte < at + 4; ++byte) {
            for (unsigned value = 0; value < 256; ++value) {
                if (value == saved[byte]) continue;
                Damaged damaged = Changed(byte, {static_cast<BYTE>(value)});
                std::vector<Block> blocks;
                if (ParseSection(damaged.bytes, sectionStart, blocks)) framingExactly.push_back(std::move(damaged));
            }
        }
    }
    ASSERT_FALSE(framingExactly.empty());
    Sweep("sizes changed so that the section still frames", framingExactly);
}

// Every bit flip, zero runs and changes of every byte to other values (see ZeroRunsAndByteChanges)
// of the whole section, settings included, of the two documents: one zeroed byte of SDQ's id once
// read as a plug-in "Bus". Each id changed into every other installed plug-in's, two framing bytes
// changed in different blocks, and a byte put into or taken out of a record: a second block of one
// id, and a plug-in that reads less than its block, once lost a block on save. Each document's
// sweeps are cases of their own, so that tests run side by side share them out.
enum class DamageKind {
    None,
    BitFlips,
    ZerosAndBytes,
    IdsIntoOthers,
    TwoFramingBytes,
    RecordBytesInOrOut,
    BlocksRepeated,
    BlocksSwapped,
    BytesAppended,
    CountAndIdLengthBit,
    CountsOff,
    BlocksAppended,
    Cuts
};

struct SweepCase {
    const char* name;
    const char* what;
    const DocumentShape* shape;
    DamageKind kind;
};

class DamagedPlugSectionSweep : public DamagedPlugSection, public ::testing::WithParamInterface<SweepCase> {
protected:
    std::vector<Damaged> DamagesOf(DamageKind kind) const
    {
        switch (kind) {
        case DamageKind::None: return {Damaged{saved, saved.size(), saved.size(), frames}};
        case DamageKind::BitFlips: return BitFlips();
        case DamageKind::ZerosAndBytes: return ZeroRunsAndByteChanges();
        case DamageKind::IdsIntoOthers: return IdsChangedIntoOthers();
        case DamageKind::TwoFramingBytes: return TwoFramingBytesApart();
        case DamageKind::RecordBytesInOrOut: return RecordBytesInsertedOrDeleted();
        case DamageKind::BlocksRepeated: return BlocksRepeated();
        case DamageKind::BlocksSwapped: return BlocksSwapped();
        case DamageKind::BytesAppended: return BytesAppended();
        case DamageKind::CountAndIdLengthBit: return CountAndIdLengthBit();
        case DamageKind::CountsOff: return CountsOff();
        case DamageKind::BlocksAppended: return BlocksAppended();
        case DamageKind::Cuts: return Cuts();
        }
        return {};
    }
};

TEST_P(DamagedPlugSectionSweep, InventsNothingTellsWhatIsNotReadAndASaveKeepsIt)
{
    const SweepCase& c = GetParam();
    Make(*c.shape);
    // Blocks repeated or out of the program's order are what a changed list used to move, and an
    // undamaged document is what users have most: each of them takes every action.
    const bool reordered = c.kind == DamageKind::None || c.kind == DamageKind::BlocksRepeated ||
                           c.kind == DamageKind::BlocksSwapped || c.kind == DamageKind::BytesAppended ||
                           c.kind == DamageKind::CountsOff || c.kind == DamageKind::BlocksAppended;
    Sweep(c.what, DamagesOf(c.kind), reordered ? 1 : kActEvery);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, DamagedPlugSectionSweep,
    ::testing::Values(
        SweepCase{"BusRowUndamaged", "bus row, undamaged", &kBusRow, DamageKind::None},
        SweepCase{"RowsNamedAsPluginsUndamaged", "rows named as plug-ins, SPI not installed, undamaged",
                  &kRowsNamedAsPlugins, DamageKind::None},
        SweepCase{"IdsOneByteApartUndamaged", "ids one byte apart, undamaged", &kIdsOneByteApart, DamageKind::None},
        SweepCase{"BusRowBitFlips", "bus row, bit flips", &kBusRow, DamageKind::BitFlips},
        SweepCase{"BusRowZerosAndBytes", "bus row, zero runs and byte changes", &kBusRow, DamageKind::ZerosAndBytes},
        SweepCase{"BusRowIdsIntoOthers", "bus row, ids changed into others", &kBusRow, DamageKind::IdsIntoOthers},
        SweepCase{"BusRowTwoFramingBytes", "bus row, two framing bytes apart", &kBusRow, DamageKind::TwoFramingBytes},
        SweepCase{"BusRowRecordBytesInOrOut", "bus row, a record byte put in or taken out", &kBusRow,
                  DamageKind::RecordBytesInOrOut},
        SweepCase{"RowsNamedAsPluginsBitFlips", "rows named as plug-ins, SPI not installed, bit flips",
                  &kRowsNamedAsPlugins, DamageKind::BitFlips},
        SweepCase{"RowsNamedAsPluginsZerosAndBytes",
                  "rows named as plug-ins, SPI not installed, zero runs and byte changes", &kRowsNamedAsPlugins,
                  DamageKind::ZerosAndBytes},
        SweepCase{"RowsNamedAsPluginsTwoFramingBytes", "rows named as plug-ins, SPI not installed, two framing bytes",
                  &kRowsNamedAsPlugins, DamageKind::TwoFramingBytes},
        SweepCase{"IdsOneByteApartZerosAndBytes", "ids one byte apart, zero runs and byte changes", &kIdsOneByteApart,
                  DamageKind::ZerosAndBytes},
        SweepCase{"IdsOneByteApartIdsIntoOthers", "ids one byte apart, ids changed into others", &kIdsOneByteApart,
                  DamageKind::IdsIntoOthers},
        SweepCase{"IdsOneByteApartTwoFramingBytes", "ids one byte apart, two framing bytes apart", &kIdsOneByteApart,
                  DamageKind::TwoFramingBytes},
        SweepCase{"IdsOneByteApartRecordBytesInOrOut", "ids one byte apart, a record byte put in or taken out",
                  &kIdsOneByteApart, DamageKind::RecordBytesInOrOut},
        SweepCase{"BusRowBlocksRepeated", "bus row, a block twice", &kBusRow, DamageKind::BlocksRepeated},
        SweepCase{"BusRowBlocksSwapped", "bus row, two blocks swapped", &kBusRow, DamageKind::BlocksSwapped},
        SweepCase{"RowsNamedAsPluginsBlocksRepeated", "rows named as plug-ins, SPI not installed, a block twice",
                  &kRowsNamedAsPlugins, DamageKind::BlocksRepeated},
        SweepCase{"IdsOneByteApartBlocksRepeated", "ids one byte apart, a block twice", &kIdsOneByteApart,
                  DamageKind::BlocksRepeated},
        SweepCase{"IdsOneByteApartBlocksSwapped", "ids one byte apart, two blocks swapped", &kIdsOneByteApart,
                  DamageKind::BlocksSwapped},
        SweepCase{"BusRowBytesAppended", "bus row, bytes after the last block", &kBusRow, DamageKind::BytesAppended},
        SweepCase{"IdsOneByteApartBytesAppended", "ids one byte apart, bytes after the last block", &kIdsOneByteApart,
                  DamageKind::BytesAppended},
        SweepCase{"IdInsideAnotherCountAndIdLengthBit", "an id inside another, the count and an id length bit",
                  &kIdInsideAnother, DamageKind::CountAndIdLengthBit},
        SweepCase{"BusRowCountAndIdLengthBit", "bus row, the count and an id length bit", &kBusRow,
                  DamageKind::CountAndIdLengthBit},
        SweepCase{"RowsNamedAsPluginsCountAndIdLengthBit",
                  "rows named as plug-ins, SPI not installed, the count and an id length bit", &kRowsNamedAsPlugins,
                  DamageKind::CountAndIdLengthBit},
        SweepCase{"IdsOneByteApartCountAndIdLengthBit", "ids one byte apart, the count and an id length bit",
                  &kIdsOneByteApart, DamageKind::CountAndIdLengthBit},
        SweepCase{"BusRowCountsOff", "bus row, the count off by one or two", &kBusRow, DamageKind::CountsOff},
        SweepCase{"RowsNamedAsPluginsCountsOff", "rows named as plug-ins, SPI not installed, the count off",
                  &kRowsNamedAsPlugins, DamageKind::CountsOff},
        SweepCase{"IdsOneByteApartCountsOff", "ids one byte apart, the count off", &kIdsOneByteApart,
                  DamageKind::CountsOff},
        SweepCase{"BusRowBlocksAppended", "bus row, blocks after the last", &kBusRow, DamageKind::BlocksAppended},
        SweepCase{"RowsNamedAsPluginsBlocksAppended",
                  "rows named as plug-ins, SPI not installed, blocks after the last", &kRowsNamedAsPlugins,
                  DamageKind::BlocksAppended},
        SweepCase{"IdsOneByteApartBlocksAppended", "ids one byte apart, blocks after the last", &kIdsOneByteApart,
                  DamageKind::BlocksAppended},
        // SDQ beside SdSerial ("SD"), installed and not in the document, under every kind of damage.
        SweepCase{"IdInsideAnotherCuts", "an id inside another, cuts", &kIdInsideAnother, DamageKind::Cuts},
        SweepCase{"IdInsideAnotherBitFlips", "an id inside another, bit flips", &kIdInsideAnother,
                  DamageKind::BitFlips},
        SweepCase{"IdInsideAnotherZerosAndBytes", "an id inside another, zero runs and byte changes", &kIdInsideAnother,
                  DamageKind::ZerosAndBytes},
        SweepCase{"IdInsideAnotherIdsIntoOthers", "an id inside another, ids changed into others", &kIdInsideAnother,
                  DamageKind::IdsIntoOthers},
        SweepCase{"IdInsideAnotherTwoFramingBytes", "an id inside another, two framing bytes", &kIdInsideAnother,
                  DamageKind::TwoFramingBytes},
        SweepCase{"IdInsideAnotherRecordBytesInOrOut", "an id inside another, a record byte put in or taken out",
                  &kIdInsideAnother, DamageKind::RecordBytesInOrOut},
        SweepCase{"IdInsideAnotherBlocksRepeated", "an id inside another, a block twice", &kIdInsideAnother,
                  DamageKind::BlocksRepeated},
        SweepCase{"IdInsideAnotherBlocksSwapped", "an id inside another, two blocks swapped", &kIdInsideAnother,
                  DamageKind::BlocksSwapped},
        SweepCase{"IdInsideAnotherBytesAppended", "an id inside another, bytes after the last block", &kIdInsideAnother,
                  DamageKind::BytesAppended},
        SweepCase{"IdInsideAnotherCountsOff", "an id inside another, the count off", &kIdInsideAnother,
                  DamageKind::CountsOff},
        SweepCase{"IdInsideAnotherBlocksAppended", "an id inside another, blocks after the last", &kIdInsideAnother,
                  DamageKind::BlocksAppended}),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

// DALI's tolerance stored as 2.0 (damage; DALI takes 0 to 1): DALI refuses its record, and the
// record, with its buses and colours, is written back as it was read until DALI is put in use again,
// as the box says: a tick in the plug-in manager is enough.
TEST_F(DamagedPlugSection, ARefusedRecordIsWrittenBackAsReadUntilThePluginIsPutInUseAgain)
{
    Make(kBusRow);
    const auto dali = std::find_if(written.begin(), written.end(), [](const Block& b) { return b.id == "DALI"; });
    ASSERT_NE(dali, written.end());
    const size_t settingsAt = FramingOf().sizes[static_cast<size_t>(dali - written.begin())] + 4;
    const float stored = 0.1f, damagedTolerance = 2.0f;
    const auto* storedBytes = reinterpret_cast<const BYTE*>(&stored);
    const auto found = std::search(saved.begin() + static_cast<std::ptrdiff_t>(settingsAt),
                                   saved.begin() + static_cast<std::ptrdiff_t>(settingsAt + dali->settings.size()),
                                   storedBytes, storedBytes + sizeof stored);
    ASSERT_NE(found, saved.begin() + static_cast<std::ptrdiff_t>(settingsAt + dali->settings.size()));
    std::vector<BYTE> damaged = saved;
    std::memcpy(damaged.data() + (found - saved.begin()), &damagedTolerance, sizeof damagedTolerance);
    WriteBytes(path, damaged);

    StubWavePane view;
    const Hosted opened = HostedDocument(view);
    const size_t boxes = h.dialogs.Boxes().size();
    ASSERT_TRUE(opened.doc->OnOpenDocument(path.c_str()));
    EXPECT_EQ(opened.host->LoadDamage().refusedPlugs, std::vector<CString>{"DALI"});
    EXPECT_TRUE(opened.host->LoadDamage().unreadPlugs.empty());
    ASSERT_EQ(h.dialogs.Boxes().size(), boxes + 1);
    EXPECT_NE(h.dialogs.Boxes().back().text.Find("中以下插件不接受保存的设置：DALI。"), -1);
    EXPECT_NE(h.dialogs.Boxes().back().text.Find("直到重新启用这些插件。"), -1);
    ASSERT_EQ(opened.host->GetCount(), 3);
    for (int i = 0; i < opened.host->GetCount(); ++i)
        EXPECT_NE(opened.host->GetEntry(i).GetId(), "DALI");

    const std::string again = h.PathOf("again.wvx");
    ASSERT_TRUE(opened.doc->OnSaveDocument(again.c_str()));
    EXPECT_EQ(ReadBytes(again), damaged);

    // Ticked in the plug-in manager, its settings not set up: DALI's own settings are written, once.
    opened.host->Discover();
    std::vector<BOOL> checked;
    for (int i = 0; i < opened.host->GetCount(); ++i)
        checked.push_back(TRUE);
    opened.host->AcceptChoices(checked);
    ASSERT_TRUE(opened.doc->OnSaveDocument(again.c_str()));
    std::vector<Block> blocks;
    ASSERT_TRUE(ParseSection(ReadBytes(again), sectionStart, blocks));
    EXPECT_EQ(std::count_if(blocks.begin(), blocks.end(), [](const Block& b) { return b.id == "DALI"; }), 1);
    EXPECT_NE(std::find(blocks.begin(), blocks.end(), *dali), blocks.end());
}

}  // namespace

// SPI's size made larger by SSI's whole block and the count one less: the section frames, SPI reads
// its settings and leaves SSI's block unread. SSI is not in use, and the box names it.
TEST_F(DamagedPlugSection, ABlockTakenInByAnotherIsNamed)
{
    Make(kIdsOneByteApart);
    const auto spi = std::find_if(written.begin(), written.end(), [](const Block& b) { return b.id == "SPI"; });
    ASSERT_TRUE(spi != written.end() && spi + 1 != written.end() && (spi + 1)->id == "SSI");
    const size_t index = static_cast<size_t>(spi - written.begin());
    std::vector<BYTE> damaged = saved;
    int count = 0, size = 0;
    std::memcpy(&count, damaged.data() + sectionStart, 4);
    const size_t sizeAt = FramingOf().sizes[index];
    std::memcpy(&size, damaged.data() + sizeAt, 4);
    count -= 1;
    size += static_cast<int>(BlockBytes(*(spi + 1)).size());
    std::memcpy(damaged.data() + sectionStart, &count, 4);
    std::memcpy(damaged.data() + sizeAt, &size, 4);
    WriteBytes(path, damaged);

    StubWavePane view;
    const Hosted opened = HostedDocument(view);
    ASSERT_TRUE(opened.doc->OnOpenDocument(path.c_str()));
    const PlugSectionDamage& damage = opened.host->LoadDamage();
    EXPECT_EQ(damage.partlyReadPlugs, std::vector<CString>{"SPI"});
    EXPECT_EQ(damage.unreadPlugs, std::vector<CString>{"SSI"});
    for (int i = 0; i < opened.host->GetCount(); ++i)
        EXPECT_NE(opened.host->GetEntry(i).GetId(), "SSI");
    EXPECT_NE(h.dialogs.Boxes().back().text.Find("中部分插件的设置无法读取（SSI）"), -1);
}
