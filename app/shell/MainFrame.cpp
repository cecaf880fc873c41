#include "shell/MainFrame.h"

#include <algorithm>

#include "acquisition/AcquisitionThread.h"
#include "acquisition/WindowAcquisitionHost.h"
#include "commands/StatusTexts.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"
#include "platform/core/Trace.h"
#include "platform/ui/CommandBarTheme.h"
#include "platform/ui/CustomizeBars.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Help.h"
#include "platform/ui/Printing.h"
#include "platform/ui/StatusNotice.h"
#include "settings/AppCommands.h"
#include "settings/LanguageCommands.h"
#include "settings/SettingFile.h"
#include "shell/CaptureDocument.h"
#include "shell/CaptureView.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrameBars.h"
#include "shell/ShellIds.h"
#include "shell/ShellResources.h"

namespace {
constexpr int kLanguageMenuPosition = 7;
constexpr int kDocumentMenuPositions[] = {1, 2, 3, 5};
constexpr int kProgressPaneWidth = 150;
constexpr int kRatePaneWidth = 180;
constexpr int kPanePadding = 12;
constexpr int kMeterLabelWidth = 40;
constexpr int kTimerAttempts = 10;
constexpr UINT ID_WINDOW_CASCADE = 57650;
// Shortened menus leave these out until the user expands the menu or has used them.
constexpr UINT kRarelyUsedCommands[] = {ID_WINDOW_CASCADE, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW};

struct ThemeCommand {
    UINT command;
    vyn::ui::CommandBarTheme theme;
};
constexpr ThemeCommand kThemes[] = {
    {ID_THEME_2000, vyn::ui::CommandBarTheme::Classic},
    {ID_THEME_XP, vyn::ui::CommandBarTheme::Flat},
    {ID_THEME_2003, vyn::ui::CommandBarTheme::Gradient},
    {ID_THEME_WINXP, vyn::ui::CommandBarTheme::Native},
};

// What a pane needs to show `text` whole, its border and margins included.
int PaneTextWidth(const CString& text)
{
    // A memory DC measures in the bar's font too, without painting the bar first as its own DC would.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    return dc.GetTextExtent(text).cx + kPanePadding;
}
}  // namespace

CMainFrame::CMainFrame()
{
    RegisterShellResources();
    MapFrameCommands();
    MapThreadMessages();
}

CMainFrame::~CMainFrame()
{
    vyn::ui::SetStatusNoticeReceiver({});
    if (m_theme) vyn::WriteProfileInt(kSettingsSection, kThemeEntry, static_cast<int>(m_theme));
    m_closingSave.reset();
    if (m_hWnd) DestroyWindow();
}

BOOL CMainFrame::Create(LPCTSTR className, LPCTSTR title, DWORD style, const RECT& rect, CWnd* parent, UINT menuId)
{
    if (!CMDIFrameWnd::Create(className, title, style, rect, parent, menuId)) return FALSE;
    if (!CreateBars()) {
        VYN_TRACE("shell", "the main frame cannot make its command bars");
        return FALSE;
    }
    const UINT theme = vyn::GetProfileInt(kSettingsSection, kThemeEntry, ID_THEME_WINXP);
    SetTheme(std::any_of(std::begin(kThemes), std::end(kThemes), [&](const auto& t) { return t.command == theme; })
                 ? theme
                 : ID_THEME_WINXP);
    MenuUsage().SetRarelyUsed({std::begin(kRarelyUsedCommands), std::end(kRarelyUsedCommands)});
    LoadBarState(kBarStateSection);
    ::DragAcceptFiles(this, TRUE);
    // A left click on another tab is refused while the served document runs a capture.
    m_canSwitchChildren = [this] {
        const CVynTraceDoc* doc = ServedDocument();
        return !doc || const_cast<CVynTraceDoc*>(doc)->RunState().runRequest.load() == kRunNone;
    };
    StartAcquisition();
    for (int attempt = 0; attempt < kTimerAttempts && !m_statusTimer; ++attempt)
        m_statusTimer = SetTimer(kStatusTimer, kStatusTimerMs);
    SetTimer(kUpdateCheckTimer, kUpdateCheckDelayMs);
    return TRUE;
}

