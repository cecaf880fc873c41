// The driver list, loading drivers into holders (and ahead, at start-up), and choosing the
// analyzer of a new document, by the rule or through dialog 203, against fake driver libraries.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>

#include "devices/DeviceChoice.h"
#include "devices/DeviceList.h"
#include "devices/DeviceListFile.h"
#include "devices/DeviceSelectDlg.h"
#include "devices/DriverPreload.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Controls.h"
#include "testing/FakeDevice.h"
#include "testing/FakeInstallation.h"

using namespace vyn::testing;

namespace {

DeviceEntry Fake(const std::string& name) { return {name, FakeDriverFile(name)}; }

class DeviceChoiceTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFakeDevices(); }
    void TearDown() override { ResetFakeDevices(); }
};

TEST_F(DeviceChoiceTest, TheListEndsAtAnEmptyNameAndAnUnreadableFileReadsAsEmpty)
{
    FakeInstallation install({Fake("FakeA"), Fake("FakeB"), {"", "libDriverFakeC.so"}, Fake("FakeC")});
    const std::vector<DeviceListEntry> entries = ReadDeviceList(DeviceListPath());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "FakeA");
    EXPECT_EQ(entries[0].library, "libDriverFakeA.so");
    EXPECT_EQ(entries[1].name, "FakeB");
    EXPECT_EQ(entries[1].library, "libDriverFakeB.so");
    EXPECT_TRUE(ReadDeviceList(CString(install.Folder().c_str()) + "/missing.xml").empty());
}

// The i-th name goes with the i-th interface element, wherever the file puts them; a name without
// one has no library.
TEST_F(DeviceChoiceTest, NamesAndInterfacesArePairedByTheirOrder)
{
    FakeInstallation install({});
    const CString path = CString(install.Folder().c_str()) + "/paired.xml";
    std::ofstream(path.GetString()) << "<Devices><DeviceInterface>libOne.so</DeviceInterface>"
                                       "<DeviceName>One</DeviceName><DeviceName>Two</DeviceName></Devices>";
    const std::vector<DeviceListEntry> entries = ReadDeviceList(path);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].library, "libOne.so");
    EXPECT_EQ(entries[1].name, "Two");
    EXPECT_EQ(entries[1].library, "");
}

TEST_F(DeviceChoiceTest, HoldersWithoutADeviceAreDroppedFromTheList)
{
    Script("FakeC").createReturnsNull = true;
    FakeInstallation install({Fake("FakeA"),
                              {"Broken", "libDriverNoExport.so"},
                              {"Missing", "libNothingHere.so"},
                              Fake("FakeC"),
                              Fake("FakeB"),
                              {"FakeA", "libDriverFakeB.so"}});  // a name listed twice uses its first entry
    CDeviceList list;
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.Names(), (std::vector<CString>{"FakeA", "FakeB", "FakeA"}));
    CDeviceHolder unknown("NotListed");
    EXPECT_FALSE(unknown.HasDevice());
    EXPECT_NE(unknown.LoadError().Find("NotListed"), -1);
    CDeviceHolder broken("Broken");
    EXPECT_FALSE(broken.HasDevice());
    EXPECT_EQ(broken.Name(), "Broken");
}

