// The plug-in host against the fake plug-ins: discovery and order, the settings kept for plug-ins
// switched off, the plug-in section, and the rows placed in the display.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "CompositeSource.h"
#include "TriggerStep.h"
#include "WaveRowFields.h"
#include "document/VynTraceDoc.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/DynamicLibrary.h"
#include "platform/core/Paths.h"
#include "platform/testkit/UiTestKit.h"
#include "plughost/PlugHost.h"
#include "plughost/PlugManagerDlg.h"
#include "plughost/PlugRow.h"
#include "plughost/PlugRows.h"
#include "plughost/PlugTrigger.h"
#include "plughost/tests/FakePlugs.h"
#include "testing/FakeInstallation.h"
#include "testing/StubWavePane.h"

namespace fs = std::filesystem;
using vyn::testing::FakeInstallation;
using vyn::testing::StubWavePane;

namespace {

// An installation whose Plug folder holds the named fake plug-ins and a file that is no library.
class PlugFolder {
public:
    explicit PlugFolder(const std::vector<std::string>& names) : m_installation({})
    {
        const fs::path plug = m_installation.MakeFolder("Plug");
        CopyFakePlugs(VYN_FAKE_PLUG_DIR, plug, names);
        std::ofstream(plug / "Broken.plu") << "not a library";
        std::ofstream(plug / "readme.txt") << "not a plug-in";
    }

private:
    FakeInstallation m_installation;
};

std::vector<CString> Ids(CPlugHost& host)
{
    std::vector<CString> ids;
    for (int i = 0; i < host.GetCount(); ++i)
        ids.push_back(host.GetEntry(i).GetId());
    return ids;
}

// Loads a fake's settings record: version, value, row positions (and from version 2 the prefix).
void GiveSettings(CPlugEntry& entry, int version, int value, const std::vector<int>& rows)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << version << value << static_cast<int>(rows.size());
        for (int row : rows)
            ar << row;
        if (version >= 2) ar << entry.GetId();
        ar.Close();
    }
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    ASSERT_TRUE(entry.SerializeSettings(ar));
}

TEST(PlugHost, DiscoveryLoadsEachUsablePluginOnceAndMovesKnownOnesToTheEnd)
{
    PlugFolder folder({"Beta", "Alpha"});
    CPlugHost host;
    ASSERT_TRUE(host.Discover());
    EXPECT_EQ(Ids(host), (std::vector<CString>{"Alpha", "Beta"}));  // the broken file is passed over
    ILogicPlug* alpha = host.GetEntry(0).Plug();

    ASSERT_TRUE(host.Discover());  // nothing new: both move to the end in folder order, not reloaded
    EXPECT_EQ(Ids(host), (std::vector<CString>{"Alpha", "Beta"}));
    EXPECT_EQ(host.GetEntry(0).Plug(), alpha);
    EXPECT_EQ(host.FindByName("Beta Bus Analysis"), 1);
    EXPECT_EQ(host.FindByName("beta bus analysis"), -1);

    host.GetEntry(1).used = kPlugUsed;
    host.DropUnused();
    EXPECT_EQ(Ids(host), (std::vector<CString>{"Beta"}));
}

TEST(PlugHost, AnEmptyPlugFolderFindsNothing)
{
    FakeInstallation installation({});
    installation.MakeFolder("Plug");
    CPlugHost host;
    EXPECT_FALSE(host.Discover());
    EXPECT_EQ(host.GetCount(), 0);
}