// The menu, the bars' texts and the panes' widths come last, from RebuildCommandBars, as they do
// when the language changes.
bool CMainFrame::CreateBars()
{
    CreateStatusPanes();
    std::vector<UINT> ids;
    for (const ToolButton& button : StandardToolButtons())
        ids.push_back(button.id);
    CToolBar* bar = CreateToolBar(ids.data(), static_cast<int>(ids.size()));
    if (!bar) return false;
    for (const ToolButton& button : StandardToolButtons())
        if (button.id) bar->SetButtonIcon(button.id, button.icon);
    CreateCymometerBar();
    std::vector<std::pair<UINT, vyn::ui::ToolIcon>> icons;
    for (const ToolButton& button : StandardToolButtons())
        if (button.id) icons.emplace_back(button.id, button.icon);
    SetCommandIcons(std::move(icons));  // for the buttons the user puts on a bar
    SetAccelerators(MainAccelerators().data(), static_cast<int>(MainAccelerators().size()));
    for (int position : kDocumentMenuPositions)
        SetMenuNeedsDocument(position);
    RebuildCommandBars();
    return GetMenu() != nullptr;
}

void CMainFrame::CreateStatusPanes()
{
    const UINT panes[] = {ID_SEPARATOR, ID_INDICATOR_RATE, ID_INDICATOR_TRIGGER, ID_INDICATOR_ONLINE};
    CStatusBar* status = CreateStatusBar(panes, static_cast<int>(std::size(panes)));
    if (!status) return;
    status->SetDlgCtrlID(static_cast<int>(ID_MAIN_STATUS_BAR));
    status->SetPaneInfo(0, ID_SEPARATOR, CStatusBar::SBPS_STRETCH, 100);
    status->SetPaneInfo(1, ID_INDICATOR_RATE, CStatusBar::SBPS_NORMAL, kRatePaneWidth);
    // Lines from code without a window of its own (a plug-in's export that waits for the user)
    // show in the first pane.
    const HWND frame = m_hWnd;
    vyn::ui::SetStatusNoticeReceiver([frame](const CString& text) {
        auto* self = dynamic_cast<CMainFrame*>(CWnd::FromHandle(frame));
        if (CStatusBar* bar = self ? self->GetStatusBar() : nullptr) {
            bar->SetPaneText(0, text);
            self->m_notice = text;
            self->m_noticeDocument.reset();
        }
    });
}

// The trigger and online panes are as wide as their texts in the language in force.
void CMainFrame::SizeStatusPanes()
{
    CStatusBar* status = GetStatusBar();
    if (!status) return;
    auto widthOf = [](UINT id) { return PaneTextWidth(ShellString(id)); };
    const std::pair<UINT, int> panes[] = {
        {ID_INDICATOR_TRIGGER, std::max(widthOf(IDS_NOT_TRIGGERED), widthOf(IDS_TRIGGERED_COUNT))},
        {ID_INDICATOR_ONLINE, std::max(widthOf(IDS_OFFLINE), widthOf(IDS_ONLINE))},
    };
    for (const auto& [id, width] : panes)
        if (const int index = status->CommandToIndex(id); index >= 0)
            status->SetPaneInfo(index, id, CStatusBar::SBPS_NORMAL, width);
}

void CMainFrame::CreateCymometerBar()
{
    CToolBar* bar = AddToolBar(IDR_CYMOMETER_BAR, ShellString(IDS_CYMOMETER_BAR), nullptr, 0);
    if (!bar) return;
    bar->AddLabel(ID_CYMOMETER_HIGH, "", kMeterLabelWidth);
    m_cymometer.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE,
                       CRect(0, 0, CCymometerControl::kDockedWidth, CCymometerControl::kDockedHeight), bar,
                       ID_CYMOMETER);
    m_cymometer.SetTip(ShellString(IDS_CYMOMETER_TIP));
    bar->AddControl(m_cymometer, CCymometerControl::kDockedWidth,
                    CSize(CCymometerControl::kFloatingWidth, CCymometerControl::kFloatingHeight));
    bar->AddLabel(ID_CYMOMETER_LOW, "", kMeterLabelWidth);
}

void CMainFrame::LoadMainMenu()
{
    auto menu = std::make_unique<CMenu>();
    if (!menu->LoadMenu(IDR_MAINFRAME, AfxGetInstanceHandle())) {
        VYN_TRACE("shell", "menu %u is missing", IDR_MAINFRAME);
        return;
    }
    if (CMenu* languages = menu->GetSubMenu(kLanguageMenuPosition)) FillLanguageMenu(*languages);
    if (auto* recent = AfxGetApp() ? AfxGetApp()->GetRecentFileList() : nullptr) recent->UpdateMenu(*menu);
    SetMenu(menu.get());  // the frame keeps a copy
}

