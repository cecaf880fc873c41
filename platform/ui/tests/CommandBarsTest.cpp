// Command bars: several tool bars with icons, labels and program controls that follow update
// handlers, a bar floating at its own size, popup menus that need a document, the customisation
// dialog, the layout kept in the profile, and the four themes (saved as pictures on request).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include "platform/core/Profile.h"
#include "platform/testkit/ScreenInput.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CommandBarTheme.h"
#include "platform/ui/CustomizeBars.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Printing.h"
#include "platform/ui/UiApp.h"
#include "platform/ui/internal/WndImpl.h"

using namespace vyn::ui;

namespace {

constexpr UINT ID_RUN = 32781, ID_RUN_REPEAT = 32837, ID_STOP = 32782, ID_ZOOM_OUT = 32780, ID_ZOOM_IN = 32779,
               ID_ZOOM_FIT = 32836, ID_FIND = 32863, ID_SAVE_ALL = 32853;
constexpr UINT ID_LEVEL_HIGH = 32838, ID_LEVEL_LOW = 32839, ID_METER = 32914;
constexpr UINT kStandardBar = AFX_IDW_TOOLBAR, kLevelsBar = 0xE805;

// A program control drawn by the program: black with green text, larger while its bar floats.
class MeterControl : public CWnd {
public:
    CToolBar* bar = nullptr;
    CString text = "0 Hz";

protected:
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, RGB(0, 0, 0));
        dc.SetTextColor(RGB(0, 255, 0));
        dc.SetBkMode(TRANSPARENT);
        dc.DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
};

struct StandardButton {
    UINT id;
    const char* text;
    ToolIcon icon;
};
const StandardButton kStandard[] = {
    {ID_FILE_NEW, "New", ToolIcon::New},
    {ID_FILE_OPEN, "Open", ToolIcon::Open},
    {ID_FILE_SAVE, "Save", ToolIcon::Save},
    {ID_SAVE_ALL, "Save all", ToolIcon::SaveAll},
    {ID_SEPARATOR, "", ToolIcon::Count},
    {ID_RUN, "Run once", ToolIcon::Run},
    {ID_RUN_REPEAT, "Run repeatedly", ToolIcon::RunRepeat},
    {ID_STOP, "Stop", ToolIcon::Stop},
    {ID_SEPARATOR, "", ToolIcon::Count},
    {ID_ZOOM_OUT, "Zoom out", ToolIcon::ZoomOut},
    {ID_ZOOM_IN, "Zoom in", ToolIcon::ZoomIn},
    {ID_ZOOM_FIT, "Whole capture", ToolIcon::ZoomFit},
    {ID_SEPARATOR, "", ToolIcon::Count},
    {ID_FIND, "Find", ToolIcon::Find},
};

// A frame as a program builds it: the standard bar with icons, a second bar with labels and a
// program control, and the status bar.
class BarsFrame : public CFrameWnd {
public:
    MeterControl meter;
    CString high, low;  // what the labels' update handlers say
    bool meterEnabled = true;

    bool Build()
    {
        if (!Create(nullptr, "bars", WS_OVERLAPPEDWINDOW, CRect(0, 0, 760, 240))) return false;
        std::vector<UINT> ids;
        std::vector<CString> texts;
        for (const StandardButton& b : kStandard) {
            ids.push_back(b.id);
            texts.push_back(b.text);
        }
        CToolBar* standard = CreateToolBar(ids.data(), static_cast<int>(ids.size()), texts);
        if (!standard) return false;
        standard->SetTitle("Standard");
        for (const StandardButton& b : kStandard)
            if (b.id != ID_SEPARATOR) standard->SetButtonIcon(b.id, b.icon);
        CToolBar* levels = AddToolBar(kLevelsBar, "Levels", nullptr, 0);
        if (!levels) return false;
        levels->AddLabel(ID_LEVEL_HIGH, "", 40);
        if (!meter.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, ID_METER)) return false;
        levels->AddControl(meter, 200, CSize(400, 40));
        levels->AddLabel(ID_LEVEL_LOW, "", 40);
        const UINT panes[] = {ID_SEPARATOR, 59145};
        CreateStatusBar(panes, 2);
        GetStatusBar()->SetPaneInfo(1, 59145, CStatusBar::SBPS_NORMAL, 180);
        GetStatusBar()->SetPaneText(0, "Ready");
        GetStatusBar()->SetPaneText(1, "QX5532 : 100.00MHz");
        for (UINT id : {ID_FILE_NEW, ID_FILE_OPEN, ID_RUN, ID_RUN_REPEAT, ID_ZOOM_IN, ID_FIND})
            MapCommand(id, [] {});
        MapUpdateCommandUI(ID_LEVEL_HIGH, [this](CCmdUI* ui) { ui->SetText(high); });
        MapUpdateCommandUI(ID_LEVEL_LOW, [this](CCmdUI* ui) { ui->SetText(low); });
        MapUpdateCommandUI(ID_METER, [this](CCmdUI* ui) { ui->Enable(meterEnabled); });
        MapUpdateCommandUI(ID_RUN_REPEAT, [](CCmdUI* ui) { ui->SetCheck(1); });
        CMenu menu;  // what the customisation offers
        menu.CreateMenu();
        CMenu file, run;
        file.CreatePopupMenu();
        file.AppendMenu(MF_STRING, ID_FILE_NEW, "&New\tCtrl+N");
        file.AppendMenu(MF_STRING, ID_FILE_OPEN, "&Open...");
        file.AppendMenu(MF_SEPARATOR);
        file.AppendMenu(MF_STRING, ID_FILE_MRU_FILE1, "1 capture.wvx");
        run.CreatePopupMenu();
        run.AppendMenu(MF_STRING, ID_RUN, "运行(&R)\tF5");
        run.AppendMenu(MF_STRING, ID_STOP, "&Stop");
        run.AppendMenu(MF_STRING, ID_FILE_NEW, "&New\tCtrl+N");
        menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&file), "&File");
        menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&run), "采集(&R)");
        SetMenu(&menu);
        std::vector<std::pair<UINT, ToolIcon>> icons;
        for (const StandardButton& b : kStandard)
            if (b.id != ID_SEPARATOR) icons.emplace_back(b.id, b.icon);
        SetCommandIcons(icons);
        ShowWindow(SW_SHOW);
        RecalcLayout();
        return true;
    }
};

