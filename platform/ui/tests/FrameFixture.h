/*
 * Puts a small multi-document program around a test, with its strings, menu and accelerators
 * registered in code. Set-up makes the application first, gives it a template that joins document,
 * child frame and view, then opens the main frame and makes it the application's main window.
 * Handlers of the routing commands write their level's name to one shared log, from which a test
 * reads who took a command. Message boxes and file prompts take their answers from queues that a
 * test fills beforehand. Teardown goes the other way: documents, window, pending events,
 * application.
 */
#pragma once
// A small program for frame tests: resources, an application that answers its questions from a
// script, a document with a value and a text, and a view that draws them.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ui/CommandIds.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resources.h"
#include "platform/ui/UiApp.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"

namespace frametest {

constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDR_DOCTYPE = 129;
constexpr UINT ID_RUN_ONCE = 32781, ID_STOP = 32782, ID_RUN_REPEAT = 32837;
// The ids are mapped in widening steps: the view takes ID_ROUTE_VIEW, the document that and
// ID_ROUTE_DOC, and so on up to the application, which takes all five. A log of "child" for
// ID_ROUTE_CHILD therefore shows that the child frame came before the main frame and the
// application. None of these classes maps ID_NOBODY.
constexpr UINT ID_ROUTE_VIEW = 40001, ID_ROUTE_DOC = 40002, ID_ROUTE_CHILD = 40003, ID_ROUTE_MAIN = 40004,
               ID_ROUTE_APP = 40005, ID_NOBODY = 40099;
constexpr UINT ID_LANGUAGE_FIRST = 32910, ID_LANGUAGE_LAST = 32912;

// The static in an inline function is one object for all sources that include this header. It
// outlives a single test, so SetUp clears it.
inline std::vector<std::string>& RouteLog()
{
    static std::vector<std::string> log;
    return log;
}

inline std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string, the same result as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives bare names in the order of readdir, which is not sorted. A folder that cannot be opened
// gives an empty list.
inline std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

class TestDoc : public CDocument {
public:
    int value = 0;
    CString text;
    // 0 is idle, 1 run once, 2 run repeatedly.
    int runRequest = 0;
    bool deviceReady = true;
    bool failWhileSaving = false;

    TestDoc()
    {
        MapCommand(ID_ROUTE_VIEW, [] { RouteLog().push_back("doc"); });
        MapCommand(ID_ROUTE_DOC, [] { RouteLog().push_back("doc"); });
        // Run once / run repeatedly: enabled while ready and idle; checked by the run request.
        MapCommand(ID_RUN_ONCE, [this] { if (runRequest == 0) runRequest = 1; });
        // A request is taken only from idle: while runRequest is 1 this changes nothing, until
        // ID_STOP sets it back to 0.
        MapCommand(ID_RUN_REPEAT, [this] { if (runRequest == 0) runRequest = 2; });
        MapCommand(ID_STOP, [this] { runRequest = 0; });
        auto updateRun = [this](CCmdUI* ui) {
            ui->Enable(deviceReady && runRequest == 0);
            // The request doubles as the check state: 0 unchecked, 1 checked, 2 indeterminate.
            // Both run items share this handler and so show the same state.
            ui->SetCheck(runRequest);
        };
        MapUpdateCommandUI(ID_RUN_ONCE, updateRun);
        MapUpdateCommandUI(ID_RUN_REPEAT, updateRun);
        MapUpdateCommandUI(ID_STOP, [this](CCmdUI* ui) {
            ui->Enable(deviceReady && runRequest != 0);
            ui->SetCheck(runRequest == 0);
        });
    }
    void DeleteContents() override
    {
        // Resets the stored content only; the run request and the two switches keep their values.
        value = 0;
        text.Empty();
    }
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << value;
            // Thrown between the two fields, so the archive has already taken the value but not
            // the text. Loading ignores the switch.
            if (failWhileSaving) throw CArchiveException(CArchiveException::genericException);
            ar << text;
        } else {
            // Must read in the order of storing, since the archive carries no field names.
            ar >> value >> text;
        }
    }
};

