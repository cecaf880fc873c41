// The plug-in section inside a whole capture file: a document whose plug-ins are hosted saves
// their settings and a reopened document takes them back into the same plug-ins.
#include <gtest/gtest.h>

#include <filesystem>

#include "document/tests/DocumentHarness.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "plughost/PlugHost.h"
#include "plughost/tests/FakePlugs.h"

namespace fs = std::filesystem;

using vyn::testing::DocumentHarness;
using vyn::testing::StubWavePane;

namespace {

TEST(PlugDocument, ThePluginsOfASavedDocumentComeBackWithTheirSettings)
{
    DocumentHarness h;
    CopyFakePlugs(VYN_FAKE_PLUG_DIR, fs::path(h.install.Folder()) / "Plug", {"Alpha", "Beta", "Delta"});

    auto doc = std::make_unique<CVynTraceDoc>();
    doc->SetDisplay(&h.display);
    auto host = std::make_unique<CPlugHost>();
    CPlugHost& hosted = *host;
    doc->SetPlugList(std::move(host));
    ASSERT_TRUE(doc->OnNewDocument());
    hosted.Discover();
    ASSERT_EQ(hosted.GetCount(), 3);
    hosted.GetEntry(1).Plug()->ShowSetup(&hosted.CaptureInfo());  // Beta's value becomes 1
    hosted.GetEntry(1).used = kPlugUsed;
    hosted.GetEntry(2).used = kPlugUsed;
    ASSERT_TRUE(doc->OnSaveDocument(h.PathOf("plugs.wvx").c_str()));
    EXPECT_EQ(hosted.GetCount(), 2);  // Alpha, not in use, was dropped before writing

    StubWavePane view;
    auto reopened = std::make_unique<CVynTraceDoc>();
    reopened->SetDisplay(&view);
    auto readHost = std::make_unique<CPlugHost>();
    CPlugHost& read = *readHost;
    reopened->SetPlugList(std::move(readHost));
    ASSERT_TRUE(reopened->OnOpenDocument(h.PathOf("plugs.wvx").c_str()));
    EXPECT_FALSE(reopened->PartlyRead());
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_EQ(read.GetEntry(0).GetId(), "Beta");
    EXPECT_EQ(ValueOf(read.GetEntry(0)), 1);
    EXPECT_EQ(read.GetEntry(1).GetId(), "Delta");
}

}  // namespace