std::vector<CString> ListTexts(CWnd& root, UINT id)
{
    auto* list = static_cast<CListBox*>(vyn::testkit::FindControl(root, id));
    std::vector<CString> texts;
    for (int i = 0; list && i < list->GetCount(); ++i) {
        CString text;
        list->GetText(i, text);
        texts.push_back(text);
    }
    return texts;
}

void Select(CWnd& root, UINT listId, int index)
{
    auto* list = static_cast<CListBox*>(vyn::testkit::FindControl(root, listId));
    list->SetCurSel(index);
    list->GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(listId, LBN_SELCHANGE),
                                   reinterpret_cast<LPARAM>(list->m_hWnd));
}

CRect RectIn(CWnd& window, CWnd& frame)
{
    CRect r;
    window.GetWindowRect(&r);
    frame.ScreenToClient(&r);
    return r;
}

TEST(CommandBars, BarsShareTheTopLabelsAndControlsFollowTheirUpdateHandlers)
{
    BarsFrame frame;
    ASSERT_TRUE(frame.Build());
    CToolBar* standard = frame.FindToolBar(kStandardBar);
    CToolBar* levels = frame.FindToolBar(kLevelsBar);
    ASSERT_TRUE(standard && levels);
    EXPECT_EQ(frame.GetToolBar(), standard);
    const CRect s = RectIn(*standard, frame), l = RectIn(*levels, frame);
    EXPECT_EQ(s.top, l.top);  // one row: both fit in 760 pixels
    EXPECT_LE(standard->CalcSize().cx, l.left);

    // An icon button shows its icon alone, with its text as the tooltip.
    auto* run = qobject_cast<QAbstractButton*>(vyn::ui::WidgetOf(standard->GetButton(ID_RUN)));
    ASSERT_NE(run, nullptr);
    EXPECT_FALSE(run->icon().isNull());
    EXPECT_TRUE(run->text().isEmpty());
    EXPECT_EQ(run->toolTip(), "Run once");

    frame.high = "高位";
    frame.low = "低位";
    frame.meterEnabled = false;
    frame.OnUpdateFrameUI();
    EXPECT_EQ(vyn::testkit::GetText(*levels, ID_LEVEL_HIGH), "高位");
    EXPECT_EQ(vyn::testkit::GetText(*levels, ID_LEVEL_LOW), "低位");
    EXPECT_FALSE(frame.meter.IsWindowEnabled());
    EXPECT_TRUE(levels->GetDlgItem(ID_LEVEL_HIGH)->IsWindowEnabled());  // a label without a command stays
    EXPECT_FALSE(standard->GetButton(ID_STOP)->IsWindowEnabled());      // nobody handles it
    EXPECT_EQ(static_cast<CButton*>(standard->GetButton(ID_RUN_REPEAT))->GetCheck(), BST_CHECKED);

    // A narrow frame puts the second bar on a row of its own.
    frame.MoveWindow(0, 0, 400, 240);
    EXPECT_EQ(RectIn(*levels, frame).top, s.top + CToolBar::kHeight);
}

TEST(CommandBars, AFloatingBarTakesItsOwnSizeAndDocksBack)
{
    BarsFrame frame;
    ASSERT_TRUE(frame.Build());
    CToolBar* levels = frame.FindToolBar(kLevelsBar);
    CRect docked;
    frame.meter.GetClientRect(&docked);
    EXPECT_EQ(docked.Size(), CSize(200, 24));

    levels->Float(CPoint(300, 300));
    EXPECT_TRUE(levels->IsFloating());
    CRect floating;
    frame.meter.GetClientRect(&floating);
    EXPECT_EQ(floating.Size(), CSize(400, 40));
    EXPECT_EQ(levels->GetFloatingRect().TopLeft(), CPoint(300, 300));
    EXPECT_EQ(levels->GetFloatingRect().Size(), levels->CalcSize());
    EXPECT_GE(levels->CalcSize().cy, 44);

    levels->Dock();
    EXPECT_FALSE(levels->IsFloating());
    EXPECT_EQ(levels->GetParent(), &frame);
    frame.meter.GetClientRect(&docked);
    EXPECT_EQ(docked.Size(), CSize(200, 24));
}