// Settings of a plug-in switched off come back when it is loaded again, whatever language it was
// shown in meanwhile: they are kept under its identifier.
TEST(PlugHost, SettingsOfAPluginSwitchedOffSurviveALanguageChange)
{
    PlugFolder folder({"Alpha", "Beta"});
    CPlugHost host;
    host.Discover();
    CPlugEntry& beta = host.GetEntry(1);
    GiveSettings(beta, 2, 41, {});
    beta.used = kPlugUsed;
    beta.Plug()->SetLanguage(kPlugLanguageChinese);  // the manager shows it in Chinese
    EXPECT_EQ(beta.GetName(), "Beta总线分析");

    host.AcceptChoices({FALSE, FALSE});  // both switched off
    EXPECT_EQ(host.GetCount(), 0);
    const CString kept = host.SettingsFileOf("Beta");
    ASSERT_FALSE(kept.IsEmpty());
    EXPECT_TRUE(vyn::PathExists(kept));
    EXPECT_TRUE(host.SettingsFileOf("Alpha").IsEmpty());  // never in use: nothing to keep

    host.Discover();  // loaded afresh: no language given, the English name
    ASSERT_EQ(host.GetCount(), 2);
    EXPECT_EQ(host.GetEntry(1).GetName(), "Beta Bus Analysis");
    EXPECT_EQ(ValueOf(host.GetEntry(1)), 41);
    EXPECT_EQ(ValueOf(host.GetEntry(0)), 0);

    host.GetEntry(1).used = kPlugConfigured;
    host.AcceptChoices({FALSE, FALSE});  // a second switch-off replaces the file
    EXPECT_FALSE(vyn::PathExists(kept));
    const CString second = host.SettingsFileOf("Beta");
    EXPECT_TRUE(vyn::PathExists(second));
    auto other = std::make_unique<CPlugHost>();
    other->Discover();
    other->GetEntry(0).used = kPlugUsed;
    other->AcceptChoices({FALSE, FALSE});
    const CString own = other->SettingsFileOf("Alpha");
    ASSERT_TRUE(vyn::PathExists(own));
    other.reset();  // its settings files go with it
    EXPECT_FALSE(vyn::PathExists(own));
}

