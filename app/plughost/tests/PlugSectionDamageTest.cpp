// Damaged plug-in sections of a real document, opened by the program's reader with the real
// plug-ins: every plug-in is read with the settings it was saved with, or the user is told that its
// settings were not read; no plug-in is read or written back that the file never held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "PlugToolAccess.h"
#include "document/tests/DocumentHarness.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/DynamicLibrary.h"
#include "platform/testkit/ArchiveBytes.h"
#include "plughost/PlugHost.h"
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
        Block block{CString(std::string(reinterpret_cast<const char*>(bytes.data() + at + 1), length).c_str()), {}};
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

bool Contains(const std::vector<CString>& ids, const CString& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A document using CAN, DALI, HDQ and SDQ (its row named "Bus"), saved once; the plug-ins' settings
// hold text and integer fields, and a row name that reads like a block of its own.
class DamagedPlugSection : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path plugFolder = fs::path(h.install.Folder()) / "Plug";
        fs::create_directories(plugFolder);
        for (const char* name : {"CAN", "DALI", "HDQ", "SDQ"})
            fs::copy_file(fs::path(VYN_PLUG_DIR) / (std::string(name) + ".plu"),
                          plugFolder / (std::string(name) + ".plu"));
        Hosted made = HostedDocument(h.display);
        ASSERT_TRUE(made.doc->OnNewDocument());
        made.host->Discover();
        ASSERT_EQ(made.host->GetCount(), 4);
        for (int i = 0; i < made.host->GetCount(); ++i) {
            CPlugEntry& entry = made.host->GetEntry(i);
            if (entry.GetId() == "SDQ") SetSetting(entry, "rowName", "Bus");
            entry.used = kPlugUsed;
        }
        path = h.PathOf("plugs.wvx");
        ASSERT_TRUE(made.doc->OnSaveDocument(path.c_str()));
        for (int i = 0; i < made.host->GetCount(); ++i)
            written.push_back({made.host->GetEntry(i).GetId(), SettingsOf(made.host->GetEntry(i))});
        saved = ReadBytes(path);
        size_t sectionSize = 4;
        for (const Block& block : written)
            sectionSize += 1 + block.id.GetLength() + 4 + block.settings.size();
        sectionStart = saved.size() - sectionSize;
        std::vector<Block> parsed;
        ASSERT_TRUE(ParseSection(saved, sectionStart, parsed));
        ASSERT_EQ(parsed, written);
    }

    // Where the count, each id's length and each size lie in the file.
    struct Framing {
        size_t count = 0;
        std::vector<size_t> idLengths, sizes;
    };
    Framing FramingOf() const
    {
        Framing framing{sectionStart, {}, {}};
        size_t at = sectionStart + 4;
        for (const Block& block : written) {
            framing.idLengths.push_back(at);
            framing.sizes.push_back(at + 1 + block.id.GetLength());
            at = framing.sizes.back() + 4 + block.settings.size();
        }
        return framing;
    }

    enum class Outcome { AsWritten, ToldAllRead, ToldLostNamed, ToldSomeUnnamed, SilentLoss, Invented };

    // Opens `bytes`, saves the document again and judges what was read, told and written back.
    Outcome OpenAndJudge(const std::vector<BYTE>& bytes, std::string& why)
    {
        WriteBytes(path, bytes);
        StubWavePane view;
        const Hosted opened = HostedDocument(view);
        if (!opened.doc->OnOpenDocument(path.c_str())) {
            why = "refused";
            return Outcome::SilentLoss;
        }
        const PlugSectionDamage& damage = opened.host->LoadDamage();
        const bool told = opened.doc->PartlyRead();
        std::vector<CString> named = damage.unreadPlugs;
        named.insert(named.end(), damage.refusedPlugs.begin(), damage.refusedPlugs.end());
        // Every plug-in named anywhere must be one the file held.
        std::vector<CString> mentioned = named;
        mentioned.insert(mentioned.end(), damage.notInstalled.begin(), damage.notInstalled.end());
        for (int i = 0; i < opened.host->GetCount(); ++i)
            mentioned.push_back(opened.host->GetEntry(i).GetId());
        for (const CString& id : mentioned) {
            if (std::none_of(written.begin(), written.end(), [&](const Block& b) { return b.id == id; })) {
                why = std::string("names \"") + id.GetString() + "\"";
                return Outcome::Invented;
            }
        }
        // A save writes no block the file did not hold.
        const std::string again = h.PathOf("again.wvx");
        if (!opened.doc->OnSaveDocument(again.c_str())) {
            why = "save failed";
            return Outcome::SilentLoss;
        }
        std::vector<Block> rewritten;
        const std::vector<BYTE> rewrittenBytes = ReadBytes(again);
        if (!ParseSection(rewrittenBytes, sectionStart, rewritten) ||
            !std::equal(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(sectionStart),
                        rewrittenBytes.begin())) {
            why = "the saved document does not frame";
            return Outcome::Invented;
        }
        for (const Block& block : rewritten) {
            if (std::find(written.begin(), written.end(), block) == written.end()) {
                why = std::string("writes a block \"") + block.id.GetString() + "\" the file did not hold";
                return Outcome::Invented;
            }
        }
        // Each plug-in written: read as written, or named, or covered by "part of the section is lost".
        bool allRead = true, allNamed = true;
        for (const Block& block : written) {
            const bool read = std::find(rewritten.begin(), rewritten.end(), block) != rewritten.end();
            const bool inUse = [&] {
                for (int i = 0; i < opened.host->GetCount(); ++i)
                    if (opened.host->GetEntry(i).GetId() == block.id)
                        return SettingsOf(opened.host->GetEntry(i)) == block.settings;
                return false;
            }();
            if (read && inUse) continue;
            allRead = false;
            if (Contains(named, block.id)) continue;
            if (read != inUse) {
                why = std::string(block.id.GetString()) + " is in use with other settings than written";
                return Outcome::SilentLoss;
            }
            allNamed = false;
            if (!damage.sectionCut) {
                why = std::string(block.id.GetString()) + " lost without a word";
                return Outcome::SilentLoss;
            }
        }
        if (allRead) return told ? Outcome::ToldAllRead : Outcome::AsWritten;
        if (!told) {
            why = "not told";
            return Outcome::SilentLoss;
        }
        return allNamed ? Outcome::ToldLostNamed : Outcome::ToldSomeUnnamed;
    }

    void Sweep(const char* what, const std::vector<std::vector<BYTE>>& damaged)
    {
        std::map<Outcome, int> tally;
        int shown = 0;
        for (size_t i = 0; i < damaged.size(); ++i) {
            std::string why;
            const Outcome outcome = OpenAndJudge(damaged[i], why);
            ++tally[outcome];
            if ((outcome == Outcome::SilentLoss || outcome == Outcome::Invented) && shown++ < 8)
                ADD_FAILURE() << what << " #" << i << ": " << why;
        }
        std::printf(
            "%s: %zu damaged; read as written %d, all read and told %d, told with every loss named %d, "
            "told with losses unnamed %d, silent loss %d, invented %d\n",
            what, damaged.size(), tally[Outcome::AsWritten], tally[Outcome::ToldAllRead], tally[Outcome::ToldLostNamed],
            tally[Outcome::ToldSomeUnnamed], tally[Outcome::SilentLoss], tally[Outcome::Invented]);
        EXPECT_EQ(tally[Outcome::SilentLoss], 0);
        EXPECT_EQ(tally[Outcome::Invented], 0);
    }

    DocumentHarness h;
    std::string path;
    std::vector<Block> written;
    std::vector<BYTE> saved;
    size_t sectionStart = 0;
};

