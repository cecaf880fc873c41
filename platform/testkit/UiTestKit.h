#pragma once
// Test seams for windows: modal dialogs driven without an event loop, recorded message boxes and
// answered choosers, windows rendered to images, controls found by id, input events, a fake clock.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Time.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Help.h"
#include "platform/ui/Printing.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"

class QObject;

namespace vyn::testkit {

// Each modal window that opens while the driver lives goes to the next handler, in order. A
// handler sets controls and ends the window (Click(IDOK), EndDialog); its return value ends it
// otherwise. A modal window with no handler left is cancelled and counted as unexpected.
class ModalDriver {
public:
    using Handler = std::function<INT_PTR(CWnd& window)>;
    ModalDriver();
    ~ModalDriver();
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;
    void Then(Handler handler);
    int Shown() const { return m_shown; }
    int Unexpected() const { return m_unexpected; }
    bool AllUsed() const { return m_handlers.empty(); }

private:
    std::deque<Handler> m_handlers;
    int m_shown = 0;
    int m_unexpected = 0;
    vyn::ui::ModalHook m_previous;
};

// The toolkit's own modal dialogs, which no template makes (the print set-up): the first that opens
// while the watch lives is seen (its caption), saved as a PNG picture when `picture` names a file,
// and closed as Cancel would.
class ToolkitDialogWatch {
public:
    explicit ToolkitDialogWatch(std::string picture = {});
    ~ToolkitDialogWatch();
    ToolkitDialogWatch(const ToolkitDialogWatch&) = delete;
    ToolkitDialogWatch& operator=(const ToolkitDialogWatch&) = delete;
    bool Seen() const { return m_seen; }
    CString Caption() const { return m_caption; }

private:
    void Look();
    std::string m_picture;
    bool m_seen = false;
    CString m_caption;
    std::unique_ptr<QObject> m_timers;  // owns the looks still due
};

// Records message boxes and answers them (IDOK, or the first button, unless told otherwise), and
// answers file, folder and colour choosers from queues. Safe to call from any thread.
class FakeDialogs : public vyn::ui::IDialogService {
public:
    FakeDialogs();
    ~FakeDialogs() override;
    struct Box {
        CString text;
        CString caption;
        UINT type = 0;
    };
    void AnswerNextBox(int answer);
    std::vector<Box> Boxes() const;
    // An empty path cancels. A chooser with extra controls gets them set by `setExtra` before the
    // name is offered; a refused name leaves it open for the next answer, as the desktop's does.
    using ExtraSetter = std::function<void(CWnd& extra)>;
    void AnswerNextFile(const CString& path, ExtraSetter setExtra = {});
    void AnswerNextFolder(const CString& folder);
    void AnswerNextColour(COLORREF colour);
    std::vector<vyn::ui::FileDialogRequest> FileRequests() const;

    int MessageBox(const vyn::ui::MessageBoxRequest& request) override;
    bool ChooseFile(const vyn::ui::FileDialogRequest& request, std::vector<CString>& paths, int& filterIndex) override;
    bool ChooseFolder(HWND owner, const CString& title, CString& folder) override;
    bool ChooseColour(HWND owner, COLORREF initial, DWORD flags, COLORREF& chosen) override;

private:
    mutable std::mutex m_lock;
    std::vector<Box> m_boxes;
    std::deque<int> m_boxAnswers;
    struct FileAnswer {
        CString path;
        ExtraSetter setExtra;
    };
    bool NextFile(FileAnswer& answer);
    bool ChooseWithExtra(const vyn::ui::FileDialogRequest& request, std::vector<CString>& paths);

    std::deque<FileAnswer> m_files;
    std::deque<CString> m_folders;
    std::deque<COLORREF> m_colours;
    std::vector<vyn::ui::FileDialogRequest> m_fileRequests;
    vyn::ui::IDialogService* m_previous;
};

// A window's pixels as drawn now (children included).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    int Count(COLORREF colour, const RECT& area) const;
};
Image Render(CWnd& window);
bool RenderToPng(CWnd& window, const char* path);

