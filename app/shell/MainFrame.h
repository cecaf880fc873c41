#pragma once
// CMainFrame: the program's main window. Menu bar, the standard tool bar and the frequency-meter
// bar, the status bar with the acquisition state, a tab per open document, the themes. It owns the
// acquisition thread, which serves the document of the active view and talks to the frame through
// messages: the status and frequency updates, and the read-out of a capture on the UI thread.
#include <memory>
#include <optional>

#include "export/CaptureExporter.h"
#include "platform/core/Profile.h"
#include "platform/ui/Frame.h"
#include "platform/ui/StatusProgress.h"
#include "shell/CymometerControl.h"

class CAcquisitionThread;
class CCaptureDocument;
class CWindowAcquisitionHost;
class CVynTraceDoc;

class CMainFrame : public CMDIFrameWnd {
public:
    static constexpr const char* kBarStateSection = "CommandBars";
    static constexpr const char* kSettingsSection = "Settings";
    static constexpr const char* kThemeEntry = "Theme";

    CMainFrame();
    ~CMainFrame() override;

    // Makes the bars, starts the acquisition thread and the timers.
    BOOL Create(LPCTSTR className, LPCTSTR title, DWORD style = WS_OVERLAPPEDWINDOW,
                const RECT& rect = CRect(0, 0, 1024, 720), CWnd* parent = nullptr, UINT menuId = 0) override;
    // Stops the acquisition thread (waiting until it has let go of every document) first.
    BOOL DestroyWindow() override;

    // The program's commands that need no document (languages, tools, help, about), routed after
    // the frame's own.
    // The application's commands; the menu is made again, since its language list comes from them.
    void SetAppCommands(std::unique_ptr<CCmdTarget> commands);
    CCmdTarget* AppCommands() const { return m_appCommands.get(); }

    // The acquisition thread serves `document` from its next pass on (a view became active).
    void ServeDocument(CCaptureDocument* document);
    // A new document takes the acquisition thread as its link (none while no thread runs).
    void LinkToAcquisition(CVynTraceDoc& document);
    CVynTraceDoc* ServedDocument() const;
    CAcquisitionThread* AcquisitionThread() const { return m_thread.get(); }

    // A language command: the program's language changes, the views and the bars follow (before
    // the window is made, only the language: the window is then made in it).
    void ChangeLanguage(UINT command);
    // The bars and the menu bar take the texts of the language in force.
    void RebuildCommandBars();

    CCymometerControl& Cymometer() { return m_cymometer; }
    UINT Theme() const { return m_theme; }

    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;

protected:
    void OnClose() override;
    void OnTimer(UINT_PTR id) override;
    void OnTabClick(CMDIChildWnd* child, UINT mouseMessage, CPoint screenPoint) override;

private:
    bool CreateBars();
    void CreateStatusPanes();
    void SizeStatusPanes();
    void CreateCymometerBar();
    void LoadMainMenu();
    void FillLanguageMenu(CMenu& menu) const;
    void MapFrameCommands();
    void MapThreadMessages();
    void SetTheme(UINT command);
    void StartAcquisition();
    void UpdateStatus();
    void ShowRunProgress(CVynTraceDoc& document);
    void SetPane(UINT id, const CString& text);
    void SetRatePane(const CString& text);
    void RunUpdateCheck();
    void SaveAll();
    void OpenDroppedFiles(WPARAM drop);

    CCymometerControl m_cymometer;
    void ClearNotice();

    // The notice line shown in the first status pane, and the document it speaks of: the one served
    // when the status is next shown (a driver speaks while its document loads, before it is
    // served). It goes when another document, or none, is served.
    CString m_notice;
    std::optional<const CVynTraceDoc*> m_noticeDocument;
    CStatusBarProgress m_progress;
    UINT m_theme = 0;
    UINT_PTR m_statusTimer = 0;
    CCaptureExporter m_exporter;
    std::unique_ptr<CWindowAcquisitionHost> m_host;
    std::unique_ptr<CAcquisitionThread> m_thread;
    std::unique_ptr<CCmdTarget> m_appCommands;
    // From the close until the frame's end: the bars' state, the recent files the program's end
    // writes and the theme reach the profile in one write.
    std::unique_ptr<CProfile::CSaveHold> m_closingSave;
};