// A plug-in switched off and on again has the settings it was switched off with, also where the
// file that kept them is gone (a cleaned temporary folder) or was changed meanwhile.
TEST(PlugHost, SettingsOfAPluginSwitchedOffComeBackWithoutTheirFile)
{
    PlugFolder folder({"Alpha", "Beta"});
    const struct {
        const char* name;
        void (*damage)(const CString& file);
    } cases[] = {
        {"file removed", [](const CString& file) { std::remove(file.GetString()); }},
        {"file emptied", [](const CString& file) { std::fclose(std::fopen(file.GetString(), "wb")); }},
        {"file rewritten with other settings",
         [](const CString& file) {
             std::FILE* out = std::fopen(file.GetString(), "r+b");
             std::fseek(out, 4, SEEK_SET);  // the value
             std::fputc(7, out);
             std::fclose(out);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPlugHost host;
        host.Discover();
        GiveSettings(host.GetEntry(1), 2, 41, {});
        host.GetEntry(1).used = kPlugUsed;
        host.AcceptChoices({FALSE, FALSE});
        c.damage(host.SettingsFileOf("Beta"));
        host.Discover();
        ASSERT_EQ(host.GetCount(), 2);
        EXPECT_EQ(ValueOf(host.GetEntry(1)), 41);
    }
}

TEST(PlugHost, ThePluginSectionRoundTripsAndDropsWhatItDoesNotName)
{
    PlugFolder folder({"Alpha", "Beta", "Delta"});
    CMemFile file;
    {
        CPlugHost host;
        host.Discover();
        GiveSettings(host.GetEntry(0), 1, 7, {0});
        GiveSettings(host.GetEntry(1), 2, 8, {1, 2});
        host.GetEntry(0).used = kPlugUsed;
        host.GetEntry(1).used = kPlugConfigured;  // configured, left unticked: not written
        host.GetEntry(2).used = kPlugUsed;
        CArchive ar(&file, CArchive::store);
        host.SerializePlugList(ar);
        ar.Close();
    }
    file.SeekToBegin();
    CPlugHost read;
    CArchive ar(&file, CArchive::load);
    read.SerializePlugList(ar);
    EXPECT_EQ(Ids(read), (std::vector<CString>{"Alpha", "Delta"}));
    EXPECT_EQ(ValueOf(read.GetEntry(0)), 7);
    EXPECT_EQ(read.GetEntry(0).used, kPlugUsed);
}

TEST(PlugHost, APluginRefusesSettingsOfAVersionItCannotRead)
{
    PlugFolder folder({"Beta", "Gamma"});
    CPlugHost host;
    host.Discover();
    for (int i = 0; i < 2; ++i) {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            ar << 1 << 5 << 0;  // a version-1 record
            ar.Close();
        }
        file.SeekToBegin();
        CArchive ar(&file, CArchive::load);
        EXPECT_EQ(host.GetEntry(i).SerializeSettings(ar), i == 0) << host.GetEntry(i).GetId().GetString();
    }
}

// The trigger protocol against each fake: records and text, text only, "1" without records, none.
TEST(PlugHost, TriggerRecordsAndText)
{
    PlugFolder folder({"Alpha", "Beta", "Gamma", "Delta", "Epsilon"});
    CPlugHost host;
    host.Discover();
    struct Expect {
        const char* id;
        int records;
        BOOL text;
    };
    std::vector<TriggerStep> table(kPlugMaxTriggerSteps);
    std::vector<char> text(kPlugTriggerTextBytes);
    for (const Expect& e : {Expect{"Alpha", 2, TRUE}, Expect{"Beta", 0, TRUE}, Expect{"Gamma", 0, TRUE},
                            Expect{"Delta", 0, FALSE}, Expect{"Epsilon", 2, TRUE}}) {
        ILogicPlug* plug = host.GetEntry(host.FindByName(CString(e.id) + " Bus Analysis")).Plug();
        EXPECT_EQ(ReadPlugTriggerRecords(*plug, table.data()), e.records) << e.id;  // Gamma: all zero, none
        EXPECT_EQ(ReadPlugTriggerText(*plug, text.data()), e.text) << e.id;
        EXPECT_EQ(std::string(text.data()), e.text ? "step0:if(true){goto trigger;}" : "") << e.id;
    }
    ILogicPlug* epsilon = host.GetEntry(4).Plug();
    EXPECT_EQ(epsilon->ShowTrigger(&host.CaptureInfo(), nullptr), nullptr);  // not before its settings
    EXPECT_EQ(host.GetEntry(3).Plug()->ShowTrigger(&host.CaptureInfo(), nullptr), nullptr);
}

// A display row that is not a plug-in row.
class BusRow final : public CWaveRowFields {
public:
    BusRow() : CWaveRowFields(kWaveRowBus, "bus") {}
    int Draw(CDC*, int, LONGLONG, LONGLONG) override { return 0; }
};

TEST(PlugHost, RowsLandAfterThoseOfEarlierPluginsAndDrawThroughTheirPlugin)
{
    PlugFolder folder({"Alpha", "Beta", "Delta"});
    CPlugHost host;
    host.Discover();
    GiveSettings(host.GetEntry(0), 1, 0, {1});
    GiveSettings(host.GetEntry(1), 2, 0, {1});
    GiveSettings(host.GetEntry(2), 1, 0, {0, 2});
    StubWavePane pane;
    for (int i = 0; i < 4; ++i)
        pane.InsertRow(0, new BusRow);
    pane.inserted.clear();

    BusArray buses(2);
    buses[1].Name = "CLK";
    CCompositeSource source;
    source.SetTriggerPos(12);
    const PlugCaptureInfo& info = host.BuildCaptureInfo(buses, source, 5e6f);
    ASSERT_EQ(info.Buses->size(), 2u);
    EXPECT_EQ((*info.Buses)[1].Name, "CLK");
    EXPECT_EQ(info.TriggerPos, 12);

    for (int run = 0; run < 2; ++run) {  // a second run replaces the rows
        pane.inserted.clear();
        InsertPlugRows(host, info, source, pane);
        ASSERT_EQ(pane.inserted.size(), 4u);
        // Alpha at 1; Beta's 1 after it at 2; Delta's 0 at 0 and its 2 behind all three at 5.
        EXPECT_EQ(pane.inserted[0].position, 1);
        EXPECT_EQ(pane.inserted[1].position, 2);
        EXPECT_EQ(pane.inserted[1].name, "Beta0");
        EXPECT_EQ(pane.inserted[2].position, 0);
        EXPECT_EQ(pane.inserted[3].position, 5);
        EXPECT_EQ(pane.inserted[3].name, "Delta1");
    }
    EXPECT_EQ(pane.removePlugRowsCalls, 2);

    CPlugRow row(&pane, host.GetEntry(2).Plug(), "Delta1", 1);
    EXPECT_EQ(row.GetHeight(), kDefaultWaveRowHeight);
    EXPECT_EQ(row.GetKind(), kWaveRowPlug);
    EXPECT_EQ(row.Draw(nullptr, 0, 100, 350), 250 + 1000);  // the stub's pixel is a sample
}

TEST(PlugHost, ARowTheDisplayRefusesStillTakesItsPlace)
{
    PlugFolder folder({"Alpha", "Beta"});
    CPlugHost host;
    host.Discover();
    GiveSettings(host.GetEntry(0), 1, 0, {9});  // beyond the display's rows
    GiveSettings(host.GetEntry(1), 2, 0, {0});
    StubWavePane pane;
    CCompositeSource source;
    InsertPlugRows(host, host.BuildCaptureInfo({}, source, 1e6f), source, pane);
    ASSERT_EQ(pane.inserted.size(), 1u);
    EXPECT_EQ(pane.inserted[0].position, 0);
}

// Plug-ins decode in the program's language of the moment, also when no dialog of theirs has told
// them yet (a document opened from a file), so what they say while decoding is in that language.
TEST(PlugHost, PluginsDecodeInTheProgramsLanguage)
{
    PlugFolder folder({"Alpha"});
    CPlugHost host;
    host.Discover();
    StubWavePane pane;
    CCompositeSource source;
    for (const auto& [codePage, name] : {std::pair{1252, "Alpha Bus Analysis"}, std::pair{936, "Alpha总线分析"}}) {
        SetProgramCodePage(codePage);
        InsertPlugRows(host, host.BuildCaptureInfo({}, source, 1e6f), source, pane);
        EXPECT_EQ(host.GetEntry(0).GetName(), name);
    }
}

// Positions from a document that lie far past the display's rows are refused without
// overflowing when the rows placed before them are added.
TEST(PlugHost, RowPositionsAtTheTopOfTheRangeAreRefusedAndOthersStillPlaced)
{
    PlugFolder folder({"Alpha"});
    CPlugHost host;
    host.Discover();
    GiveSettings(host.GetEntry(0), 1, 0, {0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0});
    StubWavePane pane;
    pane.InsertRow(0, new BusRow);
    pane.inserted.clear();
    CCompositeSource source;
    InsertPlugRows(host, host.BuildCaptureInfo({}, source, 1e6f), source, pane);
    ASSERT_EQ(pane.inserted.size(), 1u);
    EXPECT_EQ(pane.inserted[0].position, 1);  // behind the refused row counted at INT_MIN
    EXPECT_EQ(pane.inserted[0].name, "Alpha3");
}

}  // namespace