TEST_F(DeviceChoiceTest, TheRuleChoosesWithoutAskingOnlyWhenTheChoiceIsClear)
{
    struct Case {
        DeviceChoiceFacts facts;
        int expected;
    };
    const Case cases[] = {
        {{1, 0, -1}, 0},                    // one driver, analyzer unplugged: still chosen
        {{1, 1, 0}, 0},                     // one driver, present
        {{2, 1, 1}, 1},                     // two drivers, exactly one present: that one
        {{3, 1, 2}, 2},   {{2, 2, 0}, -1},  // both present: ask
        {{2, 0, -1}, -1},                   // none present: ask
        {{3, 2, 0}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseWithoutAsking(c.facts), c.expected)
            << c.facts.installed << " installed, " << c.facts.present << " present";
}

TEST_F(DeviceChoiceTest, TwoDriversWithOnePresentChooseItAndFreeTheOther)
{
    Script("FakeA").state = kDeviceOffline;
    FakeInstallation install({Fake("FakeA"), Fake("FakeB")});
    vyn::testkit::ModalDriver dialogs;
    std::unique_ptr<CDeviceHolder> chosen;
    ASSERT_EQ(ChooseDevice(chosen), DeviceChoiceResult::Chosen);
    EXPECT_EQ(chosen->Name(), "FakeB");
    EXPECT_EQ(dialogs.Shown(), 0);
    EXPECT_EQ(Log("FakeA").destroyed, 1);  // the list deleted the other holder
    EXPECT_EQ(Log("FakeB").destroyed, 0);
    chosen.reset();
    EXPECT_EQ(Log("FakeB").destroyed, 1);
}

// The drivers opened ahead while the program starts are closed once released, on the preload's own
// thread; the one the device choice keeps stays loaded until its holder goes.
TEST_F(DeviceChoiceTest, DriversOpenedAheadAreClosedOnceReleasedButTheChosenOneStays)
{
    Script("FakeA").state = kDeviceOffline;
    FakeInstallation install({Fake("FakeA"), Fake("FakeB")});
    const auto loaded = [&install](const std::string& name) {
        const std::string path = install.Folder() + "/Hardware/" + FakeDriverFile(name);
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle) dlclose(handle);
        return handle != nullptr;
    };
    auto preload = std::make_unique<CDriverPreload>();
    vyn::testkit::ModalDriver dialogs;
    std::unique_ptr<CDeviceHolder> chosen;
    ASSERT_EQ(ChooseDevice(chosen), DeviceChoiceResult::Chosen);
    EXPECT_EQ(chosen->Name(), "FakeB");
    preload->Release();
    preload.reset();
    EXPECT_FALSE(loaded("FakeA"));
    EXPECT_TRUE(loaded("FakeB"));
    chosen.reset();
    EXPECT_FALSE(loaded("FakeB"));
}

TEST_F(DeviceChoiceTest, TheDialogListsEveryNameAndTakesTheSelectedOne)
{
    FakeInstallation install({Fake("FakeA"), Fake("FakeB"), Fake("FakeC")});
    vyn::testkit::ModalDriver dialogs;
    dialogs.Then([](CWnd& w) {
        auto* list = static_cast<CListBox*>(w.GetDlgItem(IDC_DEVICE_LIST));
        EXPECT_EQ(list->GetCount(), 3);
        EXPECT_EQ(list->GetCurSel(), 0);  // the first name selected
        CString caption;
        w.GetWindowText(caption);
        EXPECT_EQ(caption, "选择设备");
        list->SetCurSel(2);
        vyn::testkit::Click(w, IDOK);
        return IDCANCEL;
    });
    std::unique_ptr<CDeviceHolder> chosen;
    ASSERT_EQ(ChooseDevice(chosen), DeviceChoiceResult::Chosen);
    EXPECT_EQ(chosen->Name(), "FakeC");
    EXPECT_EQ(dialogs.Shown(), 1);
}

std::vector<CString> ListedTexts(CWnd& dialog)
{
    auto* list = static_cast<CListBox*>(dialog.GetDlgItem(IDC_DEVICE_LIST));
    std::vector<CString> texts(static_cast<size_t>(list->GetCount()));
    for (size_t i = 0; i < texts.size(); ++i)
        list->GetText(static_cast<int>(i), texts[i]);
    return texts;
}