TEST(CommandBars, PopupsThatNeedADocumentShowOnlyWithOne)
{
    vyn::ui::MenuTemplate t;
    t.items = {{0, "&File", MF_POPUP, {{ID_FILE_NEW, "New"}}},
               {0, "&Capture", MF_POPUP, {{ID_RUN, "Run"}}},
               {0, "&Help", MF_POPUP, {{ID_FIND, "Find"}}}};
    vyn::ui::RegisterMenu(AfxGetInstanceHandle(), 0x6B00, t);
    CFrameWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, "frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 500, 300)));
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(0x6B00));
    ASSERT_TRUE(frame.SetMenu(&menu));
    frame.SetMenuNeedsDocument(1);
    auto* bar = vyn::ui::WidgetOf(&frame)->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->actions().at(0)->isVisible());
    EXPECT_FALSE(bar->actions().at(1)->isVisible());
    EXPECT_TRUE(bar->actions().at(2)->isVisible());

    class Doc : public CDocument {};
    class View : public CView {
    public:
        explicit View(CDocument& d) { d.AddView(this); }
    };
    Doc document;
    View view(document);
    ASSERT_TRUE(view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &frame, AFX_IDW_PANE_FIRST));
    frame.SetActiveView(&view);
    frame.OnUpdateFrameUI();
    EXPECT_TRUE(bar->actions().at(1)->isVisible());
    frame.SetActiveView(nullptr);
    frame.OnUpdateFrameUI();
    EXPECT_FALSE(bar->actions().at(1)->isVisible());
}

TEST(CommandBars, MenuCommandsMakeTheCategoriesOfTheCustomization)
{
    BarsFrame frame;
    ASSERT_TRUE(frame.Build());
    const std::vector<CommandCategory> categories = MenuCommandCategories(*frame.GetMenu(), "All");
    ASSERT_EQ(categories.size(), 3u);
    EXPECT_EQ(categories[0].name, "File");
    EXPECT_EQ(categories[0].commands, (std::vector<UINT>{ID_FILE_NEW, ID_FILE_OPEN}));  // no recent file
    EXPECT_EQ(categories[1].name, "采集");
    EXPECT_EQ(categories[1].commands, (std::vector<UINT>{ID_RUN, ID_STOP, ID_FILE_NEW}));
    EXPECT_EQ(categories[2].name, "All");  // each command once, by name
    EXPECT_EQ(categories[2].commands, (std::vector<UINT>{ID_FILE_NEW, ID_FILE_OPEN, ID_STOP, ID_RUN}));

    const std::pair<const char*, const char*> texts[] = {
        {"&New\tCtrl+N", "New"}, {"Save &As...", "Save As"}, {"启动(&R)(单次)\tF5", "启动(单次)"}};
    for (const auto& [text, name] : texts)
        EXPECT_EQ(vyn::ui::StripMenuText(text), name) << text;
}

