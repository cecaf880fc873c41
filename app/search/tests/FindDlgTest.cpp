// The find dialog reads itself into the view's request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "export/ExportWriters.h"
#include "platform/core/CFile.h"
#include "platform/testkit/ScreenInput.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Resources.h"
#include "search/FindDlg.h"
#include "testing/CaptureFixture.h"

namespace {

TEST(FindDlg, HexValuesBothWays)
{
    ChannelMask value;
    ASSERT_TRUE(ParseHexValue("1F", value));
    EXPECT_EQ(value.Words[0], 0x1Fu);
    ASSERT_TRUE(ParseHexValue("0x100000000", value));
    EXPECT_EQ(value.Words[1], 1u);
    EXPECT_EQ(HexValueText(value), "100000000");
    EXPECT_FALSE(ParseHexValue("12G", value));
    EXPECT_FALSE(ParseHexValue("", value));
}

TEST(FindDlg, ReadsBusKindValuesStartAndMark)
{
    SmallCapture capture({{0, 0}}, 100);
    const BusArray buses = {SmallCapture::Bus("CLK", {0}), SmallCapture::Bus("V", {4, 5, 6, 7})};
    const WaveMarkArray marks = {{10, 0, " T ", 0}, {40, 0, "M1", 0}, {70, 0, "M2", 0}};
    FindRequest request;
    std::vector<FindRequest> searches;
    CFindDlg dialog(buses, marks, capture.source, request, [&](FindRequest& r) { searches.push_back(r); });
    ASSERT_TRUE(dialog.Create(nullptr));
    using vyn::testkit::Click;
    auto* kind = static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, IDC_FIND_KIND));
    EXPECT_EQ(kind->GetCount(), 4);  // a one-channel bus: edges and levels
    EXPECT_FALSE(vyn::testkit::FindControl(dialog, IDC_FIND_LOWER)->IsWindowEnabled());

    Click(dialog, IDC_FIND_NEXT);  // the rising edge from the data start
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].Kind, kFindTransition);
    EXPECT_EQ(searches[0].Values, (std::vector<ChannelMask>{ChannelMask{}, buses[0].Mask}));
    EXPECT_EQ(searches[0].Position, -1);  // before the first sample, which is tested too
    EXPECT_EQ(searches[0].MarkName, "Find");
    EXPECT_TRUE(searches[0].Forward);

    auto* bus = static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, IDC_FIND_BUS));
    bus->SetCurSel(1);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FIND_BUS, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(bus->GetSafeHwnd()));
    EXPECT_EQ(kind->GetCount(), 6);
    vyn::testkit::SetText(dialog, IDC_FIND_LOWER, "5");
    vyn::testkit::SetText(dialog, IDC_FIND_UPPER, "9");
    auto* start = static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, IDC_FIND_START));
    start->SetCurSel(4);  // mark M1
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FIND_START, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(start->GetSafeHwnd()));
    Click(dialog, IDC_FIND_PLACE_MARK);
    Click(dialog, IDC_FIND_PREV);
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(searches[1].Kind, kFindInRange);
    EXPECT_EQ(searches[1].Values[0].Words[0], 0x50u);  // 5 on channels 4..7
    EXPECT_EQ(searches[1].Values[1].Words[0], 0x90u);
    EXPECT_EQ(searches[1].Position, 40);
    EXPECT_EQ(searches[1].MarkName, "M1");
    EXPECT_FALSE(searches[1].Forward);
    dialog.DestroyWindow();
}

// Shown again after the user added a bus and a mark, the dialog lists them, and choosing the new
// bus searches that bus, not the one that had its place in the list before.
TEST(FindDlg, ShownAgainListsTheBusesAndMarksAsTheyAreNow)
{
    SmallCapture capture({{0, 0}}, 100);
    BusArray buses = {SmallCapture::Bus("V", {4, 5, 6, 7})};
    WaveMarkArray marks = {{10, 0, " T ", 0}};
    FindRequest request;
    std::vector<FindRequest> searches;
    CFindDlg dialog(buses, marks, capture.source, request, [&](FindRequest& r) { searches.push_back(r); });
    ASSERT_TRUE(dialog.Create(nullptr));
    buses.insert(buses.begin(), SmallCapture::Bus("MOSI", {1}));
    marks.push_back({40, 0, "M1", 0});
    dialog.FillFromDocument();
    EXPECT_EQ(vyn::testkit::ComboTexts(dialog, IDC_FIND_BUS), (std::vector<CString>{"MOSI", "V"}));
    EXPECT_EQ(vyn::testkit::ComboTexts(dialog, IDC_FIND_START).back(), "M1");
    EXPECT_EQ(vyn::testkit::ComboTexts(dialog, IDC_FIND_KIND).size(), 4u);  // MOSI has one channel: edges and levels
    auto* kind = static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, IDC_FIND_KIND));
    kind->SetCurSel(2);  // high level
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FIND_KIND, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(kind->GetSafeHwnd()));
    vyn::testkit::Click(dialog, IDC_FIND_NEXT);
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].Mask, buses[0].Mask);
    EXPECT_EQ(searches[0].Kind, kFindEqual);
    EXPECT_EQ(searches[0].Values, std::vector<ChannelMask>{buses[0].Mask});
    dialog.DestroyWindow();
}

