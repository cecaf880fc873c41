// The plug-in section inside a whole capture file: a document whose plug-ins are hosted saves
// their settings and a reopened document takes them back into the same plug-ins; the settings of
// a plug-in this machine does not have survive opening and saving.
#include <gtest/gtest.h>

#include <filesystem>

#include "document/tests/DocumentHarness.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/ui/Resources.h"
#include "plughost/PlugHost.h"
#include "plughost/tests/FakePlugs.h"
#include "plughost/tests/HostedDocument.h"

namespace fs = std::filesystem;

using vyn::testing::DocumentHarness;
using vyn::testing::ReadBytes;
using vyn::testing::StubWavePane;
using vyn::testing::WriteBytes;

namespace {

// A new document with Alpha, Beta and Delta found, Beta configured (its value becomes 1) and the
// entries `used` in use.
Hosted NewWithPlugs(DocumentHarness& h, std::initializer_list<int> used)
{
    Hosted made = HostedDocument(h.display);
    EXPECT_TRUE(made.doc->OnNewDocument());
    made.host->Discover();
    EXPECT_EQ(made.host->GetCount(), 3);
    made.host->GetEntry(1).Plug()->ShowSetup(&made.host->CaptureInfo());
    for (int i : used)
        made.host->GetEntry(i).used = kPlugUsed;
    return made;
}

TEST(PlugDocument, ThePluginsOfASavedDocumentComeBackWithTheirSettings)
{
    DocumentHarness h;
    CopyFakePlugs(VYN_FAKE_PLUG_DIR, fs::path(h.install.Folder()) / "Plug", {"Alpha", "Beta", "Delta"});

    const Hosted saved = NewWithPlugs(h, {1, 2});
    ASSERT_TRUE(saved.doc->OnSaveDocument(h.PathOf("plugs.wvx").c_str()));
    EXPECT_EQ(saved.host->GetCount(), 2);  // Alpha, not in use, was dropped before writing

    StubWavePane view;
    const Hosted reopened = HostedDocument(view);
    ASSERT_TRUE(reopened.doc->OnOpenDocument(h.PathOf("plugs.wvx").c_str()));
    EXPECT_FALSE(reopened.doc->PartlyRead());
    CPlugHost& read = *reopened.host;
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_EQ(read.GetEntry(0).GetId(), "Beta");
    EXPECT_EQ(ValueOf(read.GetEntry(0)), 1);
    EXPECT_EQ(read.GetEntry(1).GetId(), "Delta");
}

// Saved here with Alpha, Beta and Delta; opened where Beta is not installed: the user is told
// once, in the program's language, and the document is not changed; Ctrl+S writes the same bytes,
// Beta's settings where they were.
TEST(PlugDocument, APluginNotInstalledKeepsItsSettingsThroughOpenAndSave)
{
    DocumentHarness h;
    const fs::path plugFolder = fs::path(h.install.Folder()) / "Plug";
    CopyFakePlugs(VYN_FAKE_PLUG_DIR, plugFolder, {"Alpha", "Beta", "Delta"});
    const std::string path = h.PathOf("colleague.wvx");
    ASSERT_TRUE(NewWithPlugs(h, {0, 1, 2}).doc->OnSaveDocument(path.c_str()));
    const std::vector<BYTE> saved = ReadBytes(path);
    fs::remove(plugFolder / "Beta.plu");

    struct Case {
        const char* language;
        const char* languageFile;  // null: the built-in texts
        const char* told;
    } cases[] = {
        {"built-in", nullptr, "使用了本机没有安装的插件：Beta。"},
        {"English", VYN_SOURCE_DIR "/app/document/English.lang", "not installed on this computer: Beta."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        CString error;
        if (c.languageFile) {
            ASSERT_TRUE(vyn::ui::LoadLanguageFile(AfxGetInstanceHandle(), c.languageFile, &error)) << error.GetString();
        }
        WriteBytes(path, saved);
        const size_t boxes = h.dialogs.Boxes().size();
        StubWavePane view;
        const Hosted opened = HostedDocument(view);
        CVynTraceDoc* doc = opened.doc.get();
        CPlugHost& read = *opened.host;
        ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
        ASSERT_EQ(h.dialogs.Boxes().size(), boxes + 1);
        const CString told = h.dialogs.Boxes().back().text;
        EXPECT_NE(told.Find(c.told), -1) << told.GetString();
        EXPECT_EQ(told.Find("Alpha"), -1);
        EXPECT_FALSE(doc->PartlyRead());
        EXPECT_FALSE(doc->HasUnsavedChanges());
        ASSERT_EQ(read.GetCount(), 2);
        EXPECT_EQ(read.GetEntry(0).GetId(), "Alpha");
        EXPECT_EQ(read.GetEntry(1).GetId(), "Delta");

        ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
        EXPECT_EQ(ReadBytes(path), saved);
        EXPECT_EQ(h.dialogs.Boxes().size(), boxes + 1);  // told once, at opening
        vyn::ui::ClearLanguageOverrides(AfxGetInstanceHandle());
    }
}

// Opened where a plug-in of the document is not installed, the plug-in installed afterwards and
// ticked in the plug-in manager: it reads the settings the document kept for it, as the open would
// have, and the save holds them, in a plug-in of either framework.
TEST(PlugDocument, APluginInstalledAfterTheOpenReadsItsKeptSettings)
{
    for (const char* late : {"Beta", "Zeta"}) {
        SCOPED_TRACE(late);
        DocumentHarness h;
        const fs::path plugFolder = fs::path(h.install.Folder()) / "Plug";
        CopyFakePlugs(VYN_FAKE_PLUG_DIR, plugFolder, {"Alpha", late});
        const std::string path = h.PathOf("colleague.wvx");
        {
            Hosted made = HostedDocument(h.display);
            ASSERT_TRUE(made.doc->OnNewDocument());
            made.host->Discover();
            ASSERT_EQ(made.host->GetCount(), 2);
            for (int i = 0; i < 2; ++i) {
                CPlugEntry& entry = made.host->GetEntry(i);
                entry.used = kPlugUsed;
                if (entry.GetId() != late) continue;
                // Its settings as the user set them up: value 42, one row at 7.
                CMemFile settings;
                {
                    CArchive ar(&settings, CArchive::store);
                    ar << 1 << 42 << 1 << 7;
                    ar.Close();
                }
                const std::vector<BYTE> bytes = settings.Data();
                CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
                CArchive ar(&file, CArchive::load);
                ASSERT_TRUE(entry.SerializeSettings(ar));
            }
            ASSERT_TRUE(made.doc->OnSaveDocument(path.c_str()));
        }
        const std::vector<BYTE> saved = ReadBytes(path);
        fs::remove(plugFolder / (std::string(late) + ".plu"));

        StubWavePane view;
        const Hosted opened = HostedDocument(view);
        ASSERT_TRUE(opened.doc->OnOpenDocument(path.c_str()));
        ASSERT_EQ(opened.host->LoadDamage().notInstalled, std::vector<CString>{late});
        CopyFakePlugs(VYN_FAKE_PLUG_DIR, plugFolder, {late});
        opened.host->Discover();
        opened.host->AcceptChoices(std::vector<BOOL>(static_cast<size_t>(opened.host->GetCount()), TRUE));
        const int index = opened.host->FindByName(CString(late) + " Bus Analysis");
        ASSERT_GE(index, 0);
        EXPECT_EQ(ValueOf(opened.host->GetEntry(index)), 42);
        ASSERT_TRUE(opened.doc->OnSaveDocument(path.c_str()));
        EXPECT_EQ(ReadBytes(path), saved);

        StubWavePane view2;
        const Hosted reopened = HostedDocument(view2);
        ASSERT_TRUE(reopened.doc->OnOpenDocument(path.c_str()));
        ASSERT_EQ(reopened.host->GetCount(), 2);
        EXPECT_EQ(ValueOf(reopened.host->GetEntry(reopened.host->FindByName(CString(late) + " Bus Analysis"))), 42);
    }
}

}  // namespace