// The commands page puts a menu command on a bar, named as in the menu, with its icon when it has
// one; the tool bars page hides bars and buttons, and its reset takes the user's buttons off.
TEST(CommandBars, TheCustomizeSheetAddsCommandsHidesBarsAndButtonsAndResets)
{
    BarsFrame frame;
    ASSERT_TRUE(frame.Build());
    CToolBar* standard = frame.FindToolBar(kStandardBar);
    CToolBar* levels = frame.FindToolBar(kLevelsBar);
    vyn::testkit::ModalDriver driver;
    driver.Then([&](CWnd& w) -> INT_PTR {
        using C = CCustomizeCommandsPage;
        EXPECT_EQ(ListTexts(w, C::IDC_CATEGORY_LIST), (std::vector<CString>{"File", "采集", "All Commands"}));
        Select(w, C::IDC_CATEGORY_LIST, 1);
        EXPECT_EQ(ListTexts(w, C::IDC_COMMAND_LIST), (std::vector<CString>{"运行", "Stop", "New"}));
        static_cast<CComboBox*>(vyn::testkit::FindControl(w, C::IDC_TARGET_BAR))->SetCurSel(1);
        Select(w, C::IDC_COMMAND_LIST, 0);
        vyn::testkit::Click(w, C::IDC_ADD_COMMAND);
        Select(w, C::IDC_COMMAND_LIST, 1);
        vyn::testkit::Click(w, C::IDC_ADD_COMMAND);
        vyn::testkit::Click(w, C::IDC_ADD_COMMAND);  // once on a bar is enough
        EXPECT_EQ(levels->GetAddedButtonIds(), (std::vector<UINT>{ID_RUN, ID_STOP}));
        auto* run = qobject_cast<QAbstractButton*>(vyn::ui::WidgetOf(levels->GetButton(ID_RUN)));
        EXPECT_TRUE(run && !run->icon().isNull());
        EXPECT_EQ(run ? run->toolTip() : QString(), "运行");
        EXPECT_EQ(levels->GetButtonText(ID_STOP), "Stop");  // no icon: the text shows
        // A command dragged from the list onto a bar lands there too, in the form the program named.
        SetCommandDragFormat("application/x-test-command");
        QMimeData data;
        data.setData("application/x-test-command", QByteArray::number(ID_FILE_NEW));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vyn::ui::WidgetOf(levels), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vyn::ui::WidgetOf(levels), &drop);
        EXPECT_EQ(levels->GetAddedButtonIds(), (std::vector<UINT>{ID_RUN, ID_STOP, ID_FILE_NEW}));

        using T = CCustomizeToolbarsPage;
        EXPECT_TRUE(dynamic_cast<CPropertySheet&>(w).SetActivePage(1));
        EXPECT_EQ(ListTexts(w, T::IDC_BAR_LIST), (std::vector<CString>{"Standard", "Levels"}));
        EXPECT_EQ(ListTexts(w, T::IDC_BUTTON_LIST).size(), standard->GetButtonIds().size());
        // The third button of the standard bar (Save) goes.
        Select(w, T::IDC_BUTTON_LIST, 2);
        CWnd& page = *vyn::testkit::FindControl(w, T::IDC_SHOW_BUTTON)->GetParent();
        EXPECT_EQ(page.IsDlgButtonChecked(T::IDC_SHOW_BUTTON), static_cast<UINT>(BST_CHECKED));
        vyn::testkit::Click(w, T::IDC_SHOW_BUTTON);
        EXPECT_FALSE(standard->IsButtonShown(ID_FILE_SAVE));
        // The second bar, with the buttons the user put on it, goes.
        Select(w, T::IDC_BAR_LIST, 1);
        EXPECT_EQ(ListTexts(w, T::IDC_BUTTON_LIST), (std::vector<CString>{"运行", "Stop", "New"}));
        vyn::testkit::Click(w, T::IDC_SHOW_BAR);
        EXPECT_FALSE(levels->GetStyle() & WS_VISIBLE);
        vyn::testkit::Click(w, T::IDC_RESET_BARS);
        EXPECT_TRUE(standard->IsButtonShown(ID_FILE_SAVE));
        EXPECT_TRUE(levels->GetStyle() & WS_VISIBLE);
        EXPECT_TRUE(levels->GetAddedButtonIds().empty());
        EXPECT_EQ(levels->GetButton(ID_RUN), nullptr);
        vyn::testkit::Click(w, T::IDC_SHOW_BAR);  // and the second bar goes again, for the caller to see

        using O = CCustomizeOptionsPage;
        frame.MenuUsage().SetRarelyUsed({ID_STOP});
        frame.MenuUsage().NoteUsed(ID_STOP);
        EXPECT_TRUE(dynamic_cast<CPropertySheet&>(w).SetActivePage(2));
        vyn::testkit::Click(w, O::IDC_ALWAYS_FULL_MENUS);
        EXPECT_TRUE(frame.MenuUsage().alwaysShowFullMenus);
        EXPECT_FALSE(vyn::testkit::FindControl(w, O::IDC_FULL_MENUS_AFTER_DELAY)->IsWindowEnabled());
        vyn::testkit::Click(w, O::IDC_RESET_USAGE);
        EXPECT_TRUE(frame.MenuUsage().Used().empty());
        EXPECT_FALSE(vyn::testkit::FindControl(w, IDCANCEL)->IsWindowVisible());  // changes are made at once
        vyn::testkit::Click(w, IDOK);
        return IDOK;
    });
    {
        CCustomizeSheet sheet(frame);
        EXPECT_EQ(sheet.DoModal(), IDOK);
    }
    EXPECT_FALSE(levels->GetStyle() & WS_VISIBLE);
    EXPECT_FALSE(vyn::ui::WidgetOf(levels)->acceptDrops());  // drops only while customising
    EXPECT_TRUE(driver.AllUsed());
    EXPECT_EQ(driver.Unexpected(), 0);
}

// A menu's items as "New|Open|-|Sub>(Print)".
std::string MenuText(const CMenu& menu)
{
    std::string text;
    for (const CMenu::Item& item : menu.Items()) {
        if (!text.empty()) text += "|";
        if (item.flags & MF_SEPARATOR)
            text += "-";
        else if (item.popup)
            text += std::string(item.text.GetString()) + ">(" + MenuText(*item.popup) + ")";
        else
            text += item.text.GetString();
    }
    return text;
}