void CMainFrame::SetAppCommands(std::unique_ptr<CCmdTarget> commands)
{
    m_appCommands = std::move(commands);
    if (m_hWnd) LoadMainMenu();
}

// After the built-in language, the entries of the language list in their order.
void CMainFrame::FillLanguageMenu(CMenu& menu) const
{
    if (auto* commands = dynamic_cast<CAppCommands*>(m_appCommands.get())) commands->FillLanguageMenu(&menu);
}

void CMainFrame::RebuildCommandBars()
{
    LoadMainMenu();
    CMenu* menu = GetMenu();
    if (CToolBar* bar = GetToolBar(); bar && menu) {
        for (const ToolButton& button : StandardToolButtons())
            if (button.id) bar->SetButtonText(button.id, CommandCaption(*menu, button.id));
        bar->SetTitle(ShellString(IDS_STANDARD_BAR));
    }
    if (CToolBar* meter = FindToolBar(IDR_CYMOMETER_BAR)) meter->SetTitle(ShellString(IDS_CYMOMETER_BAR));
    m_cymometer.SetTip(ShellString(IDS_CYMOMETER_TIP));
    SizeStatusPanes();
    UpdateDocumentMenus();
    RecalcLayout();
    Invalidate();
}

void CMainFrame::MapFrameCommands()
{
    for (const ThemeCommand& t : kThemes) {
        MapCommand(t.command, [this, id = t.command] { SetTheme(id); });
        MapUpdateCommandUI(t.command, [this, id = t.command](CCmdUI* ui) { ui->SetRadio(m_theme == id); });
    }
    MapCommand(ID_FILE_SAVE_ALL, [this] { SaveAll(); });
    MapCommand(ID_VIEW_CUSTOMIZE, [this] {
        CCustomizeSheet sheet(*this, CustomizeSheetTexts());
        sheet.DoModal();
    });
    // The run commands are the document's: without one nothing handles them, so they are disabled.
    MapUpdateCommandUI(ID_CYMOMETER_HIGH, [](CCmdUI* ui) { ui->SetText(ShellString(IDS_HIGH_LABEL)); });
    MapUpdateCommandUI(ID_CYMOMETER_LOW, [](CCmdUI* ui) { ui->SetText(ShellString(IDS_LOW_LABEL)); });
    MapCommandRange(kLanguageCommandFirst, kLanguageCommandLast, [this](UINT id) { ChangeLanguage(id); });
    MapCommand(ID_FILE_PRINT_SETUP, [this] { vyn::ui::HandleDefaultPrintSetup(m_hWnd, ID_FILE_PRINT_SETUP); });
}

void CMainFrame::MapThreadMessages()
{
    MapMessage(WM_UPDATE_STATUS, [this](WPARAM, LPARAM) -> LRESULT {
        UpdateStatus();
        return 0;
    });
    MapMessage(WM_UPDATE_CYMOMETER, [this](WPARAM countA, LPARAM countB) -> LRESULT {
        m_cymometer.SetTexts(FormatFrequencyCount(static_cast<DWORD>(countA)),
                             FormatFrequencyCount(static_cast<DWORD>(countB)));
        return 0;
    });
    // The thread waits while the UI thread reads the capture out of the named document's device.
    MapMessage(WM_READ_DATA, [](WPARAM document, LPARAM) -> LRESULT {
        if (auto* doc = reinterpret_cast<CVynTraceDoc*>(document); doc && doc->Device()) doc->Device()->VLI_ReadData();
        return 1;
    });
    MapMessage(WM_ACQ_POD_MASK_CHANGED, [](WPARAM document, LPARAM) -> LRESULT {
        if (auto* doc = reinterpret_cast<CVynTraceDoc*>(document); doc && doc->SetupSheet()) doc->RefreshSetupSheet(1);
        return 0;
    });
    // An open setup sheet rebuilds its trigger types from the analyzer's new capabilities.
    MapMessage(WM_ACQ_TRIGGER_CAPS_CHANGED, [](WPARAM document, LPARAM) -> LRESULT {
        if (auto* doc = reinterpret_cast<CVynTraceDoc*>(document)) doc->RefreshTriggerCaps();
        return 0;
    });
    MapMessage(WM_DROPFILES, [this](WPARAM drop, LPARAM) -> LRESULT {
        OpenDroppedFiles(drop);
        return 0;
    });
}

void CMainFrame::SetTheme(UINT command)
{
    for (const ThemeCommand& t : kThemes) {
        if (t.command != command) continue;
        m_theme = command;
        vyn::ui::SetCommandBarTheme(t.theme);
    }
}

