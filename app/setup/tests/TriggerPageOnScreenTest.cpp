// The trigger page under a user's hand, on a screen of its own (scripts/on-screen: an X server and
// a window manager), in both languages: the page of the kind clicked in the tree is the only one
// that shows, whatever showed or was chosen before; OK with an advanced-trigger value left empty
// while another tab shows brings that page forward with the edit focused and says what it wants;
// OK on the I2C page with an address it cannot build keeps the page open and says why, and the
// address put right goes through; so does OK with a simple trigger's value that is no number.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "document/tests/DocumentHarness.h"
#include "platform/core/DynamicLibrary.h"
#include "platform/testkit/ScreenInput.h"
#include "plughost/PlugHost.h"
#include "setup/SetupSheet.h"
#include "setup/tests/SheetDriving.h"
#include "trigger/SimpleTriggerCompiler.h"
#include "triggeredit/SimpleTriggerDlg.h"
#include "triggeredit/TriggerEditStrings.h"

namespace fs = std::filesystem;
using namespace vyn::testing;
using vyn::testkit::ProcessEventsUntil;

namespace {

constexpr int kClickWaitMs = 10000;

// The I2C plug-in's controls: its settings window's two bus lists, its trigger page's address
// kind and address edit.
constexpr UINT kIicSclList = 2000, kIicSdaList = 2001;
constexpr UINT kIicAddressKind = 5009, kIicAddressEdit = 5013;
// The older framework's export that gives a plug-in's modeless settings window.
using SettingsWindowProc = CWnd* (*)(ILogicPlug* plug);
constexpr char kSettingsWindowSymbol[] = "VynPlugSettingsWindow";

// A click in the middle of `rect` (client points of `window`), as a user's hand makes it.
void ClickAt(CWnd& window, CRect rect)
{
    window.ClientToScreen(&rect);
    ASSERT_TRUE(vyn::testkit::ScreenClick(rect.CenterPoint(), true));
}

void ClickTreeItem(CTriggerRootDlg& page, int itemData)
{
    CTreeCtrl* tree = page.Tree();
    HTREEITEM item = FindTreeItem(*tree, itemData);
    ASSERT_NE(item, nullptr) << itemData;
    CRect rect;
    ASSERT_TRUE(tree->GetItemRect(item, &rect, TRUE));
    ClickAt(*tree, rect);
}

void ClickTab(CPropertySheet& sheet, int index)
{
    auto* tabs = static_cast<CTabCtrl*>(sheet.GetTabControl());
    CRect rect;
    ASSERT_TRUE(tabs->GetItemRect(index, &rect));
    ClickAt(*tabs, rect);
}

void ClickButton(CWnd& dialog, UINT id)
{
    CWnd* button = dialog.GetDlgItem(static_cast<int>(id));
    ASSERT_NE(button, nullptr) << id;
    CRect rect;
    button->GetClientRect(&rect);
    ClickAt(*button, rect);
}

// The windows a user sees in the container, each found as the topmost shown child at the points
// of a grid over it (the container itself where none is).
std::set<CWnd*> ShownInContainer(CContainerDlg& container)
{
    constexpr int kGridStep = 8;
    CRect client;
    container.GetClientRect(&client);
    std::set<CWnd*> shown;
    for (int y = client.top + 1; y < client.bottom; y += kGridStep) {
        for (int x = client.left + 1; x < client.right; x += kGridStep) {
            CWnd* child = container.ChildWindowFromPoint(CPoint(x, y), CWP_SKIPINVISIBLE);
            if (child && child != &container) shown.insert(child);
        }
    }
    return shown;
}

void SavePicture(CWnd& window, const std::string& name)
{
    const char* folder = std::getenv("VYN_DIALOG_PICTURES");
    if (!folder || !*folder) return;
    EXPECT_TRUE(vyn::testkit::RenderToPng(window, (std::string(folder) + "/" + name + ".png").c_str())) << name;
}

class TriggerPageOnScreen : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (const std::string why = vyn::testkit::WhyNoScreenInput(); !why.empty()) GTEST_SKIP() << why;
        ResetFakeDevices();
        Script("FakeA").buses = {MakeBus("Data", 0xFF), MakeBus("Clock", 0x100), MakeBus("SCL", 0x200),
                                 MakeBus("SDA", 0x400)};
        const fs::path plugFolder = h.install.MakeFolder("Plug");
        for (const char* name : {"I2C.plu", "SPI.plu"})
            fs::copy_file(fs::path(VYN_PLUG_DIR) / name, plugFolder / name);
        if (English()) UseEnglish(h.install.Folder());
        doc = std::make_unique<CVynTraceDoc>();
        doc->SetDisplay(&h.display);
        auto host = std::make_unique<CPlugHost>();
        plugs = host.get();
        doc->SetPlugList(std::move(host));
        ASSERT_TRUE(doc->OnNewDocument());
        ASSERT_TRUE(plugs->Discover());
        ASSERT_EQ(plugs->GetCount(), 2);
        for (int i = 0; i < plugs->GetCount(); ++i) {
            CPlugEntry& entry = plugs->GetEntry(i);
            entry.SetUsed();
            (entry.Path().Find("I2C.plu") >= 0 ? iicItem : spiItem) = PlugInTriggerItemData(i);
            if (entry.Path().Find("I2C.plu") >= 0) iic = &entry;
        }
        ConfirmIicSettings();
    }
    void TearDown() override
    {
        doc.reset();
        vyn::ui::ClearLanguageOverrides(AfxGetInstanceHandle());
        SetProgramCodePage(936);
    }

    bool English() const { return GetParam(); }
    std::string Suffix() const { return English() ? "-en" : "-zh"; }

    // The sheet on the trigger page, shown on the screen and driven by `drive`.
    INT_PTR RunSheet(std::function<void(CSetupSheet&)> drive)
    {
        h.modals.Then([&](CWnd& window) -> INT_PTR {
            auto& sheet = dynamic_cast<CSetupSheet&>(window);
            sheet.ShowWindow(SW_SHOW);
            EXPECT_TRUE(vyn::testkit::WaitUntilOnScreen(sheet));
            drive(sheet);
            return IDCANCEL;
        });
        return RunSetupSheet(*doc, kSetupTriggerPage, nullptr);
    }

    // Clicks the tree item and waits until the container hosts a page other than `before`;
    // that page, which must be the only one shown.
    CWnd* ClickKind(CTriggerRootDlg& page, int itemData, CWnd* before)
    {
        ClickTreeItem(page, itemData);
        EXPECT_TRUE(ProcessEventsUntil([&] { return page.Container().Hosted() != before; }, kClickWaitMs)) << itemData;
        ExpectOnlyHostedShown(page);
        return page.Container().Hosted();
    }

    static void ExpectOnlyHostedShown(CTriggerRootDlg& page)
    {
        CWnd* hosted = page.Container().Hosted();
        ASSERT_NE(hosted, nullptr);
        EXPECT_EQ(ShownInContainer(page.Container()), std::set<CWnd*>{hosted});
    }

    // The I2C plug-in's settings confirmed in its own window on the buses SCL and SDA, as a user
    // sets a plug-in up before choosing its trigger.
    void ConfirmIicSettings()
    {
        ASSERT_NE(iic, nullptr);
        const PlugCaptureInfo& info = plugs->BuildCaptureInfo(doc->Buses(), doc->SampleSource(), 1e6f);
        CDynamicLibrary library(iic->Path());
        auto settingsWindow = library.Function<SettingsWindowProc>(kSettingsWindowSymbol);
        ASSERT_NE(settingsWindow, nullptr);
        iic->Plug()->ShowSetup(&info);
        CWnd* settings = settingsWindow(iic->Plug());
        ASSERT_NE(settings, nullptr);
        Choose(*settings, kIicSclList, "SCL");
        Choose(*settings, kIicSdaList, "SDA");
        vyn::testkit::Click(*settings, IDOK);
        ASSERT_TRUE(h.dialogs.Boxes().empty()) << h.dialogs.Boxes()[0].text.GetString();
    }

    // Keys typed into the page's address edit as a hand types them; until it holds `expected`.
    static void TypeAddress(CWnd& page, const char* keys, const char* typed, const char* expected)
    {
        if (*keys != '\0') {
            ASSERT_TRUE(vyn::testkit::ScreenKeys(keys));
        }
        if (*typed != '\0') {
            ASSERT_TRUE(vyn::testkit::ScreenType(typed));
        }
        EXPECT_TRUE(
            ProcessEventsUntil([&] { return vyn::testkit::GetText(page, kIicAddressEdit) == expected; }, kClickWaitMs))
            << typed << ": " << vyn::testkit::GetText(page, kIicAddressEdit).GetString();
    }

    DocumentHarness h;
    std::unique_ptr<CVynTraceDoc> doc;
    CPlugHost* plugs = nullptr;
    CPlugEntry* iic = nullptr;
    int iicItem = 0;
    int spiItem = 0;
};