TEST(CommandBars, ShortenedMenusLeaveOutRarelyUsedCommandsUntilUsed)
{
    constexpr UINT kPrint = 0xE107, kPreview = 0xE109, kExit = 0xE141;
    CMenu sub, menu;
    sub.CreatePopupMenu();
    sub.AppendMenu(MF_STRING, kPreview, "Preview");
    menu.CreatePopupMenu();
    for (const auto& [id, text] : std::vector<std::pair<UINT, const char*>>{
             {ID_FILE_NEW, "New"}, {0, ""}, {kPrint, "Print"}, {kPreview, "Preview"}, {0, ""}, {kExit, "Exit"}})
        menu.AppendMenu(id ? MF_STRING : MF_SEPARATOR, id, text);
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&sub), "Sub");
    struct Case {
        std::vector<UINT> rarelyUsed, used;
        const char* shown;  // nullptr: the menu loses nothing
    };
    const Case cases[] = {
        {{}, {}, nullptr},
        {{kPrint, kPreview}, {}, "New|-|Exit"},  // separators close up, the emptied sub-menu goes
        {{kPrint, kPreview}, {kPrint}, "New|-|Print|-|Exit"},
        {{kPrint, kPreview}, {kPreview}, "New|-|Preview|-|Exit|Sub>(Preview)"},
        {{ID_FILE_NEW, kExit}, {}, "Print|Preview|-|Sub>(Preview)"},  // no separator leads
    };
    for (const Case& c : cases) {
        CMenuUsage usage;
        usage.SetRarelyUsed(c.rarelyUsed);
        for (UINT id : c.used)
            usage.NoteUsed(id);
        const std::unique_ptr<CMenu> shortened = usage.Shorten(menu);
        if (!c.shown) {
            EXPECT_EQ(shortened, nullptr) << MenuText(*shortened);
            continue;
        }
        ASSERT_NE(shortened, nullptr);
        EXPECT_EQ(MenuText(*shortened), c.shown);
    }
    CMenuUsage usage;
    usage.NoteUsed(kPrint);  // not a rarely used command: nothing to remember
    EXPECT_TRUE(usage.Used().empty());
}

// The commands of a menu of the bar as it shows them; 0 for the expand entry.
std::vector<UINT> ShownCommands(QMenu* menu)
{
    std::vector<UINT> ids;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) ids.push_back(action->data().isValid() ? action->data().toUInt() : 0);
    return ids;
}

// A menu of the bar opens shortened; its expand entry, clicked, shows it whole (the pointer passing
// over it changes nothing), and a rarely used command chosen there shows from then on. Full menus
// always, or after a moment: never by growing the open menu, but the next time it opens.
TEST(CommandBars, MenusOfTheBarOpenShortenedAndExpand)
{
    BarsFrame frame;
    ASSERT_TRUE(frame.Build());
    frame.MenuUsage().SetRarelyUsed({ID_RUN, ID_FILE_OPEN});
    frame.MenuUsage().showFullMenusAfterDelay = FALSE;
    auto* bar = vyn::ui::WidgetOf(&frame)->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QMenu* run = bar->actions().at(1)->menu();
    const char* pictures = std::getenv("VYN_PICTURE_DIR");  // where to see the menu, shortened and whole
    run->popup(QPoint(10, 10));
    EXPECT_EQ(ShownCommands(run), (std::vector<UINT>{ID_STOP, ID_FILE_NEW, 0}));
    EXPECT_EQ(run->actions().back()->text().toStdString(), "Show all commands");  // not an arrow alone
    if (pictures) run->grab().save(QString::fromUtf8(pictures) + "/menu-shortened.png");
    run->actions().back()->hover();
    vyn::ui::ProcessPendingEvents();
    EXPECT_EQ(ShownCommands(run), (std::vector<UINT>{ID_STOP, ID_FILE_NEW, 0}));  // hovered: nothing moves
    run->actions().back()->trigger();
    run->hide();
    vyn::ui::ProcessPendingEvents();
    EXPECT_TRUE(run->isVisible());
    EXPECT_EQ(ShownCommands(run), (std::vector<UINT>{ID_RUN, ID_STOP, ID_FILE_NEW}));
    if (pictures) run->grab().save(QString::fromUtf8(pictures) + "/menu-expanded.png");
    run->actions().at(0)->trigger();  // Run, chosen
    run->hide();
    EXPECT_EQ(frame.MenuUsage().Used(), std::vector<UINT>{ID_RUN});
    run->popup(QPoint(10, 10));
    EXPECT_EQ(ShownCommands(run), (std::vector<UINT>{ID_RUN, ID_STOP, ID_FILE_NEW}));  // nothing left out
    run->hide();

    QMenu* file = bar->actions().at(0)->menu();
    file->popup(QPoint(10, 10));
    EXPECT_EQ(ShownCommands(file), (std::vector<UINT>{ID_FILE_NEW, ID_FILE_MRU_FILE1, 0}));
    file->actions().back()->trigger();  // clicked, the menu closes and opens again in full
    file->hide();
    vyn::ui::ProcessPendingEvents();
    EXPECT_TRUE(file->isVisible());
    EXPECT_EQ(ShownCommands(file), (std::vector<UINT>{ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_MRU_FILE1}));
    file->hide();
    file->popup(QPoint(10, 10));  // the next time shortened again
    EXPECT_EQ(ShownCommands(file), (std::vector<UINT>{ID_FILE_NEW, ID_FILE_MRU_FILE1, 0}));
    file->hide();
    frame.MenuUsage().showFullMenusAfterDelay = TRUE;
    const std::vector<UINT> shortened = {ID_FILE_NEW, ID_FILE_MRU_FILE1, 0};
    const std::vector<UINT> whole = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_MRU_FILE1};
    file->popup(QPoint(10, 10));
    file->hide();  // closed before the moment: shortened again
    file->popup(QPoint(10, 10));
    EXPECT_EQ(ShownCommands(file), shortened);
    vyn::ui::ProcessEventsFor(3 * CMenuUsage::kFullMenuDelayMs, [&] { return ShownCommands(file) != shortened; });
    EXPECT_EQ(ShownCommands(file), shortened);  // left open past the moment, it does not grow
    file->hide();
    file->popup(QPoint(10, 10));
    EXPECT_EQ(ShownCommands(file), whole);  // but opens whole the next time
    file->hide();
    frame.MenuUsage().alwaysShowFullMenus = TRUE;
    file->popup(QPoint(10, 10));
    EXPECT_EQ(ShownCommands(file), (std::vector<UINT>{ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_MRU_FILE1}));
    file->hide();
}