void CMainFrame::StartAcquisition()
{
    if (m_thread) return;
    m_host = std::make_unique<CWindowAcquisitionHost>(*this, [](CVynTraceDoc* doc) -> CWnd* {
        return doc && !doc->GetViews().empty() ? doc->GetViews().front() : nullptr;
    });
    m_thread = std::make_unique<CAcquisitionThread>(*m_host, &m_exporter);
    if (!m_thread->Start()) VYN_TRACE("shell", "the acquisition thread did not start");
}

void CMainFrame::ServeDocument(CCaptureDocument* document)
{
    if (m_thread) m_thread->SetCurrentDocument(document);
}

void CMainFrame::LinkToAcquisition(CVynTraceDoc& document)
{
    if (m_thread) m_thread->Link(document);
}

CVynTraceDoc* CMainFrame::ServedDocument() const { return m_thread ? m_thread->CurrentDocument() : nullptr; }

// The thread lets go of every document before the windows go: it ends its pass (serving its
// sends meanwhile) and is joined, however long the pass takes.
BOOL CMainFrame::DestroyWindow()
{
    if (m_thread) m_thread->Stop();
    m_thread.reset();
    m_host.reset();
    if (m_statusTimer) KillTimer(m_statusTimer);
    m_statusTimer = 0;
    return CMDIFrameWnd::DestroyWindow();
}

void CMainFrame::OnClose()
{
    m_closingSave = std::make_unique<CProfile::CSaveHold>(vyn::AppProfile());
    SaveBarState(kBarStateSection);
    CMDIFrameWnd::OnClose();
    if (m_hWnd) m_closingSave.reset();  // the close was refused: its bars' state is written now
}

void CMainFrame::OnTimer(UINT_PTR id)
{
    if (id == kStatusTimer) {
        SendMessage(WM_UPDATE_STATUS);
    } else if (id == kUpdateCheckTimer) {
        KillTimer(kUpdateCheckTimer);
        RunUpdateCheck();
    }
}

void CMainFrame::SetPane(UINT id, const CString& text)
{
    CStatusBar* status = GetStatusBar();
    const int index = status ? status->CommandToIndex(id) : -1;
    if (index >= 0 && status->GetPaneText(index) != text) status->SetPaneText(index, text);
}

// The rate pane's text varies with the analyzer's name, the rate and the language: the pane takes
// the width of the text it shows, never less than its first width, so none of it is cut.
void CMainFrame::SetRatePane(const CString& text)
{
    CStatusBar* status = GetStatusBar();
    const int index = status ? status->CommandToIndex(ID_INDICATOR_RATE) : -1;
    if (index < 0 || status->GetPaneText(index) == text) return;
    status->SetPaneInfo(index, ID_INDICATOR_RATE, CStatusBar::SBPS_NORMAL,
                        std::max(kRatePaneWidth, PaneTextWidth(text)));
    status->SetPaneText(index, text);
}

// A notice speaks of one document: it does not stay for the next. A line shown since then is left alone.
void CMainFrame::ClearNotice()
{
    if (!m_notice.IsEmpty() && GetStatusBar()->GetPaneText(0) == m_notice) GetStatusBar()->SetPaneText(0, "");
    m_notice.Empty();
    m_noticeDocument.reset();
}

void CMainFrame::UpdateStatus()
{
    CVynTraceDoc* doc = ServedDocument();
    if (!GetStatusBar()) return;
    if (!doc) {
        // Without a document the panes say nothing of the one that closed.
        for (UINT id : {ID_INDICATOR_RATE, ID_INDICATOR_TRIGGER, ID_INDICATOR_ONLINE})
            SetPane(id, "");
        ClearNotice();
        if (m_progress.IsShown()) m_progress.Hide();
        return;
    }
    if (!m_notice.IsEmpty()) {
        if (!m_noticeDocument)
            m_noticeDocument = doc;
        else if (*m_noticeDocument != doc)
            ClearNotice();
    }
    ShowRunProgress(*doc);
    CDocumentRunState& run = doc->RunState();
    const CString device = doc->DeviceHolder() ? doc->DeviceHolder()->Name() : doc->GetTitle();
    SetRatePane(
        FormatRatePane(device, run.sampleRate.load(), ShellString(IDS_RATE_LABEL), ShellString(IDS_EXTERNAL_CLOCK)));
    SetPane(ID_INDICATOR_TRIGGER, FormatTriggerPane(run.triggerCount.load(), ShellString(IDS_TRIGGERED_COUNT),
                                                    ShellString(IDS_NOT_TRIGGERED)));
    SetPane(ID_INDICATOR_ONLINE, ShellString(run.GetStatus().State == kDeviceReady ? IDS_ONLINE : IDS_OFFLINE));
    if (IWavePane* display = doc->Display()) {
        ChannelMask levels[2];
        run.GetLevels(levels);
        display->SetChannelActivity(levels, 2);
    }
}