namespace {

// The manager over the named fake plug-ins, run as the document's command; `driver` answers it.
struct ManagerRun {
    PlugFolder folder;
    CPlugHost host;
    StubWavePane pane;
    CCompositeSource source;
    vyn::testkit::ModalDriver driver;

    explicit ManagerRun(const std::vector<std::string>& names) : folder(names) {}
    void Run() { RunPlugManager(host, {}, source, 1e6f, pane); }
};

TEST(PlugManagerDlg, ListsThePluginsAndTakesTheBoxesOver)
{
    ManagerRun run({"Alpha", "Beta"});
    CPlugHost& host = run.host;
    run.driver.Then([&](CWnd& window) -> INT_PTR {
        auto& dialog = static_cast<CPlugManagerDlg&>(window);
        CReportControl& report = dialog.Report();
        EXPECT_EQ(report.GetRowCount(), 2);
        EXPECT_EQ(report.GetRecord(1)->GetItem(1)->GetCaption(), "Beta总线分析");  // the program's language
        EXPECT_EQ(report.GetRecord(1)->GetItem(2)->GetCaption(), "1.2");
        report.SetFocusedRow(1);
        EXPECT_EQ(vyn::testkit::GetText(window, IDC_PLUG_DESCRIPTION), "描述:A plug-in for the host's tests");
        vyn::testkit::Click(window, IDC_PLUG_SETTINGS);  // the fake confirms its settings
        EXPECT_TRUE(report.GetRecord(1)->GetItem(0)->IsChecked());
        vyn::testkit::Click(window, IDOK);
        return IDOK;
    });
    run.Run();
    EXPECT_EQ(Ids(host), (std::vector<CString>{"Beta"}));
    EXPECT_EQ(host.GetEntry(0).used, kPlugUsed);
    EXPECT_EQ(run.pane.removePlugRowsCalls, 1);  // OK inserted the rows

    run.driver.Then([](CWnd& window) -> INT_PTR {
        vyn::testkit::Click(window, IDCANCEL);
        return IDCANCEL;
    });
    run.Run();  // Cancel: what is not in use goes
    EXPECT_EQ(Ids(host), (std::vector<CString>{"Beta"}));
    EXPECT_EQ(run.driver.Unexpected(), 0);
}

// What the user's OK in a modeless settings window does, done by the fake in the test's place.
void ConfirmInTheSettingsWindow(CPlugEntry& entry)
{
    HMODULE library = LoadLibrary(entry.Path());
    ASSERT_NE(library, nullptr);
    auto confirm = reinterpret_cast<void (*)(ILogicPlug*)>(GetProcAddress(library, "FakePlugConfirmSettings"));
    ASSERT_NE(confirm, nullptr);
    confirm(entry.Plug());
    FreeLibrary(library);
}

TEST(PlugManagerDlg, SettingsConfirmedLaterInAModelessWindowCountAsConfirmed)
{
    ManagerRun run({"Alpha", "Zeta"});
    CPlugHost& host = run.host;
    run.driver.Then([&](CWnd& window) -> INT_PTR {
        CReportControl& report = static_cast<CPlugManagerDlg&>(window).Report();
        report.SetFocusedRow(1);
        vyn::testkit::Click(window, IDC_PLUG_SETTINGS);  // only shown: nothing confirmed yet
        EXPECT_FALSE(report.GetRecord(1)->GetItem(0)->IsChecked());
        EXPECT_EQ(host.GetEntry(1).used, kPlugLoaded);
        ConfirmInTheSettingsWindow(host.GetEntry(1));
        EXPECT_TRUE(report.GetRecord(1)->GetItem(0)->IsChecked());
        EXPECT_EQ(host.GetEntry(1).used, kPlugConfigured);
        EXPECT_FALSE(report.GetRecord(0)->GetItem(0)->IsChecked());
        vyn::testkit::Click(window, IDOK);
        return IDOK;
    });
    run.Run();
    ASSERT_EQ(Ids(host), (std::vector<CString>{"Zeta"}));
    EXPECT_EQ(host.GetEntry(0).used, kPlugUsed);
    ConfirmInTheSettingsWindow(host.GetEntry(0));  // the manager is gone: no one listens any more
    EXPECT_EQ(host.GetEntry(0).used, kPlugUsed);
    EXPECT_EQ(run.driver.Unexpected(), 0);
}

}  // namespace