// On a real screen (CTest's search_on_screen: an X server and a window manager), as a user's hand
// clicks: a click on either "when found" radio leaves it the only one checked, though the mark list
// lies between them, and the search places the mark the radio says. With VYN_DIALOG_PICTURES=<folder>
// the dialog after the last click is saved there as find-on-screen.png.
TEST(FindDlg, OnScreenAClickOnAWhenFoundRadioLeavesItTheOnlyOneChecked)
{
    using vyn::testkit::ProcessEventsUntil;
    if (const std::string why = vyn::testkit::WhyNoScreenInput(); !why.empty()) GTEST_SKIP() << why;
    constexpr int kClickWaitMs = 10000;
    SmallCapture capture({{0, 0}}, 100);
    const BusArray buses = {SmallCapture::Bus("CLK", {0})};
    const WaveMarkArray marks = {{10, 0, " T ", 0}, {40, 0, "M1", 0}};
    FindRequest request;
    std::vector<FindRequest> searches;
    CFindDlg dialog(buses, marks, capture.source, request, [&](FindRequest& r) { searches.push_back(r); });
    ASSERT_TRUE(dialog.Create(nullptr));
    dialog.ShowWindow(SW_SHOW);
    ASSERT_TRUE(vyn::testkit::WaitUntilOnScreen(dialog));
    struct Case {
        UINT click;
        UINT other;
        const char* markName;
    };
    for (const Case& c :
         {Case{IDC_FIND_NEW_MARK, IDC_FIND_PLACE_MARK, "Find"}, Case{IDC_FIND_PLACE_MARK, IDC_FIND_NEW_MARK, "M1"},
          Case{IDC_FIND_NEW_MARK, IDC_FIND_PLACE_MARK, "Find"}}) {
        SCOPED_TRACE(c.click);
        CRect radio;
        dialog.GetDlgItem(static_cast<int>(c.click))->GetWindowRect(&radio);
        constexpr int kButtonMiddle = 7;  // of the round button at the radio's left
        ASSERT_TRUE(vyn::testkit::ScreenClick(CPoint(radio.left + kButtonMiddle, radio.CenterPoint().y), true));
        const auto clickedAlone = [&] {
            return dialog.IsDlgButtonChecked(static_cast<int>(c.click)) &&
                   !dialog.IsDlgButtonChecked(static_cast<int>(c.other));
        };
        EXPECT_TRUE(ProcessEventsUntil(clickedAlone, kClickWaitMs))
            << "checked: " << c.click << " " << dialog.IsDlgButtonChecked(static_cast<int>(c.click)) << ", " << c.other
            << " " << dialog.IsDlgButtonChecked(static_cast<int>(c.other));
        vyn::testkit::Click(dialog, IDC_FIND_NEXT);
        ASSERT_FALSE(searches.empty());
        EXPECT_EQ(searches.back().MarkName, CString(c.markName));
    }
    if (const char* folder = std::getenv("VYN_DIALOG_PICTURES"))
        vyn::testkit::RenderToPng(dialog, (std::string(folder) + "/find-on-screen.png").c_str());
    dialog.DestroyWindow();
}

// The CSV export's table of every sample: the first sample whose field in
// `column` is `value`; with `edge`, the first whose field is `value` after one that was not.
LONGLONG FirstInCsv(const std::string& csv, const std::string& column, const std::string& value, bool edge)
{
    std::istringstream lines(csv);
    std::vector<std::vector<std::string>> table;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, ',');)
            fields.push_back(field);
        table.push_back(fields);
    }
    const auto at = std::find(table[0].begin(), table[0].end(), column) - table[0].begin();
    for (size_t row = 1; row < table.size(); ++row) {
        const bool before = row > 1 && table[row - 1][static_cast<size_t>(at)] == value;
        if (table[row][static_cast<size_t>(at)] == value && !(edge && (row == 1 || before)))
            return static_cast<LONGLONG>(row) - 1;
    }
    return -1;
}