class TestView : public CView {
public:
    int initialUpdates = 0;
    int activations = 0;
    TestView()
    {
        MapCommand(ID_ROUTE_VIEW, [] { RouteLog().push_back("view"); });
    }
    // The cast relies on the template pairing this view with a TestDoc. A null document stays
    // null, which OnDraw checks.
    TestDoc* Doc() const { return static_cast<TestDoc*>(GetDocument()); }
    void OnDraw(CDC* dc) override
    {
        CRect box(10, 10, 210, 110);
        dc->FillSolidRect(&box, RGB(0, 0, 255));
        dc->TextOut(20, 130, Doc() ? Doc()->GetTitle() : CString("no document"));
    }
    void OnInitialUpdate() override
    {
        ++initialUpdates;
        CView::OnInitialUpdate();
    }
    void OnActivateView(BOOL activate, CView*, CView*) override
    {
        if (activate) ++activations;
    }
};

class TestChildFrame : public CMDIChildWnd {
public:
    TestChildFrame()
    {
        for (UINT id : {ID_ROUTE_VIEW, ID_ROUTE_DOC, ID_ROUTE_CHILD})
            MapCommand(id, [] { RouteLog().push_back("child"); });
    }
};

class TestMainFrame : public CMDIFrameWnd {
public:
    TestMainFrame()
    {
        for (UINT id : {ID_ROUTE_VIEW, ID_ROUTE_DOC, ID_ROUTE_CHILD, ID_ROUTE_MAIN})
            MapCommand(id, [] { RouteLog().push_back("main"); });
        // Without a document the run buttons keep their state: an empty update handler.
        MapUpdateCommandUI(ID_RUN_ONCE, [](CCmdUI*) {});
    }
};

class TestApp : public CWinApp {
public:
    std::deque<int> answers;           // message box answers, in order; empty: cancel
    std::vector<CString> questions;    // what was asked
    std::deque<CString> fileNames;     // file dialog answers; empty: cancelled
    UINT language = ID_LANGUAGE_FIRST;