TEST_F(DamagedPlugSection, EveryCutOfTheSectionIsReadAsWrittenOrTold)
{
    std::vector<std::vector<BYTE>> cuts;
    for (size_t end = sectionStart; end < saved.size(); ++end)
        cuts.emplace_back(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(end));
    Sweep("cuts", cuts);
}

TEST_F(DamagedPlugSection, EverySingleBitFlipOfTheFramingIsReadAsWrittenOrTold)
{
    const Framing framing = FramingOf();
    std::vector<std::pair<size_t, int>> fields = {{framing.count, 32}};
    for (size_t at : framing.idLengths)
        fields.emplace_back(at, 8);
    for (size_t at : framing.sizes)
        fields.emplace_back(at, 32);
    std::vector<std::vector<BYTE>> flips;
    for (const auto& [at, bits] : fields) {
        for (int bit = 0; bit < bits; ++bit) {
            flips.push_back(saved);
            flips.back()[at + static_cast<size_t>(bit / 8)] ^= static_cast<BYTE>(1u << (bit % 8));
        }
    }
    Sweep("single-bit flips", flips);
}

// DALI's tolerance stored as 2.0 (damage; DALI takes 0 to 1): DALI refuses its record, and the
// record, with its buses and colours, is written back as it was read until DALI is set up anew.
TEST_F(DamagedPlugSection, ARefusedRecordIsWrittenBackAsReadUntilThePluginIsSetUpAnew)
{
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
    ASSERT_EQ(opened.host->GetCount(), 3);
    for (int i = 0; i < opened.host->GetCount(); ++i)
        EXPECT_NE(opened.host->GetEntry(i).GetId(), "DALI");

    const std::string again = h.PathOf("again.wvx");
    ASSERT_TRUE(opened.doc->OnSaveDocument(again.c_str()));
    EXPECT_EQ(ReadBytes(again), damaged);

    // Set up anew in the plug-in manager: DALI's own settings are written, once.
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