// The user chooses the bus and the kind in the lists as on the screen (arrow keys), so the kind
// list follows the bus; each search lands where the CSV export first shows the value, whether the
// bus is a whole bus, a part of it or one of its channels.
TEST(FindDlg, SearchesTheChosenSignalSubBusOrBusWhereTheExportShowsTheValue)
{
    //   0: 0x00   5: SCL up   10: MyBus0 1   15: MOSI up (Nib 1)   20: Nib 3   25: Nib 2   30: SCL up again
    SmallCapture capture({{0, 0x00}, {5, 0x20}, {10, 0x01}, {15, 0x04}, {20, 0x0C}, {25, 0x08}, {30, 0x25}}, 40);
    const BusArray buses = {SmallCapture::Bus("MyBus0", {0, 1, 2, 3, 4, 5, 6, 7}), SmallCapture::Bus("SCL", {5}),
                            SmallCapture::Bus("MOSI", {2}), SmallCapture::Bus("Nib", {2, 3})};
    CMemFile file;
    ExportCsv({capture.source, buses, 32, 1e6f}, 0, kEndOfCapture, kCsvEverySample, file);
    const std::string csv(file.Data().begin(), file.Data().end());

    struct Case {
        int bus;
        int kind;           // the kind list's entry
        const char* value;  // typed as the lower and upper value of a wide bus; the CSV's text
        bool edge;
        LONGLONG found;
    };
    const Case cases[] = {
        {2, 2, "1", false, 15},  // MOSI high, not where MyBus0 is 1
        {1, 0, "1", true, 5},    // SCL's rising edge
        {1, 3, "0", false, 0},   // SCL low, from the start
        {3, 0, "2", false, 25},  // Nib in 2..2
        {0, 0, "1", false, 10},  // MyBus0 in 1..1
    };
    const WaveMarkArray marks = {{0, 0, " T ", 0}};
    for (const Case& c : cases) {
        FindRequest request;
        LONGLONG found = -2;
        CFindDlg dialog(buses, marks, capture.source, request,
                        [&](FindRequest& r) { found = FindData(capture.source, r); });
        ASSERT_TRUE(dialog.Create(nullptr));
        for (int i = 0; i < c.bus; ++i)
            vyn::testkit::SendKey(*vyn::testkit::FindControl(dialog, IDC_FIND_BUS), VK_DOWN);
        for (int i = 0; i < c.kind; ++i)
            vyn::testkit::SendKey(*vyn::testkit::FindControl(dialog, IDC_FIND_KIND), VK_DOWN);
        vyn::testkit::SetText(dialog, IDC_FIND_LOWER, c.value);
        vyn::testkit::SetText(dialog, IDC_FIND_UPPER, c.value);
        vyn::testkit::Click(dialog, IDC_FIND_NEXT);
        const std::string name = buses[static_cast<size_t>(c.bus)].Name.GetString();
        EXPECT_EQ(request.Mask, buses[static_cast<size_t>(c.bus)].Mask) << name;
        EXPECT_EQ(found, c.found) << name << " " << c.value;
        EXPECT_EQ(found, FirstInCsv(csv, name, c.value, c.edge)) << name << " " << c.value;
        dialog.DestroyWindow();
    }
}