// The progress pane exists while a run is requested.
void CMainFrame::ShowRunProgress(CVynTraceDoc& document)
{
    CDocumentRunState& run = document.RunState();
    if (run.runRequest.load() == kRunNone) {
        if (m_progress.IsShown()) m_progress.Hide();
        return;
    }
    if (!m_progress.IsShown()) m_progress.Show(*GetStatusBar(), 1, ID_INDICATOR_PROGRESS, kProgressPaneWidth, 0, 100);
    m_progress.SetPos(run.triggerCount.load() != 0 ? run.GetStatus().Progress : 0);
}

// Due by the user's update option: the update program, when one is installed, checks in the
// background. Nothing runs without one.
void CMainFrame::RunUpdateCheck()
{
    if (auto* commands = dynamic_cast<CAppCommands*>(m_appCommands.get())) commands->RunUpdateCheck();
}

void CMainFrame::SaveAll()
{
    for (CMDIChildWnd* child : std::vector<CMDIChildWnd*>(GetChildren()))
        child->SendMessage(WM_COMMAND, MAKEWPARAM(ID_FILE_SAVE, 0), 0);
}

void CMainFrame::OpenDroppedFiles(WPARAM drop)
{
    const auto handle = reinterpret_cast<HDROP>(drop);
    const UINT count = ::DragQueryFile(handle, 0xFFFFFFFF, nullptr, 0);
    std::vector<CString> paths;
    for (UINT i = 0; i < count; ++i) {
        char path[4096] = {};
        ::DragQueryFile(handle, i, path, sizeof path);
        paths.emplace_back(path);
    }
    ::DragFinish(handle);
    for (const CString& path : paths)
        if (AfxGetApp()) AfxGetApp()->OpenDocumentFile(path);
}

void CMainFrame::OnTabClick(CMDIChildWnd* child, UINT mouseMessage, CPoint screenPoint)
{
    if (mouseMessage == WM_LBUTTONDBLCLK) {
        child->MDIActivate();
        SendMessage(WM_COMMAND, MAKEWPARAM(ID_FILE_CLOSE, 0), 0);
        return;
    }
    if (mouseMessage != WM_RBUTTONUP) return;
    child->MDIActivate();
    CMenu menu;
    if (!menu.LoadMenu(IDR_TAB_MENU, AfxGetInstanceHandle())) return;
    if (CMenu* popup = menu.GetSubMenu(0))
        popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screenPoint.x, screenPoint.y, this);
}

void CMainFrame::ChangeLanguage(UINT command)
{
    if (m_appCommands) m_appCommands->OnCmdMsg(command, CN_COMMAND, nullptr, nullptr);
    if (!m_hWnd) return;  // the window is made in the language in force
    for (CMDIChildWnd* child : GetChildren()) {
        if (auto* view = dynamic_cast<CVynTraceView*>(child->GetActiveView())) view->ApplyLanguage();
        if (auto* frame = dynamic_cast<CChildFrame*>(child)) frame->ApplyLanguage();
    }
    RebuildCommandBars();
}

// F1 asks for the help topics before any window translates the key.
BOOL CMainFrame::PreTranslateMessage(MSG* msg)
{
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_F1 && GetKeyState(VK_SHIFT) >= 0) {
        SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP_TOPICS, 0), 0);
        return TRUE;
    }
    return CMDIFrameWnd::PreTranslateMessage(msg);
}

BOOL CMainFrame::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    // The language commands go to the view first (it passes them on), then the frame's own.
    if (CMDIFrameWnd::OnCmdMsg(id, code, extra, handlerInfo)) return TRUE;
    if (m_appCommands && m_appCommands->OnCmdMsg(id, code, extra, handlerInfo)) return TRUE;
    // The framework's help commands open the help, or say that it is not installed.
    if (id < ID_HELP_FINDER || id > ID_DEFAULT_HELP || code != CN_COMMAND) return FALSE;
    return handlerInfo ? TRUE : vyn::ui::HandleDefaultHelpCommand(m_hWnd, id);
}