// Controls by id (object names are ids), anywhere inside `root`.
CWnd* FindControl(CWnd& root, UINT id);
void SetText(CWnd& root, UINT id, const char* text);
CString GetText(CWnd& root, UINT id);
// The items of a combo box, in order (none when the id names no combo box).
std::vector<CString> ComboTexts(CWnd& root, UINT id);
// The tooltip the control shows when the mouse rests on it; empty without one.
CString GetToolTip(CWnd& root, UINT id);
void Click(CWnd& root, UINT id);  // as the user clicks it (a button's BM_CLICK)
// The radio buttons among a dialog's controls, by group, in the order the controls were made: a
// group runs from a control with WS_GROUP to the next control with WS_GROUP, whatever lies between.
std::vector<std::vector<CButton*>> RadioGroups(CWnd& dialog);

// Real input events through the toolkit, so routing, capture and pre-translation all run.
void SendMouse(CWnd& window, UINT message, CPoint clientPoint, UINT keyFlags = 0);
// keyFlags: MK_SHIFT and MK_CONTROL held with the key.
void SendKey(CWnd& window, UINT virtualKey, bool down = true, const char* text = nullptr, UINT keyFlags = 0);
void SendWheel(CWnd& window, CPoint clientPoint, int delta);

// Records the help topics asked for instead of opening them (installed while it lives).
class FakeHelp : public vyn::ui::IHelpService {
public:
    FakeHelp();
    ~FakeHelp() override;
    FakeHelp(const FakeHelp&) = delete;
    FakeHelp& operator=(const FakeHelp&) = delete;
    struct Request {
        CString file;
        CString topic;
    };
    std::vector<Request> requests;
    bool ShowTopic(HWND caller, const CString& file, const CString& topic) override;

private:
    vyn::ui::IHelpService* m_previous;
};

// The printers of a test: the print dialog answered from `answer` (or cancelled), the pages
// sent to the printer and the previews kept as images (installed while it lives).
class FakePrinting : public vyn::ui::IPrintService {
public:
    FakePrinting();
    ~FakePrinting() override;
    FakePrinting(const FakePrinting&) = delete;
    FakePrinting& operator=(const FakePrinting&) = delete;
    vyn::ui::PrinterChoice answer;  // what the dialogs choose; a small page at a low resolution
    bool cancel = false;
    int dialogsShown = 0, setupsShown = 0;
    struct Job {
        CString title;
        std::vector<Image> pages;
    };
    std::vector<Job> printed, previewed;
    bool ChoosePrinter(HWND owner, int minPage, int maxPage, vyn::ui::PrinterChoice& choice) override;
    bool PrintSetup(HWND owner) override;
    vyn::ui::PrinterChoice DefaultPrinter() override { return answer; }
    bool SendToPrinter(const vyn::ui::PrinterChoice& printer, const CString& title,
                       const std::vector<const CBitmap*>& pages) override;
    void ShowPreview(HWND owner, const CString& title, const std::vector<const CBitmap*>& pages) override;

private:
    vyn::ui::IPrintService* m_previous;
};

// Timers of SetTimer run on this clock while it lives; Advance fires what falls due, in order.
// It is also the process clock (GetTickCount, Sleep) meanwhile, so both tell the same time.
class FakeClock : public vyn::ui::ITimerDriver {
public:
    FakeClock();
    ~FakeClock() override;
    void Advance(UINT milliseconds);
    ULONGLONG Now() const { return m_now; }
    int ActiveTimers() const { return static_cast<int>(m_timers.size()); }
    void StartTimer(HWND hwnd, UINT_PTR id, UINT elapseMs) override;
    void StopTimer(HWND hwnd, UINT_PTR id) override;

private:
    struct Timer {
        HWND hwnd;
        UINT_PTR id;
        UINT period;
        ULONGLONG due;
    };
    std::vector<Timer> m_timers;
    ULONGLONG m_now = 0;
    CFakeClock m_clock;
    CScopedClock m_installed{m_clock};
};

// The calling module's English texts from `languageFile` (an English.lang of the source tree), as
// the program takes them when the user chooses English; false, with the reason, when it does not
// load.
inline bool UseEnglishTexts(const char* languageFile, CString* error)
{
    if (!vyn::ui::LoadLanguageFile(AfxGetInstanceHandle(), languageFile, error)) return false;
    vyn::ui::SetResourceLanguage(vyn::ui::kLangEnglish);
    return true;
}

}  // namespace vyn::testkit