// The start and kind lists are the string table's texts, so a language file translates them.
TEST(FindDlg, ListsStartsAndKindsInTheLanguageInForce)
{
    SmallCapture capture({{0, 0}}, 100);
    const BusArray buses = {SmallCapture::Bus("CLK", {0}), SmallCapture::Bus("V", {4, 5, 6, 7})};
    const WaveMarkArray marks = {{10, 0, " T ", 0}, {40, 0, "M1", 0}};
    FindRequest request;
    auto lists = [&](int bus) {
        CFindDlg dialog(buses, marks, capture.source, request, nullptr);
        dialog.m_bus = bus;
        EXPECT_TRUE(dialog.Create(nullptr));
        std::vector<CString> texts = vyn::testkit::ComboTexts(dialog, IDC_FIND_START);
        for (const CString& kind : vyn::testkit::ComboTexts(dialog, IDC_FIND_KIND))
            texts.push_back(kind);
        dialog.DestroyWindow();
        return texts;
    };
    using Texts = std::vector<CString>;
    EXPECT_EQ(lists(0),
              (Texts{"数据开始处", "数据结束处", "当前屏幕", "触发点", "M1", "上升沿", "下降沿", "高电平", "低电平"}));
    EXPECT_EQ(lists(1), (Texts{"数据开始处", "数据结束处", "当前屏幕", "触发点", "M1", "在范围内", "在范围外", "=", ">",
                               "<", "!="}));

    vyn::testkit::TempFolder folder;
    std::ofstream(folder / "English.lang") << "[strings]\n159=Start of data\n133=Rising edge\n165=High level\n"
                                              "163=In range\n164=Out of range\n";
    CString error;
    ASSERT_TRUE(vyn::ui::LoadLanguageFile(AfxGetInstanceHandle(), (folder / "English.lang").c_str(), &error))
        << error.GetString();
    EXPECT_EQ(lists(0), (Texts{"Start of data", "数据结束处", "当前屏幕", "触发点", "M1", "Rising edge", "下降沿",
                               "High level", "低电平"}));
    EXPECT_EQ(lists(1)[5], "In range");
    vyn::ui::ClearLanguageOverrides(AfxGetInstanceHandle());
}