// Attached analyzers head the list, marked so, and the first of them is selected; the dialog says
// what to do.
TEST_F(DeviceChoiceTest, TheDialogListsAttachedAnalyzersFirstAndSelectsOne)
{
    EXPECT_EQ(AttachedFirst({false, true, false, true}), (std::vector<int>{1, 3, 0, 2}));
    EXPECT_EQ(AttachedFirst({}), std::vector<int>{});

    Script("FakeA").state = kDeviceOffline;
    FakeInstallation install({Fake("FakeA"), Fake("FakeB"), Fake("FakeC")});
    vyn::testkit::ModalDriver dialogs;
    dialogs.Then([](CWnd& w) {
        EXPECT_EQ(ListedTexts(w), (std::vector<CString>{"FakeB（已连接）", "FakeC（已连接）", "FakeA（未连接）"}));
        auto* list = static_cast<CListBox*>(w.GetDlgItem(IDC_DEVICE_LIST));
        EXPECT_EQ(list->GetCurSel(), 0);
        EXPECT_EQ(vyn::testkit::GetText(w, IDC_DEVICE_HINT), "请选择分析仪（已连接的排在前面）：");
        list->SetCurSel(2);
        vyn::testkit::Click(w, IDOK);
        return IDCANCEL;
    });
    std::unique_ptr<CDeviceHolder> chosen;
    ASSERT_EQ(ChooseDevice(chosen), DeviceChoiceResult::Chosen);
    EXPECT_EQ(chosen->Name(), "FakeA");  // the entry the user picked, though listed last
}

// With no analyzer attached (a start without one), the dialog says so and marks every name, and the
// first installed one is selected.
TEST_F(DeviceChoiceTest, WithNoAnalyzerAttachedTheDialogSaysSo)
{
    for (const char* name : {"FakeA", "FakeB"})
        Script(name).state = kDeviceOffline;
    FakeInstallation install({Fake("FakeA"), Fake("FakeB")});
    vyn::testkit::ModalDriver dialogs;
    dialogs.Then([](CWnd& w) {
        EXPECT_EQ(ListedTexts(w), (std::vector<CString>{"FakeA（未连接）", "FakeB（未连接）"}));
        EXPECT_EQ(static_cast<CListBox*>(w.GetDlgItem(IDC_DEVICE_LIST))->GetCurSel(), 0);
        EXPECT_EQ(vyn::testkit::GetText(w, IDC_DEVICE_HINT), "没有连接分析仪；可选一个型号离线使用：");
        vyn::testkit::Click(w, IDOK);
        return IDCANCEL;
    });
    std::unique_ptr<CDeviceHolder> chosen;
    ASSERT_EQ(ChooseDevice(chosen), DeviceChoiceResult::Chosen);
    EXPECT_EQ(chosen->Name(), "FakeA");
}

TEST_F(DeviceChoiceTest, ADoubleClickOnANameActsAsOk)
{
    FakeInstallation install({Fake("FakeA"), Fake("FakeB")});
    vyn::testkit::ModalDriver dialogs;
    dialogs.Then([](CWnd& w) {
        auto* list = static_cast<CListBox*>(w.GetDlgItem(IDC_DEVICE_LIST));
        list->SetCurSel(1);
        w.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DEVICE_LIST, LBN_DBLCLK), reinterpret_cast<LPARAM>(list->m_hWnd));
        return IDCANCEL;  // not reached when the double click ended the dialog
    });
    std::unique_ptr<CDeviceHolder> chosen;
    ASSERT_EQ(ChooseDevice(chosen), DeviceChoiceResult::Chosen);
    EXPECT_EQ(chosen->Name(), "FakeB");
}

TEST_F(DeviceChoiceTest, CancelLeavesNoDeviceAndNoLibraryLoaded)
{
    FakeInstallation install({Fake("FakeA"), Fake("FakeB")});
    vyn::testkit::ModalDriver dialogs;
    dialogs.Then([](CWnd&) { return IDCANCEL; });
    std::unique_ptr<CDeviceHolder> chosen;
    EXPECT_EQ(ChooseDevice(chosen), DeviceChoiceResult::Cancelled);
    EXPECT_EQ(chosen, nullptr);
    EXPECT_EQ(Log("FakeA").destroyed, Log("FakeA").created);
    EXPECT_EQ(Log("FakeB").destroyed, Log("FakeB").created);
}

TEST_F(DeviceChoiceTest, NoInstalledAnalyzerIsReportedWithoutADialog)
{
    FakeInstallation install(std::vector<DeviceEntry>{{"Missing", "libNothingHere.so"}});
    vyn::testkit::ModalDriver dialogs;
    std::unique_ptr<CDeviceHolder> chosen;
    EXPECT_EQ(ChooseDevice(chosen), DeviceChoiceResult::NoAnalyzer);
    EXPECT_EQ(dialogs.Shown(), 0);
}

}  // namespace