TEST_P(TriggerPageOnScreen, TheClickedKindsPageIsTheOnlyOneShownFromEveryStart)
{
    CWnd* iicPage = nullptr;
    CWnd* spiPage = nullptr;
    // Immediately chosen at the opening, then IIC, SPI and IIC again, and OK.
    INT_PTR result = RunSheet([&](CSetupSheet& sheet) {
        CTriggerRootDlg& page = sheet.TriggerPage();
        ASSERT_EQ(page.Container().Hosted(), &page.SimplePage());
        ExpectOnlyHostedShown(page);
        SavePicture(sheet, "trigger-immediately-on-screen" + Suffix());
        iicPage = ClickKind(page, iicItem, &page.SimplePage());
        SavePicture(sheet, "trigger-iic-on-screen" + Suffix());
        spiPage = ClickKind(page, spiItem, iicPage);
        SavePicture(sheet, "trigger-spi-on-screen" + Suffix());
        EXPECT_NE(spiPage, iicPage);
        EXPECT_EQ(ClickKind(page, iicItem, spiPage), iicPage);
        ClickButton(sheet, IDOK);
        EXPECT_TRUE(ProcessEventsUntil([&] { return page.Compiled(); }, kClickWaitMs));
    });
    ASSERT_EQ(result, IDOK);
    ASSERT_EQ(doc->m_triggerTypeSelection, iicItem);
    EXPECT_EQ(h.dialogs.Boxes().size(), 0u);

    // Opened again with IIC chosen; then Immediately, SPI and IIC.
    result = RunSheet([&](CSetupSheet& sheet) {
        CTriggerRootDlg& page = sheet.TriggerPage();
        ASSERT_EQ(page.Container().Hosted(), iicPage);
        ExpectOnlyHostedShown(page);
        SavePicture(sheet, "trigger-iic-reopened-on-screen" + Suffix());
        EXPECT_EQ(ClickKind(page, kImmediatelyItem, iicPage), &page.SimplePage());
        EXPECT_EQ(ClickKind(page, spiItem, &page.SimplePage()), spiPage);
        EXPECT_EQ(ClickKind(page, iicItem, spiPage), iicPage);
        ClickButton(sheet, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
}

// A user's first advanced trigger: the condition's bus box shows the document's first bus, so a
// value typed and OK make the trigger. Later another bus is deleted on the bus page: the row keeps
// its own bus, at the page and in the trigger OK makes. Then the row's bus is deleted: the trigger
// page says so, and OK before another bus is chosen is refused; both in the program's language.
TEST_P(TriggerPageOnScreen, ANewAdvancedRowStartsAtTheFirstBusAndAGoneBusIsToldInTheLanguage)
{
    INT_PTR result = RunSheet([&](CSetupSheet& sheet) {
        CTriggerRootDlg& page = sheet.TriggerPage();
        CDrawWaveDlg& editor = page.Editor();
        ASSERT_EQ(ClickKind(page, kStateMachineItem, &page.SimplePage()), &editor);
        CIfStatementDlg& row = editor.StepWindow(0)->ConditionRow(0);
        EXPECT_EQ(vyn::testkit::GetText(row, IDC_ROW_NAME), "Data");
        vyn::testkit::SetText(row, IDC_ROW_VALUE1, "0x12");
        SavePicture(sheet, "trigger-advanced-first-bus-on-screen" + Suffix());
        ClickButton(sheet, IDOK);
        EXPECT_TRUE(ProcessEventsUntil([&] { return page.Compiled(); }, kClickWaitMs));
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(h.dialogs.Boxes().size(), 0u);
    EXPECT_STREQ(doc->TriggerText(), "step0:if(bus[255] == 18){ goto step0;}else{ goto step0;}\r\n");

    result = RunSheet([&](CSetupSheet& sheet) {
        CTriggerRootDlg& page = sheet.TriggerPage();
        CDrawWaveDlg& editor = page.Editor();
        Choose(editor.StepWindow(0)->ConditionRow(0), IDC_ROW_NAME, "SDA");
        vyn::testkit::SetText(editor.StepWindow(0)->ConditionRow(0), IDC_ROW_VALUE1, "1");
        CBusPage& buses = sheet.BusPage();
        auto deleteBusRow = [&](int row) {
            ClickTab(sheet, kSetupBusPage);
            ASSERT_TRUE(ProcessEventsUntil([&] { return sheet.GetActiveIndex() == kSetupBusPage; }, kClickWaitMs));
            buses.Report().SetFocusedRow(row);
            ClickButton(buses, IDC_BUS_DELETE);
            ClickTab(sheet, kSetupTriggerPage);
            ASSERT_TRUE(ProcessEventsUntil([&] { return sheet.GetActiveIndex() == kSetupTriggerPage; }, kClickWaitMs));
        };
        deleteBusRow(1);  // Clock
        EXPECT_EQ(h.dialogs.Boxes().size(), 0u);
        EXPECT_EQ(vyn::testkit::GetText(editor.StepWindow(0)->ConditionRow(0), IDC_ROW_NAME), "SDA");
        deleteBusRow(2);  // SDA itself, now the third bus
        ASSERT_TRUE(ProcessEventsUntil([&] { return h.dialogs.Boxes().size() == 1; }, kClickWaitMs));
        CString gone;
        gone.Format(TriggerEditString(IDS_STATE_BUS_GONE), 0, 1);
        EXPECT_EQ(h.dialogs.Boxes()[0].text, gone + "\n");
        EXPECT_NE(gone.Find(English() ? "no longer exists" : "已不存在"), -1) << gone.GetString();
        EXPECT_EQ(vyn::testkit::GetText(editor.StepWindow(0)->ConditionRow(0), IDC_ROW_NAME), "");

        ClickButton(sheet, IDOK);
        ASSERT_TRUE(ProcessEventsUntil([&] { return h.dialogs.Boxes().size() == 2; }, kClickWaitMs));
        const CString refusal = h.dialogs.Boxes()[1].text;
        EXPECT_NE(refusal.Find(English() ? "Step 0, condition 1 has no bus or signal chosen"
                                         : "Step 0 的第 1 个条件没有选择总线或信号"),
                  -1)
            << refusal.GetString();
        EXPECT_EQ(sheet.GetActiveIndex(), kSetupTriggerPage);
        SavePicture(sheet, "trigger-advanced-bus-gone-on-screen" + Suffix());

        Choose(editor.StepWindow(0)->ConditionRow(0), IDC_ROW_NAME, "Data");
        ClickButton(sheet, IDOK);
        EXPECT_TRUE(ProcessEventsUntil([&] { return page.Compiled(); }, kClickWaitMs));
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(h.dialogs.Boxes().size(), 2u);
}

TEST_P(TriggerPageOnScreen, OkWithAnEmptyAdvancedValueBringsThatPageAndTheEditForward)
{
    const INT_PTR result = RunSheet([&](CSetupSheet& sheet) {
        CTriggerRootDlg& page = sheet.TriggerPage();
        CDrawWaveDlg& editor = page.Editor();
        ASSERT_EQ(ClickKind(page, kStateMachineItem, &page.SimplePage()), &editor);
        // Five steps; the fourth, below the view, keeps its value empty.
        for (int step = 0; step < 4; ++step)
            vyn::testkit::Click(*editor.StepWindow(step), IDC_STEP_INSERT);
        ASSERT_EQ(editor.GetStepWindowCount(), 5);
        for (int step = 0; step < 5; ++step) {
            Choose(editor.StepWindow(step)->ConditionRow(0), IDC_ROW_NAME, "Data");
            if (step != 3) vyn::testkit::SetText(editor.StepWindow(step)->ConditionRow(0), IDC_ROW_VALUE1, "0x12");
        }
        CWnd* empty = editor.StepWindow(3)->ConditionRow(0).GetDlgItem(static_cast<int>(IDC_ROW_VALUE1));
        ASSERT_NE(empty, nullptr);

        ClickTab(sheet, kSetupBusPage);
        ASSERT_TRUE(ProcessEventsUntil([&] { return sheet.GetActiveIndex() == kSetupBusPage; }, kClickWaitMs));
        ClickButton(sheet, IDOK);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !h.dialogs.Boxes().empty(); }, kClickWaitMs));
        const auto boxes = h.dialogs.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        CString expected;
        expected.Format(TriggerEditString(IDS_STATE_VALUE_NOT_NUMBER), 3);
        EXPECT_EQ(boxes[0].text, expected);
        EXPECT_NE(boxes[0].text.Find(English() ? "needs a number" : "须填"), -1) << boxes[0].text.GetString();
        EXPECT_EQ(sheet.GetActiveIndex(), kSetupTriggerPage);
        EXPECT_TRUE(page.IsWindowVisible());
        EXPECT_EQ(page.Container().Hosted(), &editor);
        // The values typed before stand as they were; the empty edit has the focus, in view.
        for (int step : {2, 4})
            EXPECT_EQ(vyn::testkit::GetText(editor.StepWindow(step)->ConditionRow(0), IDC_ROW_VALUE1), "0x12") << step;
        EXPECT_TRUE(ProcessEventsUntil([&] { return CWnd::GetFocus() && CWnd::GetFocus()->m_hWnd == empty->m_hWnd; },
                                       kClickWaitMs));
        CRect view, edit;
        page.Container().GetWindowRect(&view);
        empty->GetWindowRect(&edit);
        EXPECT_TRUE(view.PtInRect(edit.TopLeft()) && view.PtInRect(CPoint(edit.right - 1, edit.bottom - 1)))
            << "edit " << edit.top << ".." << edit.bottom << ", view " << view.top << ".." << view.bottom;
        SavePicture(sheet, "trigger-empty-value-on-screen" + Suffix());

        // Filled in, OK goes through.
        empty->SetWindowText("7");
        ClickButton(sheet, IDOK);
        EXPECT_TRUE(ProcessEventsUntil([&] { return page.Compiled(); }, kClickWaitMs));
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(doc->m_triggerTypeSelection, kStateMachineItem);
    EXPECT_EQ(h.dialogs.Boxes().size(), 1u);
}

TEST_P(TriggerPageOnScreen, AnI2cAddressThatBuildsNoTriggerKeepsThePageOpenWithTheReason)
{
    const INT_PTR result = RunSheet([&](CSetupSheet& sheet) {
        CTriggerRootDlg& page = sheet.TriggerPage();
        CWnd* iicPage = ClickKind(page, iicItem, &page.SimplePage());
        ASSERT_NE(iicPage, nullptr);
        ClickButton(*iicPage, kIicAddressKind);
        ClickButton(*iicPage, kIicAddressEdit);
        // Each address as a hand types it stays in the edit as typed, and OK refuses it with the
        // reason, leaving the sheet on this page: "A0" (the decoded row's digits without "0x") and
        // 999, which is no 8-bit address.
        struct Refused {
            const char* keys;
            const char* typed;
            const char* english;
            const char* chinese;
        };
        const Refused refused[] = {
            {"", "A0", "The address \"A0\" is no number", "地址“A0”不是一个数值"},
            {"End BackSpace BackSpace", "999", "The address \"999\" is above 0xFF.", "地址“999”大于0xFF。"},
        };
        for (const Refused& r : refused) {
            const size_t boxesBefore = h.dialogs.Boxes().size();
            TypeAddress(*iicPage, r.keys, r.typed, r.typed);
            ClickButton(sheet, IDOK);
            ASSERT_TRUE(ProcessEventsUntil([&] { return h.dialogs.Boxes().size() > boxesBefore; }, kClickWaitMs))
                << r.typed;
            const CString reason = h.dialogs.Boxes().back().text;
            EXPECT_NE(reason.Find(English() ? r.english : r.chinese), -1) << reason.GetString();
            EXPECT_NE(reason.Find(English() ? "trigger is not set" : "触发未能建立"), -1) << reason.GetString();
            EXPECT_FALSE(page.Compiled());
            EXPECT_EQ(sheet.GetActiveIndex(), kSetupTriggerPage);
            EXPECT_EQ(page.Container().Hosted(), iicPage);
            EXPECT_EQ(vyn::testkit::GetText(*iicPage, kIicAddressEdit), r.typed);
            ClickButton(*iicPage, kIicAddressEdit);
        }
        SavePicture(sheet, "trigger-iic-refused-on-screen" + Suffix());

        // Put right, in the hexadecimal form the decoded row shows, OK goes through.
        ClickButton(*iicPage, kIicAddressEdit);
        TypeAddress(*iicPage, "End BackSpace BackSpace BackSpace", "0xA0", "0xA0");
        ClickButton(sheet, IDOK);
        EXPECT_TRUE(ProcessEventsUntil([&] { return page.Compiled(); }, kClickWaitMs));
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(doc->m_triggerTypeSelection, iicItem);
    EXPECT_EQ(h.dialogs.Boxes().size(), 2u);
}

// OK with a simple trigger's value that is no number, while another tab shows, brings the trigger
// page forward and says which value it refused; the value put right goes through.
TEST_P(TriggerPageOnScreen, OkWithASimpleValueThatIsNoNumberBringsThePageForwardWithTheReason)
{
    constexpr int kDataItem = 19;
    doc->m_triggerTypeSelection = kDataItem;
    const INT_PTR result = RunSheet([&](CSetupSheet& sheet) {
        CTriggerRootDlg& page = sheet.TriggerPage();
        CSimpleTriggerDlg& simple = page.SimplePage();
        ASSERT_EQ(page.Container().Hosted(), &simple);
        vyn::testkit::SetText(simple, IDC_TEXT1, "five");
        ClickTab(sheet, kSetupBusPage);
        ASSERT_TRUE(ProcessEventsUntil([&] { return sheet.GetActiveIndex() == kSetupBusPage; }, kClickWaitMs));
        ClickButton(sheet, IDOK);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !h.dialogs.Boxes().empty(); }, kClickWaitMs));
        CString expected;
        expected.Format(TriggerEditString(IDS_SIMPLE_VALUE_NOT_NUMBER), "five");
        EXPECT_EQ(h.dialogs.Boxes()[0].text, expected);
        EXPECT_NE(expected.Find(English() ? "The value \"five\" is not a number" : "数值“five”不是"), -1)
            << expected.GetString();
        EXPECT_FALSE(page.Compiled());
        EXPECT_EQ(sheet.GetActiveIndex(), kSetupTriggerPage);
        EXPECT_EQ(page.Container().Hosted(), &simple);
        SavePicture(sheet, "trigger-simple-refused-on-screen" + Suffix());

        vyn::testkit::SetText(simple, IDC_TEXT1, "5");
        ClickButton(sheet, IDOK);
        EXPECT_TRUE(ProcessEventsUntil([&] { return page.Compiled(); }, kClickWaitMs));
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(doc->m_triggerTypeSelection, kDataItem);
    EXPECT_EQ(h.dialogs.Boxes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Languages, TriggerPageOnScreen, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "English" : "Chinese"; });

}  // namespace