    TestApp() : CWinApp("FrameTests")
    {
        for (UINT id : {ID_ROUTE_VIEW, ID_ROUTE_DOC, ID_ROUTE_CHILD, ID_ROUTE_MAIN, ID_ROUTE_APP})
            MapCommand(id, [] { RouteLog().push_back("app"); });
        MapCommand(ID_FILE_NEW, [this] { OnFileNew(); });
        MapCommandRange(ID_LANGUAGE_FIRST, ID_LANGUAGE_LAST, [this](UINT id) { language = id; });
        // The mark goes to the item whose id equals the stored one: after 32911 is chosen, 32910
        // and 32912 get FALSE.
        MapUpdateCommandUIRange(ID_LANGUAGE_FIRST, ID_LANGUAGE_LAST,
                                [this](CCmdUI* ui) { ui->SetRadio(ui->m_nID == language); });
    }
    int DoMessageBox(LPCTSTR prompt, UINT, UINT) override
    {
        // Recorded before the queue is looked at, so a question that falls back to cancel is
        // listed too.
        questions.push_back(prompt);
        if (answers.empty()) return IDCANCEL;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    BOOL DoPromptFileName(CString& name, UINT, DWORD, BOOL, CDocTemplate*) override
    {
        // On FALSE the caller's name is left untouched.
        if (fileNames.empty()) return FALSE;
        name = fileNames.front();
        fileNames.pop_front();
        return TRUE;
    }
};

inline vyn::ui::MenuTemplateItem Item(UINT id, const char* text, UINT flags = MF_STRING)
{
    vyn::ui::MenuTemplateItem item;
    item.id = id;
    item.text = text;
    item.flags = flags;
    return item;
}

// Has to run before LoadFrame, which is given IDR_MAINFRAME to find these entries.
inline void RegisterTestResources()
{
    using namespace vyn::ui;
    const HINSTANCE module = AfxGetInstanceHandle();
    RegisterString(module, IDR_MAINFRAME, "Frame Tests");
    // The fields are known by their position between line breaks, so a break must stay even where
    // a field is empty.
    RegisterString(module, IDR_DOCTYPE, "\nTestDoc\nTestDoc\nTest Files (*.tdoc)\n.tdoc\nTest.Document\nTest Document");
    MenuTemplate menu;
    MenuTemplateItem file = Item(0, "&File", MF_POPUP);
    file.children = {Item(ID_FILE_NEW, "&New\tCtrl+N"), Item(ID_FILE_SAVE, "&Save\tCtrl+S"), Item(0, "", MF_SEPARATOR),
                     Item(ID_FILE_MRU_FILE1, "Recent File"), Item(ID_APP_EXIT, "E&xit")};
    MenuTemplateItem run = Item(0, "&Run", MF_POPUP);
    run.children = {Item(ID_RUN_ONCE, "Run &once\tF5"), Item(ID_RUN_REPEAT, "Run &repeatedly\tF6"),
                    Item(ID_STOP, "&Stop\tF7"), Item(ID_NOBODY, "Nobody handles this")};
    MenuTemplateItem languages = Item(0, "&Language", MF_POPUP);
    languages.children = {Item(ID_LANGUAGE_FIRST, "Chinese"), Item(ID_LANGUAGE_FIRST + 1, "English"),
                          Item(ID_LANGUAGE_LAST, "German")};
    menu.items = {file, run, languages};
    RegisterMenu(module, IDR_MAINFRAME, menu);
    RegisterMenu(module, IDR_DOCTYPE, menu);
    RegisterAccelerators(module, IDR_MAINFRAME,
                         {{FVIRTKEY, VK_F5, static_cast<WORD>(ID_RUN_ONCE)}, {FVIRTKEY, VK_F7, static_cast<WORD>(ID_STOP)},
                          {FVIRTKEY | FCONTROL, 'S', static_cast<WORD>(ID_FILE_SAVE)}});
}

// A private folder for files and the profile, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/vyn-frames-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempFolder() { RemoveAll(m_path); }
    const std::string& Path() const { return m_path; }
    std::string File(const char* name) const { return m_path + "/" + name; }

private:
    static void RemoveAll(const std::string& path)
    {
        for (const std::string& name : FolderEntries(path)) {
            const std::string child = path + "/" + name;
            // unlink fails on a folder, which is what sends the call one level down. A symbolic
            // link is itself removed, not followed.
            if (unlink(child.c_str()) != 0) RemoveAll(child);
        }
        // rmdir takes only an empty folder, so it comes after the loop.
        rmdir(path.c_str());
    }
    std::string m_path;
};

// An application with a main frame and the document template, ready for documents.
class FrameFixture : public ::testing::Test {
protected:
    // Declared before the application, so it is destroyed after it.
    TempFolder folder;
    std::unique_ptr<TestApp> app;
    TestMainFrame* main = nullptr;

    void SetUp() override
    {
        // Set before the application exists, so that settings go to the temporary folder and not
        // to the user's own.
        setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
        vyn::ui::EnsureApplication();
        RegisterTestResources();
        RouteLog().clear();
        app = std::make_unique<TestApp>();
        app->SetRegistryKey("VynFrameTests");
        app->LoadStdProfileSettings(4);
        app->AddDocTemplate(MakeMultiDocTemplate<TestDoc, TestChildFrame, TestView>(IDR_DOCTYPE));
        main = new TestMainFrame;
        // A failure leaves SetUp at once and skips the test body, but TearDown still runs; hence
        // its check of the window handle.
        ASSERT_TRUE(main->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW));
        app->m_pMainWnd = main;
        main->ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        app->CloseAllDocuments(FALSE);
        if (::IsWindow(main->m_hWnd)) main->DestroyWindow();
        // Work still queued by the closing windows runs while the application object exists.
        vyn::ui::ProcessPendingEvents();
        app.reset();
    }
    // A null path asks the template for a new, untitled document.
    TestDoc* NewDocument() { return static_cast<TestDoc*>(app->GetDocTemplates().front()->OpenDocumentFile(nullptr)); }
    TestView* ViewOf(CDocument* doc) { return static_cast<TestView*>(doc->GetViews().front()); }
    // The high word 0 marks a menu command; SendMessage returns after the handler has run.
    LRESULT Command(UINT id) { return main->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
};

}  // namespace frametest