// An application that notes the files it is asked to open.
class RecentFilesApp : public CWinApp {
public:
    RecentFilesApp() : CWinApp("CommandBarsTest") {}
    CDocument* OpenDocumentFile(LPCTSTR path) override
    {
        opened.push_back(path);
        return nullptr;
    }
    std::vector<CString> opened;
};

// The middle of a menu's entry, or of a title of the bar, on the screen.
CPoint ScreenMiddle(QWidget* menu, const QRect& entry)
{
    const QPoint at = menu->mapToGlobal(entry.center());
    return CPoint(at.x(), at.y());
}

QAction* ActionOf(QMenu* menu, UINT id)
{
    for (QAction* action : menu->actions())
        if (action->data().isValid() && action->data().toUInt() == id) return action;
    return nullptr;
}

// With real pointer input, in the order a person goes: File opened with a click, the pointer moved
// to the file saved since the menu was made, a rest while the names are read (longer than the
// moment after which a shortened menu expands), a click. The file opens: the print commands the
// shortened menu leaves out do not come back under the pointer. Resting on the bar's title instead
// leaves the open menu as it is too (the pointer may be on its way into it); it opens whole the
// next time.
TEST(CommandBars, OnScreenARecentFileClickedAfterARestOpens)
{
    if (const std::string why = vyn::testkit::WhyNoWindowManager(); !why.empty()) GTEST_SKIP() << why;
    constexpr int kWaitMs = 10000;
    constexpr int kRestMs = 3 * CMenuUsage::kFullMenuDelayMs / 2;
    const std::string profile = testing::TempDir() + "/on-screen-recent-profile.ini";
    std::remove(profile.c_str());
    vyn::AppProfile().SetFilePath(profile.c_str());
    {
        RecentFilesApp app;
        app.LoadStdProfileSettings(4);
        app.AddToRecentFileList("/work/older.wvx");
        CFrameWnd frame;
        ASSERT_TRUE(frame.Create(nullptr, "recent", WS_OVERLAPPEDWINDOW, CRect(100, 100, 700, 500)));
        CMenu menu, file;
        menu.CreateMenu();
        file.CreatePopupMenu();
        for (const auto& [id, text] :
             std::vector<std::pair<UINT, const char*>>{{ID_FILE_NEW, "新建(&N)"},
                                                       {ID_FILE_OPEN, "打开(&O)..."},
                                                       {0, ""},
                                                       {ID_FILE_PRINT, "打印(&P)..."},
                                                       {ID_FILE_PRINT_PREVIEW, "打印预览(&V)"},
                                                       {ID_FILE_PRINT_SETUP, "打印设置(&R)..."},
                                                       {0, ""},
                                                       {ID_FILE_MRU_FILE1, "最近的文件"},
                                                       {0, ""},
                                                       {ID_APP_EXIT, "退出(&X)"}})
            file.AppendMenu(id ? MF_STRING : MF_SEPARATOR, id, text);
        menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&file), "文件(&F)");
        ASSERT_TRUE(frame.SetMenu(&menu));
        frame.MenuUsage().SetRarelyUsed({ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW});
        std::vector<UINT> commands;
        for (UINT id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP})
            frame.MapCommand(id, [&commands, id] { commands.push_back(id); });
        frame.ShowWindow(SW_SHOW);
        ASSERT_TRUE(vyn::testkit::WaitUntilOnScreen(frame));
        app.AddToRecentFileList("/work/saved.wvx");

        auto* bar = vyn::ui::WidgetOf(&frame)->findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        QAction* title = bar->actions().at(0);
        QMenu* popup = title->menu();
        const CPoint onTitle = ScreenMiddle(bar, bar->actionGeometry(title));
        ASSERT_TRUE(vyn::testkit::ScreenClick(onTitle, false));
        ASSERT_TRUE(vyn::testkit::ProcessEventsUntil([&] { return popup->isVisible(); }, kWaitMs));
        ASSERT_EQ(ActionOf(popup, ID_FILE_PRINT_PREVIEW), nullptr) << "the menu opens shortened";
        QAction* saved = ActionOf(popup, ID_FILE_MRU_FILE1);
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->text().toStdString(), "&1 saved.wvx");
        const CPoint onSaved = ScreenMiddle(popup, popup->actionGeometry(saved));
        ASSERT_TRUE(vyn::testkit::ScreenMove(onSaved));
        QElapsedTimer rest;
        rest.start();
        vyn::testkit::ProcessEventsUntil([&] { return rest.elapsed() >= kRestMs; }, 2 * kRestMs);
        ASSERT_TRUE(vyn::testkit::ScreenClick(onSaved, false));
        vyn::testkit::ProcessEventsUntil([&] { return !app.opened.empty() || !commands.empty(); }, kWaitMs);
        EXPECT_EQ(app.opened, std::vector<CString>{"/work/saved.wvx"});
        EXPECT_EQ(commands, std::vector<UINT>{});

        ASSERT_TRUE(vyn::testkit::ScreenClick(onTitle, false));
        ASSERT_TRUE(vyn::testkit::ProcessEventsUntil([&] { return popup->isVisible(); }, kWaitMs));
        ASSERT_EQ(ActionOf(popup, ID_FILE_PRINT_PREVIEW), nullptr) << "shortened again";
        EXPECT_FALSE(vyn::testkit::ProcessEventsUntil([&] { return ActionOf(popup, ID_FILE_PRINT_PREVIEW) != nullptr; },
                                                      2 * kRestMs))
            << "resting on the title, the open menu grew";
        ASSERT_TRUE(vyn::testkit::ScreenClick(onTitle, false));  // closes it
        ASSERT_TRUE(vyn::testkit::ProcessEventsUntil([&] { return !popup->isVisible(); }, kWaitMs));
        ASSERT_TRUE(vyn::testkit::ScreenClick(onTitle, false));
        ASSERT_TRUE(vyn::testkit::ProcessEventsUntil([&] { return popup->isVisible(); }, kWaitMs));
        EXPECT_NE(ActionOf(popup, ID_FILE_PRINT_PREVIEW), nullptr) << "opened again, the menu shows whole";
        popup->hide();
        frame.DestroyWindow();
        app.ExitInstance();
    }
    std::remove(profile.c_str());
    vyn::AppProfile().SetFilePath((testing::TempDir() + "/unused-profile.ini").c_str());
}