// A language switch while the dialog is open makes it anew in the language now in force, where the
// user left it and shown as it was, with the bus, kind, start, values, mark choice and typed texts
// kept (a value not yet readable too), and the next search goes on from the last match. A hidden
// dialog stays hidden.
TEST(FindDlg, ALanguageSwitchRemakesTheOpenDialogInTheNewLanguageKeepingTheUsersChoices)
{
    SmallCapture capture({{0, 0}}, 100);
    const BusArray buses = {SmallCapture::Bus("CLK", {0}), SmallCapture::Bus("V", {4, 5, 6, 7})};
    const WaveMarkArray marks = {{10, 0, " T ", 0}, {40, 0, "M1", 0}, {70, 0, "M2", 0}};
    FindRequest request;
    std::vector<FindRequest> searches;
    CFindDlg dialog(buses, marks, capture.source, request, [&](FindRequest& r) {
        searches.push_back(r);
        r.Position = 55;  // where the view found it
    });
    ASSERT_TRUE(dialog.Create(nullptr));
    dialog.MoveWindow(140, 120, 400, 380);
    dialog.ShowWindow(SW_SHOW);
    using vyn::testkit::ComboTexts;
    using vyn::testkit::FindControl;
    using vyn::testkit::GetText;
    using vyn::testkit::SendKey;
    SendKey(*FindControl(dialog, IDC_FIND_BUS), VK_DOWN);   // V
    SendKey(*FindControl(dialog, IDC_FIND_KIND), VK_DOWN);  // out of range
    for (int i = 0; i < 4; ++i)
        SendKey(*FindControl(dialog, IDC_FIND_START), VK_DOWN);  // M1
    vyn::testkit::SetText(dialog, IDC_FIND_LOWER, "3");
    vyn::testkit::SetText(dialog, IDC_FIND_UPPER, "C");
    vyn::testkit::Click(dialog, IDC_FIND_PLACE_MARK);
    SendKey(*FindControl(dialog, IDC_FIND_MARK), VK_DOWN);  // M2
    vyn::testkit::Click(dialog, IDC_FIND_NEXT);
    ASSERT_EQ(searches.size(), 1u);
    vyn::testkit::SetText(dialog, IDC_FIND_UPPER, "1G");  // being typed when the language changes
    CRect before;
    dialog.GetWindowRect(&before);

    struct Language {
        const char* name;
        const char* caption;
        const char* next;
        const char* start;
        const char* kind;
    };
    for (const Language& language : {Language{"English", "Find", "&Next", "Start of data", "Out of range"},
                                     Language{"中文", "查找", "下一个(&N)", "数据开始处", "在范围外"}}) {
        SCOPED_TRACE(language.name);
        const bool english = language.caption == std::string("Find");
        if (english) {
            CString error;
            ASSERT_TRUE(vyn::testkit::UseEnglishTexts(VYN_SOURCE_DIR "/app/search/English.lang", &error))
                << error.GetString();
        } else {
            vyn::ui::ClearLanguageOverrides(AfxGetInstanceHandle());
            vyn::ui::SetResourceLanguage(vyn::ui::kLangChinese);
        }
        dialog.ApplyLanguage();
        CString caption;
        dialog.GetWindowText(caption);
        EXPECT_EQ(caption, language.caption);
        EXPECT_EQ(GetText(dialog, IDC_FIND_NEXT), language.next);
        EXPECT_EQ(ComboTexts(dialog, IDC_FIND_START)[0], language.start);
        EXPECT_TRUE(dialog.IsWindowVisible());
        CRect after;
        dialog.GetWindowRect(&after);
        EXPECT_EQ(after.TopLeft(), before.TopLeft());

        auto selected = [&](UINT id) { return static_cast<CComboBox*>(FindControl(dialog, id))->GetCurSel(); };
        EXPECT_EQ(selected(IDC_FIND_BUS), 1);
        EXPECT_EQ(selected(IDC_FIND_KIND), 1);
        EXPECT_EQ(ComboTexts(dialog, IDC_FIND_KIND)[1], language.kind);
        EXPECT_EQ(selected(IDC_FIND_START), 4);
        EXPECT_EQ(selected(IDC_FIND_MARK), 1);
        EXPECT_EQ(GetText(dialog, IDC_FIND_LOWER), "3");
        EXPECT_EQ(GetText(dialog, IDC_FIND_UPPER), "1G");
        EXPECT_TRUE(dialog.IsDlgButtonChecked(IDC_FIND_PLACE_MARK));
        EXPECT_FALSE(dialog.IsDlgButtonChecked(IDC_FIND_NEW_MARK));
        EXPECT_TRUE(FindControl(dialog, IDC_FIND_MARK)->IsWindowEnabled());
    }
    vyn::testkit::SetText(dialog, IDC_FIND_UPPER, "C");
    vyn::testkit::Click(dialog, IDC_FIND_NEXT);
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(searches[1].Position, 55);  // on from the last match, not from M1 again
    EXPECT_EQ(searches[1].Kind, kFindOutOfRange);
    EXPECT_EQ(searches[1].Values[0].Words[0], 0x30u);  // 3 and C on channels 4..7
    EXPECT_EQ(searches[1].Values[1].Words[0], 0xC0u);
    EXPECT_EQ(searches[1].MarkName, "M2");

    dialog.ShowWindow(SW_HIDE);
    dialog.ApplyLanguage();
    EXPECT_FALSE(dialog.IsWindowVisible());
    dialog.DestroyWindow();
    dialog.ApplyLanguage();  // no window: nothing to remake
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

// A capture without a trigger offers no search from the trigger: a start the user chose on a
// triggered capture goes back to the data start, and a mark after it searches from that mark. The
// triggered capture beside it searches from its trigger's sample.
TEST(FindDlg, NoSearchFromTheTriggerWhereTheCaptureHoldsNone)
{
    SmallCapture capture({{0, 0}}, 100);
    const BusArray buses = {SmallCapture::Bus("CLK", {0})};
    WaveMarkArray marks = {{10, 0, " T ", 0}, {40, 0, "M1", 0}};
    FindRequest request;
    std::vector<FindRequest> searches;
    CFindDlg dialog(buses, marks, capture.source, request, [&](FindRequest& r) { searches.push_back(r); });
    ASSERT_TRUE(dialog.Create(nullptr));
    auto* start = static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, IDC_FIND_START));
    const auto startFrom = [&](int entry) {
        start->SetCurSel(entry);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FIND_START, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(start->GetSafeHwnd()));
        vyn::testkit::Click(dialog, IDC_FIND_NEXT);
        return searches.back().Position;
    };
    EXPECT_EQ(vyn::testkit::ComboTexts(dialog, IDC_FIND_START),
              (std::vector<CString>{"数据开始处", "数据结束处", "当前屏幕", "触发点", "M1"}));
    EXPECT_EQ(startFrom(kFindFromTrigger), 10);  // triggered: from its sample

    marks[kTriggerMarkIndex].position = kNoTriggerPos;  // the next capture did not trigger
    dialog.FillFromDocument();
    EXPECT_EQ(vyn::testkit::ComboTexts(dialog, IDC_FIND_START),
              (std::vector<CString>{"数据开始处", "数据结束处", "当前屏幕", "M1"}));
    EXPECT_EQ(start->GetCurSel(), kFindFromDataStart);
    EXPECT_EQ(dialog.m_start, kFindFromDataStart);
    EXPECT_EQ(startFrom(3), 40);  // the entry after the fixed ones is M1 now
    EXPECT_EQ(dialog.m_start, kFindFromTrigger + 1);
    EXPECT_EQ(startFrom(kFindFromDataStart), -1);
    dialog.DestroyWindow();
}

}  // namespace