TEST(CommandBars, TheWholeLayoutComesBackFromTheProfile)
{
    const std::string profile = testing::TempDir() + "/bars-profile.ini";
    std::remove(profile.c_str());
    vyn::AppProfile().SetFilePath(profile.c_str());
    {
        BarsFrame frame;
        ASSERT_TRUE(frame.Build());
        frame.GetToolBar()->ShowButton(ID_ZOOM_FIT, FALSE);
        frame.GetToolBar()->ShowButton(ID_FILE_SAVE, FALSE);
        frame.FindToolBar(kLevelsBar)->Float(CPoint(420, 260));
        frame.ShowControlBar(frame.GetStatusBar(), FALSE);
        frame.AddCommandButton(*frame.FindToolBar(kLevelsBar), ID_STOP);
        frame.MenuUsage().SetRarelyUsed({ID_STOP, ID_FILE_OPEN});
        frame.MenuUsage().NoteUsed(ID_STOP);
        frame.MenuUsage().alwaysShowFullMenus = TRUE;
        frame.SaveBarState("CommandBars");
    }
    BarsFrame frame;
    ASSERT_TRUE(frame.Build());
    frame.LoadBarState("CommandBars");
    CToolBar* standard = frame.GetToolBar();
    EXPECT_FALSE(standard->IsButtonShown(ID_ZOOM_FIT));
    EXPECT_FALSE(standard->IsButtonShown(ID_FILE_SAVE));
    EXPECT_TRUE(standard->IsButtonShown(ID_FILE_OPEN));
    CToolBar* levels = frame.FindToolBar(kLevelsBar);
    EXPECT_TRUE(levels->IsFloating());
    EXPECT_EQ(levels->GetFloatingRect().TopLeft(), CPoint(420, 260));
    EXPECT_EQ(levels->GetAddedButtonIds(), std::vector<UINT>{ID_STOP});
    EXPECT_EQ(levels->GetButtonText(ID_STOP), "Stop");
    EXPECT_TRUE(frame.MenuUsage().alwaysShowFullMenus);
    EXPECT_TRUE(frame.MenuUsage().showFullMenusAfterDelay);
    EXPECT_EQ(frame.MenuUsage().Used(), std::vector<UINT>{ID_STOP});
    EXPECT_FALSE(frame.GetStatusBar()->GetStyle() & WS_VISIBLE);
    std::remove(profile.c_str());
    vyn::AppProfile().SetFilePath((testing::TempDir() + "/unused-profile.ini").c_str());
}

// Each theme paints the bars in its own palette. With VYN_PICTURE_DIR set, the frame is also saved
// there as a picture per theme (run under a real X server to see the desktop's fonts).
TEST(CommandBars, EachThemePaintsTheBarsInItsPalette)
{
    BarsFrame frame;
    ASSERT_TRUE(frame.Build());
    frame.high = "High";
    frame.low = "Low";
    frame.meter.text = "12.500 MHz";
    frame.OnUpdateFrameUI();
    const char* pictures = std::getenv("VYN_PICTURE_DIR");
    const char* names[] = {"classic", "flat", "gradient", "native"};
    for (int theme = 0; theme < kCommandBarThemeCount; ++theme) {
        SetCommandBarTheme(static_cast<CommandBarTheme>(theme));
        const CommandBarPalette& palette = PaletteOf(static_cast<CommandBarTheme>(theme));
        const vyn::testkit::Image image = vyn::testkit::Render(frame);
        const CRect bar = RectIn(*frame.GetToolBar(), frame);
        const CRect status = RectIn(*frame.GetStatusBar(), frame);
        // The bar's first line, right of the gripper, is the top of its gradient; the status bar
        // below its edge line is the palette's bottom colour.
        EXPECT_EQ(image.At(bar.left + 1, bar.top), palette.barTop) << names[theme];
        EXPECT_EQ(image.At(bar.left + 1, bar.bottom - 1), palette.barEdge) << names[theme];
        EXPECT_EQ(image.At(status.right - 2, status.top + 3), palette.barBottom) << names[theme];
        if (pictures) {
            const std::string path = std::string(pictures) + "/command-bars-" + names[theme] + ".png";
            EXPECT_TRUE(vyn::testkit::RenderToPng(frame, path.c_str()));
        }
    }
    SetCommandBarTheme(CommandBarTheme::Native);
}

}  // namespace

// The menu bar's overflow arrows, read without the image plug-ins, are the toolkit style's own at
// every size and in both directions; other icons come from the toolkit style unchanged.
TEST(CommandBars, TheOverflowArrowsAreTheToolkitStylesOwn)
{
    EnsureApplication();
    QStyle* ours = QApplication::style();
    const auto* proxy = qobject_cast<QProxyStyle*>(ours);
    ASSERT_TRUE(proxy);
    const std::unique_ptr<QStyle> toolkit(QStyleFactory::create(proxy->baseStyle()->name()));
    ASSERT_TRUE(toolkit);
    QStyleOption leftToRight, rightToLeft;
    leftToRight.direction = Qt::LeftToRight;
    rightToLeft.direction = Qt::RightToLeft;
    const struct {
        QStyle::StandardPixmap icon;
        const QStyleOption* option;
    } cases[] = {
        {QStyle::SP_ToolBarHorizontalExtensionButton, &leftToRight},
        {QStyle::SP_ToolBarHorizontalExtensionButton, &rightToLeft},
        {QStyle::SP_ToolBarVerticalExtensionButton, &leftToRight},
        {QStyle::SP_ArrowDown, &leftToRight},
    };
    for (const auto& c : cases) {
        const QIcon mine = ours->standardIcon(c.icon, c.option);
        const QIcon theirs = toolkit->standardIcon(c.icon, c.option);
        ASSERT_FALSE(theirs.availableSizes().isEmpty()) << c.icon;
        EXPECT_EQ(mine.availableSizes(), theirs.availableSizes()) << c.icon;
        for (const QSize size : theirs.availableSizes())
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
                EXPECT_EQ(mine.pixmap(size, mode).toImage(), theirs.pixmap(size, mode).toImage())
                    << c.icon << " " << size.width() << " " << mode;
    }
}

namespace {

// The arrows drawn in a process that has read no picture yet: 0, or 1 with the image plug-in the
// process mapped (or the failure) on stderr.
int DrawArrowsAndFindImagePlugins()
{
    EnsureApplication();
    QStyleOption option;
    option.direction = Qt::LeftToRight;
    const QIcon arrow = QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &option);
    if (arrow.pixmap(16).isNull()) return std::fprintf(stderr, "no arrow drawn\n"), 1;
    std::ifstream maps("/proc/self/maps");
    const std::string mapped{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
    if (mapped.empty()) return std::fprintf(stderr, "/proc/self/maps not read\n"), 1;
    const size_t plugin = mapped.find("/imageformats/");
    if (plugin == std::string::npos) return 0;
    std::fprintf(stderr, "mapped: %s\n", mapped.substr(plugin, mapped.find('\n', plugin) - plugin).c_str());
    return 1;
}

}  // namespace

// The arrows are our own reading of the PNG pictures: falling back to the toolkit's reading draws
// the same arrows but maps every image plug-in into the program on the way. A library once mapped
// stays (the toolkit never unloads its plug-ins), and other tests of this program read pictures
// through the toolkit on purpose: the arrows are drawn in a process of their own.
TEST(CommandBars, TheOverflowArrowsMapNoImagePlugins)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process, not a copy of this one
    EXPECT_EXIT(_exit(DrawArrowsAndFindImagePlugins()), testing::ExitedWithCode(0), "");  // _exit: no leak check
}
