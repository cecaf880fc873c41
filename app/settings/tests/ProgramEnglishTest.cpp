// The program's English language file as the build joins it: it parses, says which module it is
// for, gives no key twice, and translates every text the program registers (the frame's menus and
// strings, the setup sheet's pages, every dialog and message) but those of plain ASCII. The
// language list names it and the display library's English file.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ILogicDevice.h"
#include "ILogicPlug.h"
#include "TriggerStep.h"
#include "devices/DeviceSelectDlg.h"
#include "document/DocumentStrings.h"
#include "export/ExportFileDlg.h"
#include "export/ProgressDlg.h"
#include "mail/DevInfoDlg.h"
#include "mail/UserInfoDlg.h"
#include "measure/MarkToMarkDlg.h"
#include "platform/core/Paths.h"
#include "platform/testkit/ClickReach.h"
#include "platform/testkit/FileText.h"
#include "platform/testkit/Layout.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Help.h"
#include "platform/ui/LanguageFile.h"
#include "platform/ui/Resources.h"
#include "platform/ui/ToolkitLanguage.h"
#include "platform/ui/TreeCtrl.h"
#include "platform/ui/UiApp.h"
#include "plughost/PlugManagerDlg.h"
#include "plughost/PlugRows.h"
#include "search/FindDlg.h"
#include "search/GotoMarkDlg.h"
#include "settings/AboutDlg.h"
#include "settings/LanguageCommands.h"
#include "settings/LanguageIndex.h"
#include "setup/BusPage.h"
#include "setup/SamplePage.h"
#include "setup/SetupSheet.h"
#include "setup/SetupSheetWindow.h"
#include "shell/ShellResources.h"
#include "triggeredit/ContainerDlg.h"
#include "triggeredit/SimpleTriggerDlg.h"
#include "triggeredit/StateStepDlgs.h"
#include "triggeredit/TriggerEditStrings.h"
#include "triggeredit/TriggerRootDlg.h"
#include "wavepane/WavePaneIds.h"

namespace fs = std::filesystem;

namespace {

// The setup sheet's pages and the trigger editors' dialogs register their texts as they are made.
void RegisterSetupSheetTexts()
{
    CBusPage buses;  // a bus list too, for the trigger page's editors
    CSamplePage sampling(nullptr);
    CTriggerRootDlg trigger(buses, "");  // with its simple-trigger page and state-machine editor
    CSetupTLDlg triggerText;
    CContainerDlg container;
    CStateMachineModel model;
    StateEditorContext context{model, buses};
    CStataDlg step(context, 0);  // with the condition and action rows
}

// Every library of the program that registers texts, registering them.
void RegisterProgramTexts()
{
    RegisterShellResources();
    RegisterSetupSheetTexts();
    RegisterTriggerEditStrings();
    RegisterAppCommandStrings();
    RegisterAboutDialog();
    RegisterDevInfoDialog();
    RegisterUserInfoDialog();
    RegisterDeviceSelectDialog();
    DocumentString(IDS_BUSY_STOP_FIRST);
    RegisterExportRangeDialog();
    RegisterProgressDialog();
    RegisterMarkToMarkDialog();
    RegisterPlugManagerDialog();
    RegisterPlugRowsStrings();
    RegisterFindDialog();
    RegisterGotoMarkDialog();
}

const CString kLanguageFolder = VYN_LANGUAGE_FOLDER;

// "[section] key" of every line that gives one a second time.
std::vector<std::string> RepeatedKeys(const std::string& text)
{
    std::set<std::string> seen;
    std::vector<std::string> repeated;
    std::istringstream lines(text);
    std::string line, section;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            section = line;
            continue;
        }
        const std::string key = section + " " + line.substr(0, line.find('='));
        if (!seen.insert(key).second) repeated.push_back(key);
    }
    return repeated;
}

// A text of plain ASCII (a number, a name, "If") reads the same in English.
bool IsPlainAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// What `english` lacks of `program`, in the language file's own form (ready to translate).
std::string MissingTexts(const vyn::ui::LanguageFile& program, const vyn::ui::LanguageFile& english)
{
    std::map<std::string, std::string> sections;  // section head -> its missing lines
    auto add = [&](const std::string& head, const std::string& key, const std::string& text) {
        if (!IsPlainAscii(text)) sections[head] += key + "=" + text + "\n";
    };
    auto dialog = [](UINT id) { return "[dialog " + std::to_string(id) + "]"; };
    auto menu = [](UINT id) { return "[menu " + std::to_string(id) + "]"; };
    for (const auto& [id, text] : program.strings)
        if (!english.strings.count(id)) add("[strings]", std::to_string(id), text);
    for (const auto& [id, text] : program.dialogCaptions)
        if (!english.dialogCaptions.count(id)) add(dialog(id), "caption", text);
    for (const auto& [key, text] : program.dialogTexts)
        if (!english.dialogTexts.count(key)) add(dialog(key.first), std::to_string(key.second), text);
    for (const auto& [key, text] : program.dialogLabels)
        if (!english.dialogLabels.count(key)) add(dialog(key.first), "label." + std::to_string(key.second), text);
    for (const auto& [key, text] : program.menuPopups)
        if (!english.menuPopups.count(key)) add(menu(key.first), "popup." + std::to_string(key.second), text);
    for (const auto& [key, text] : program.menus)
        if (!english.menus.count(key)) add(menu(key.first), std::to_string(key.second), text);
    std::string missing;
    for (const auto& [head, lines] : sections)
        missing += head + "\n" + lines;
    return missing;
}

TEST(ProgramEnglish, TheJoinedFileParsesGivesNoKeyTwiceAndTranslatesEveryRegisteredText)
{
    const CString path = vyn::JoinPath(kLanguageFolder, "English/vynTrace.lang");
    const std::string text = vyn::testkit::ReadFileText(path.str());
    ASSERT_FALSE(text.empty()) << path.GetString();
    vyn::ui::LanguageFile english;
    CString error;
    ASSERT_TRUE(vyn::ui::ParseLanguageFile(text, &english, &error)) << error.GetString();
    EXPECT_EQ(english.module, "vynTrace");
    EXPECT_EQ(english.codePage, 1252u);
    EXPECT_EQ(RepeatedKeys(text), std::vector<std::string>{});

    RegisterProgramTexts();
    const vyn::ui::LanguageFile program = vyn::ui::RegisteredTexts(AfxGetInstanceHandle());
    ASSERT_FALSE(program.strings.empty());
    const std::string missing = MissingTexts(program, english);
    EXPECT_TRUE(missing.empty()) << "not in the English file:\n" << missing;
}

TEST(ProgramEnglish, TheLanguageListNamesTheProgramsAndTheDisplaysEnglishFiles)
{
    const CLanguageIndex index = CLanguageIndex::Load(vyn::JoinPath(kLanguageFolder, "index.xml"));
    ASSERT_EQ(index.MenuNames(), std::vector<CString>{"English"});
    const LanguageChoice choice =
        ChooseLanguage(kLanguageCommandFirst + 1, index, vyn::JoinPath(kLanguageFolder, ".."));
    ASSERT_TRUE(choice.apply);
    EXPECT_EQ(choice.codePage, 1252u);
    EXPECT_FALSE(choice.rightToLeft);
    EXPECT_TRUE(vyn::PathExists(choice.resourceFile)) << choice.resourceFile.GetString();

    auto doc = vyn::XmlDocument::LoadFile(vyn::JoinPath(kLanguageFolder, "index.xml"));
    ASSERT_TRUE(doc);
    const auto views = doc->GetElementsByTagName("ViewPath");
    ASSERT_EQ(views.size(), 1u);
    vyn::ui::LanguageFile display;
    CString error;
    EXPECT_TRUE(vyn::ui::ReadLanguageFile(vyn::JoinPath(kLanguageFolder, views[0].GetText()), &display, &error))
        << error.GetString();
}

// Every help topic the program's windows, dialogs and quick start open has its page in both languages.
TEST(ProgramHelp, EveryTopicThePagesOpenIsInstalledInBothLanguages)
{
    const char* topics[] = {"",
                            "/xiangxishuom/busparticular.htm",
                            "/xiangxishuom/sampleparticular.htm",
                            "/xiangxishuom/springparticular.htm",
                            "/xiangxishuom/superspring.htm",
                            "/xiangxishuom/lookupparticular.htm",
                            "/xiangxishuom/labeldailog.htm",
                            "/xiangxishuom/measuredailog.htm",
                            "/chajianfenxi/concept/add.htm",
                            "/quickstart.htm"};
    for (const char* language : {"Chinese", "English"}) {
        const CString file = vyn::JoinPath(vyn::JoinPath(kLanguageFolder, language), "vynTrace.chm");
        for (const char* topic : topics) {
            const CString page = vyn::ui::InstalledHelpPage(file, topic);
            EXPECT_TRUE(vyn::PathExists(page)) << page.GetString();
        }
    }
}

}  // namespace

// Every dialog the program, the display, the drivers and the plug-ins register, opened headless in
// Chinese and in English: each fits a 1280 x 800 screen, no control lies outside it or over
// another, and no label or button is narrower than its text. With VYN_DIALOG_PICTURES=<folder> each is
// saved there as <library>-<dialog>-<language>.png.
namespace {

constexpr int kScreenWidth = 1280, kScreenHeight = 800;
constexpr int kEnglishCodePage = 1252;
const fs::path kProgramFolder = VYN_PROGRAM_FOLDER;
// The rows of the state-machine editor (a step, a condition, an action): their dialog's code
// places and shows their controls, one set at a time; the editor is checked as a whole elsewhere.
const std::set<UINT> kPlacedByCode = {191, 192, 196};

// A library whose dialogs are checked, with what switches its language.
struct Library {
    std::string name;
    HINSTANCE module = nullptr;
    std::string englishFile;  // a language file of its own, when it has one
    std::function<void(bool english)> setLanguage;
};

std::set<UINT> DialogIds(HINSTANCE module)
{
    const vyn::ui::LanguageFile texts = vyn::ui::RegisteredTexts(module);
    std::set<UINT> ids;
    for (const auto& [id, caption] : texts.dialogCaptions)
        ids.insert(id);
    for (const auto& [key, text] : texts.dialogTexts)
        ids.insert(key.first);
    for (const auto& [key, text] : texts.dialogLabels)
        ids.insert(key.first);
    return ids;
}

// A driver's page larger than the part of the sampling page that shows it: the user would have to
// scroll to reach its far controls.
std::vector<std::string> PageOutOfView(CContainerDlg& container, CWnd& page)
{
    CRect view, size;
    container.GetWindowRect(&view);
    page.GetWindowRect(&size);
    if (size.Width() <= view.Width() && size.Height() <= view.Height()) return {};
    return {"the page is " + std::to_string(size.Width()) + "x" + std::to_string(size.Height()) +
            "; the sampling page shows " + std::to_string(view.Width()) + "x" + std::to_string(view.Height()) +
            " of it"};
}

// Drivers and plug-ins make their objects, which register their dialogs; the objects and
// libraries stay for the test's length.
class LoadedLibraries {
public:
    ~LoadedLibraries()
    {
        for (ILogicDevice* device : m_devices)
            delete device;
        for (ILogicPlug* plug : m_plugs)
            delete plug;
        for (void* handle : m_handles)
            dlclose(handle);
    }
    void LoadDrivers(std::vector<Library>& libraries)
    {
        for (const fs::path& file : Files(kProgramFolder / "Hardware", ".so")) {
            auto create = Symbol<CreateDeviceProc>(file, kCreateDeviceSymbol);
            ILogicDevice* device = create ? create(0) : nullptr;
            if (!device) continue;
            m_devices.push_back(device);
            m_deviceNames.push_back(file.stem().string());
            libraries.push_back({file.stem().string(), ModuleOf(device), "", [device](bool english) {
                                     device->VLI_SetLanguage(english ? kEnglishCodePage : 936);
                                 }});
        }
    }
    // Each driver's setup page as the user meets it: inside the program's setup sheet, on its
    // sampling page. `check` sees the sheet and the page (null when the driver made none).
    using PageCheck = std::function<void(const std::string& driver, CSetupSheet& sheet, CWnd* page)>;
    void ForEachSetupPage(const PageCheck& check)
    {
        for (size_t i = 0; i < m_devices.size(); ++i) {
            CSetupSheet sheet(m_devices[i], kProgramFolder.c_str(), nullptr);
            vyn::testkit::ModalDriver modals;
            modals.Then([&](CWnd&) -> INT_PTR {
                sheet.SetActivePage(kSetupSamplePage);
                CWnd* page = sheet.SamplePage().DriverWindow();
                check(m_deviceNames[i], sheet, page && page->GetSafeHwnd() ? page : nullptr);
                return IDCANCEL;
            });
            sheet.DoModal();
        }
    }
    void LoadPlugs(std::vector<Library>& libraries)
    {
        for (const fs::path& file : Files(kProgramFolder / "Plug", ".plu")) {
            auto create = Symbol<CreatePlugProc>(file, kCreatePlugSymbol);
            ILogicPlug* plug = create ? create() : nullptr;
            if (!plug) continue;
            m_plugs.push_back(plug);
            libraries.push_back({file.stem().string(), ModuleOf(plug), "",
                                 [plug](bool english) { plug->SetLanguage(english ? 1 : 936); }});
        }
    }

    const std::vector<ILogicPlug*>& Plugs() const { return m_plugs; }
    ILogicDevice* FirstDevice() const { return m_devices.empty() ? nullptr : m_devices.front(); }
    const std::vector<ILogicDevice*>& Devices() const { return m_devices; }
    const std::vector<std::string>& DeviceNames() const { return m_deviceNames; }

private:
    static std::vector<fs::path> Files(const fs::path& folder, const std::string& extension)
    {
        std::vector<fs::path> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            if (entry.path().extension() == extension) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }
    template <class Proc>
    Proc Symbol(const fs::path& file, const char* name)
    {
        void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return nullptr;
        m_handles.push_back(handle);
        return reinterpret_cast<Proc>(dlsym(handle, name));
    }
    // An object's class lives in its library: the first word of the object points into it.
    static HINSTANCE ModuleOf(const void* object)
    {
        return vyn::ui::ModuleFromAddress(*static_cast<void* const*>(object));
    }

    std::vector<void*> m_handles;
    std::vector<ILogicDevice*> m_devices;
    std::vector<std::string> m_deviceNames;
    std::vector<ILogicPlug*> m_plugs;
};

// The program's English file names the program as its module; here the program's code is this
// test executable, so a copy names that.
std::string ProgramFileForThisExecutable(const vyn::testkit::TempFolder& folder)
{
    std::string text = vyn::testkit::ReadFileText((kProgramFolder / "Language/English/vynTrace.lang").string());
    const std::string key = "module=vynTrace";
    if (const size_t at = text.find(key); at != std::string::npos)
        text.replace(at, key.size(), "module=" + vyn::ui::ExecutableName().str());
    const std::string path = folder / "vynTrace.lang";
    std::ofstream(path) << text;
    return path;
}

void SetLanguage(std::vector<Library>& libraries, bool english)
{
    vyn::ui::SetResourceLanguage(english ? vyn::ui::kLangEnglish : vyn::ui::kLangChinese);
    vyn::ui::SetToolkitLanguage(english ? "en"
                                        : kBuiltInToolkitLocale);  // the sheet's buttons, as the program has them
    for (Library& library : libraries) {
        vyn::ui::ClearLanguageOverrides(library.module);
        CString error;
        if (english && !library.englishFile.empty()) {
            EXPECT_TRUE(vyn::ui::LoadLanguageFile(library.module, library.englishFile.c_str(), &error))
                << library.name << ": " << error.GetString();
        }
        if (library.setLanguage) library.setLanguage(english);
    }
}

// Room a control's frame takes from its text: a check box's or radio button's indicator, a push
// button's margins, a group box's inset title.
int TextRoom(vyn::ui::ControlKind kind)
{
    using vyn::ui::ControlKind;
    switch (kind) {
    case ControlKind::CheckBox:
    case ControlKind::RadioButton: return 22;
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: return 8;
    case ControlKind::GroupBox: return 16;
    default: return 0;
    }
}

// Labels, buttons and group titles whose text (its widest line, the "&" of a mnemonic left out)
// is wider than the control gives it: the end of the text would not be seen. A label tall enough
// for two lines may wrap.
std::vector<std::string> TextFaults(CDialog& dialog, vyn::ui::DialogTemplate laidOut)
{
    using vyn::ui::ControlKind;
    vyn::ui::LayoutTemplate(laidOut);
    CClientDC dc(&dialog);
    CFont* previous = dc.SelectObject(dialog.GetFont());
    const int lineHeight = dc.GetTextExtent(CString("Ag")).cy;
    std::vector<std::string> faults;
    for (const vyn::ui::DialogControl& c : laidOut.controls) {
        const bool labelled = c.kind == ControlKind::Static || c.kind == ControlKind::CheckBox ||
                              c.kind == ControlKind::RadioButton || c.kind == ControlKind::PushButton ||
                              c.kind == ControlKind::DefPushButton || c.kind == ControlKind::GroupBox;
        const CRect rect(c.rect);
        if (!labelled || c.text.IsEmpty() || rect.IsRectEmpty()) continue;
        if (c.kind == ControlKind::Static && rect.Height() >= 2 * lineHeight) continue;
        std::string text = c.text.GetString();
        text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
        std::istringstream lines(text);
        int widest = 0;
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            widest = std::max(widest, static_cast<int>(dc.GetTextExtent(CString(line.c_str())).cx));
        }
        const int room = rect.Width() - TextRoom(c.kind);
        if (widest > room)
            faults.push_back("control " + std::to_string(c.id) + " \"" + text + "\" needs " + std::to_string(widest) +
                             " pixels; it has " + std::to_string(room));
    }
    dc.SelectObject(previous);
    return faults;
}

// A dialog made from its template as the user meets it: a page inside a window of its own.
class OpenedDialog {
public:
    OpenedDialog(const Library& library, UINT id) : m_scope(library.module)
    {
        m_found = vyn::ui::FindDialog(library.module, id, m_template);
        if (!m_found) return;
        m_page = (m_template.style & WS_CHILD) != 0;
        if (m_page) m_host.CreateEx(0, nullptr, "page", WS_POPUP, CRect(0, 0, kScreenWidth, kScreenHeight), nullptr, 0);
        dialog.SetResourceModule(library.module);  // its pictures are the library's
        m_made = dialog.CreateIndirect(m_template, m_page ? &m_host : nullptr) != FALSE;
    }
    ~OpenedDialog()
    {
        dialog.DestroyWindow();
        if (m_page) m_host.DestroyWindow();
    }
    OpenedDialog(const OpenedDialog&) = delete;
    OpenedDialog& operator=(const OpenedDialog&) = delete;
    bool Found() const { return m_found; }
    bool Made() const { return m_made; }
    const vyn::ui::DialogTemplate& Template() const { return m_template; }
    // On the screen and active, as the user clicks and types in it.
    void Show()
    {
        if (m_page) m_host.ShowWindow(SW_SHOW);
        dialog.ShowWindow(SW_SHOW);
        dialog.SetForegroundWindow();
    }

    CDialog dialog;

private:
    CResourceScope m_scope;
    vyn::ui::DialogTemplate m_template;
    CWnd m_host;
    bool m_found = false;
    bool m_page = false;
    bool m_made = false;
};

// Opens the dialog from its template, checks it and saves its picture; the faults come back, one
// line each.
std::vector<std::string> CheckDialog(const Library& library, UINT id, const char* language)
{
    OpenedDialog opened(library, id);
    if (!opened.Found()) return {};
    if (!opened.Made()) return {"cannot be made"};
    CDialog& dialog = opened.dialog;
    std::vector<std::string> faults = vyn::testkit::LayoutFaults(dialog, kScreenWidth, kScreenHeight);
    for (const std::string& fault : TextFaults(dialog, opened.Template()))
        faults.push_back(fault);
    if (const char* folder = std::getenv("VYN_DIALOG_PICTURES")) {
        const std::string path =
            std::string(folder) + "/" + library.name + "-" + std::to_string(id) + "-" + language + ".png";
        vyn::testkit::RenderToPng(dialog, path.c_str());
    }
    return faults;
}

// Every dialog template of the program, the display, the drivers and the plug-ins, with the
// libraries that register them loaded for the test's length.
class EveryDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        vyn::ui::EnsureApplication();
        vyn::SetProgramFolderForTesting(kProgramFolder.c_str());
        RegisterProgramTexts();
        wavepane::EnsureResources();
        m_libraries = {
            {"vynTrace", AfxGetInstanceHandle(), ProgramFileForThisExecutable(m_folder), {}},
            {"WavePane", wavepane::Module(), (kProgramFolder / "Language/English/WavePane.lang").string(), {}},
        };
        m_loaded.LoadDrivers(m_libraries);
        m_loaded.LoadPlugs(m_libraries);
    }
    void TearDown() override
    {
        SetLanguage(m_libraries, false);
        vyn::SetProgramFolderForTesting("");
    }
    // In Chinese, then in English ("zh", "en").
    void ForEachLanguage(const std::function<void(const char* language)>& run)
    {
        for (const bool english : {false, true}) {
            SetLanguage(m_libraries, english);
            run(english ? "en" : "zh");
        }
    }
    // Every library's dialogs but those whose code places their controls; how many there were.
    int ForEachDialog(const std::function<void(const Library& library, UINT id)>& check)
    {
        int dialogs = 0;
        for (const Library& library : m_libraries) {
            for (UINT id : DialogIds(library.module)) {
                if (library.module == AfxGetInstanceHandle() && kPlacedByCode.count(id)) continue;
                check(library, id);
                ++dialogs;
            }
        }
        return dialogs;
    }

    vyn::testkit::TempFolder m_folder;
    std::vector<Library> m_libraries;
    LoadedLibraries m_loaded;
};

class DialogFit : public EveryDialog {};

// The sampling page must show the whole of a driver's setup page without scrolling. With
// VYN_DIALOG_PICTURES the sheet is saved there as <driver>-setup-sheet-<language>.png.
std::vector<std::string> SetupPageFaults(const std::string& driver, CSetupSheet& sheet, CWnd* page,
                                         const char* language)
{
    const std::string name = driver + " setup page";
    std::vector<std::string> faults;
    for (const std::string& fault : vyn::testkit::LayoutFaults(sheet, kScreenWidth, kScreenHeight))
        faults.push_back(name + ": the sheet: " + fault);
    if (!page) return faults;
    for (const std::string& fault : PageOutOfView(sheet.SamplePage().Container(), *page))
        faults.push_back(name + ": " + fault);
    for (const std::string& fault : vyn::testkit::LayoutFaults(*page, kScreenWidth, kScreenHeight))
        faults.push_back(name + ": " + fault);
    if (const char* folder = std::getenv("VYN_DIALOG_PICTURES")) {
        const std::string path = std::string(folder) + "/" + driver + "-setup-sheet-" + language + ".png";
        sheet.ShowWindow(SW_SHOW);
        vyn::testkit::RenderToPng(sheet, path.c_str());
    }
    return faults;
}

TEST_F(DialogFit, EveryDialogFitsTheScreenWithoutControlsOverEachOtherInBothLanguages)
{
    int checked = 0;
    ForEachLanguage([&](const char* language) {
        m_loaded.ForEachSetupPage([&](const std::string& driver, CSetupSheet& sheet, CWnd* page) {
            for (const std::string& fault : SetupPageFaults(driver, sheet, page, language))
                ADD_FAILURE() << fault << " (" << language << ")";
        });
        checked += ForEachDialog([&](const Library& library, UINT id) {
            for (const std::string& fault : CheckDialog(library, id, language))
                ADD_FAILURE() << library.name << " dialog " << id << " (" << language << "): " << fault;
        });
    });
    EXPECT_GT(checked, static_cast<int>(m_libraries.size()));  // not a run that found no dialogs
}

// The items of a tree that show now (their branch open) whose text runs past the tree's right
// edge, and how many items show.
std::vector<std::string> CutItems(CTreeCtrl& tree, HTREEITEM from, int& shown)
{
    CRect client;
    tree.GetClientRect(&client);
    std::vector<std::string> cut;
    for (HTREEITEM item = from; item; item = tree.GetNextSiblingItem(item)) {
        CRect text;
        if (tree.GetItemRect(item, &text, TRUE)) {
            ++shown;
            if (text.right > client.right)
                cut.push_back("\"" + std::string(tree.GetItemText(item).GetString()) + "\" needs " +
                              std::to_string(text.right) + " pixels; the tree shows " + std::to_string(client.right));
        }
        for (const std::string& child : CutItems(tree, tree.GetChildItem(item), shown))
            cut.push_back(child);
    }
    return cut;
}

// Every plug-in that has a trigger page, listed in the tree of the setup sheet's trigger page: each
// name shows whole in both languages (the English ones are long: "BMS and off-board charger
// communication protocol"), and the sheet still fits the screen. With VYN_DIALOG_PICTURES the sheet
// is saved there as trigger-tree-<language>.png.
TEST_F(DialogFit, EveryPlugInsNameShowsWholeInTheTriggerTree)
{
    ASSERT_NE(m_loaded.FirstDevice(), nullptr);
    ASSERT_FALSE(m_loaded.Plugs().empty());
    vyn::testkit::FakeDialogs dialogs;  // the editor's steps name buses a sheet without a document lacks
    ForEachLanguage([&](const char* language) {
        SCOPED_TRACE(language);
        CSetupSheet sheet(m_loaded.FirstDevice(), kProgramFolder.c_str(), nullptr);
        CTriggerRootDlg& trigger = sheet.TriggerPage();
        trigger.m_capabilities = 0xFFFFFFFF;  // every type, the plug-ins' among them
        for (ILogicPlug* plug : m_loaded.Plugs()) {
            char name[kPlugTextSize] = {};
            plug->GetName(name);
            trigger.m_plugIns.push_back({name, plug, nullptr});
        }
        vyn::testkit::ModalDriver modals;
        modals.Then([&](CWnd&) -> INT_PTR {
            sheet.SetActivePage(kSetupTriggerPage);
            int shown = 0;
            for (const std::string& fault : CutItems(*trigger.Tree(), trigger.Tree()->GetRootItem(), shown))
                ADD_FAILURE() << fault;
            EXPECT_GT(shown, static_cast<int>(m_loaded.Plugs().size()) / 2) << "the plug-ins are listed";
            for (const std::string& fault : vyn::testkit::LayoutFaults(sheet, kScreenWidth, kScreenHeight))
                ADD_FAILURE() << "the sheet: " << fault;
            if (const char* folder = std::getenv("VYN_DIALOG_PICTURES")) {
                sheet.ShowWindow(SW_SHOW);
                const std::string path = std::string(folder) + "/trigger-tree-" + language + ".png";
                vyn::testkit::RenderToPng(sheet, path.c_str());
            }
            return IDCANCEL;
        });
        sheet.DoModal();
    });
}

// The trigger page as each analyzer offers it, the data queue chosen where it is offered: the
// sheet fits the screen. With VYN_DIALOG_PICTURES the sheet is saved there as
// <driver>-queue-page-<language>.png.
TEST_F(DialogFit, EachAnalyzersTriggerPageShowsTheQueueWhereItOffersIt)
{
    constexpr int kDataQueueItem = 35;
    vyn::testkit::FakeDialogs dialogs;
    ForEachLanguage([&](const char* language) {
        for (size_t i = 0; i < m_loaded.Devices().size(); ++i) {
            const std::string& driver = m_loaded.DeviceNames()[i];
            SCOPED_TRACE(driver + " " + language);
            CSetupSheet sheet(m_loaded.Devices()[i], kProgramFolder.c_str(), nullptr);
            CTriggerRootDlg& trigger = sheet.TriggerPage();
            DWORD caps = 0;
            m_loaded.Devices()[i]->VLI_GetTrigCaps(&caps);
            trigger.m_capabilities = caps;
            vyn::testkit::ModalDriver modals;
            modals.Then([&](CWnd&) -> INT_PTR {
                sheet.SetActivePage(kSetupTriggerPage);
                CTreeCtrl& tree = *trigger.Tree();
                std::function<HTREEITEM(HTREEITEM)> find = [&](HTREEITEM from) -> HTREEITEM {
                    for (HTREEITEM item = from; item; item = tree.GetNextSiblingItem(item)) {
                        if (static_cast<int>(tree.GetItemData(item)) == kDataQueueItem) return item;
                        if (HTREEITEM found = find(tree.GetChildItem(item))) return found;
                    }
                    return nullptr;
                };
                HTREEITEM queue = find(tree.GetRootItem());
                EXPECT_EQ(queue != nullptr, (caps & kTriggerDataQueue) != 0);
                if (queue) {
                    trigger.Tree()->SelectItem(queue);
                    trigger.SimplePage().SetDlgItemText(IDC_TEXT12, "1;2;3");
                }
                for (const std::string& fault : vyn::testkit::LayoutFaults(sheet, kScreenWidth, kScreenHeight))
                    ADD_FAILURE() << "the sheet: " << fault;
                if (const char* folder = std::getenv("VYN_DIALOG_PICTURES")) {
                    sheet.ShowWindow(SW_SHOW);
                    const std::string path = std::string(folder) + "/" + driver + "-queue-page-" + language + ".png";
                    vyn::testkit::RenderToPng(sheet, path.c_str());
                }
                return IDCANCEL;
            });
            sheet.DoModal();
        }
    });
}

std::string IdsText(const std::vector<UINT>& ids)
{
    std::string text;
    for (UINT id : ids)
        text += (text.empty() ? "" : " ") + std::to_string(id);
    return "{" + text + "}";
}

using RadioGroups = std::vector<std::vector<CButton*>>;

// The ids of each group's radios that are checked now.
std::vector<std::vector<UINT>> CheckedRadios(const RadioGroups& groups)
{
    std::vector<std::vector<UINT>> checked(groups.size());
    for (size_t g = 0; g < groups.size(); ++g)
        for (CButton* radio : groups[g])
            if (radio->GetCheck() == BST_CHECKED) checked[g].push_back(static_cast<UINT>(radio->GetDlgCtrlID()));
    return checked;
}

// The radio of `group` an arrow key reaches from its `at`-th one: the next (or previous) one that
// is enabled and shown, round from the last to the first.
size_t RadioAfter(const std::vector<CButton*>& group, size_t at, bool forward)
{
    const size_t count = group.size();
    for (size_t step = 1; step <= count; ++step) {
        const size_t next = (at + (forward ? step : count - step)) % count;
        if (group[next]->IsWindowEnabled() && group[next]->IsWindowVisible()) return next;
    }
    return at;
}

struct RadioFigures {
    int dialogs = 0;  // with radios
    int groups = 0;
    int radios = 0;  // clicked and moved from with the arrow keys
};

// Each enabled and shown radio of a shown dialog clicked where the user clicks it (its round
// button), then left with the down and the up arrow keys: every time the radio clicked or reached
// is the only one checked in its group, no other group has two, and the keys stay in the group.
// The faults come back, one line each.
std::vector<std::string> CheckRadios(CWnd& dialog, RadioFigures& figures)
{
    const RadioGroups groups = vyn::testkit::RadioGroups(dialog);
    if (groups.empty()) return {};
    ++figures.dialogs;
    figures.groups += static_cast<int>(groups.size());
    std::vector<std::string> faults;
    const auto name = [](CWnd* radio) { return "radio " + std::to_string(radio->GetDlgCtrlID()); };
    // After `what`, the radio `g`/`at` alone is checked in its group. Another group may change its
    // choice (a driver's page couples some), but never to two, nor to none from one.
    const auto expectOnly = [&](size_t g, size_t at, const std::vector<std::vector<UINT>>& before,
                                const std::string& what) {
        const std::vector<std::vector<UINT>> now = CheckedRadios(groups);
        const std::vector<UINT> alone = {static_cast<UINT>(groups[g][at]->GetDlgCtrlID())};
        for (size_t other = 0; other < groups.size(); ++other) {
            const size_t had = before[other].size(), has = now[other].size();
            const bool right = other == g ? now[g] == alone : has <= 1 && (has == 1 || had == 0);
            if (!right)
                faults.push_back(what + " leaves " + IdsText(now[other]) + " of its dialog's group " +
                                 std::to_string(other) + " checked (before: " + IdsText(before[other]) + ")");
        }
    };
    for (size_t g = 0; g < groups.size(); ++g) {
        for (size_t at = 0; at < groups[g].size(); ++at) {
            CButton* radio = groups[g][at];
            if (!radio->IsWindowEnabled() || !radio->IsWindowVisible()) continue;  // the user cannot click it
            ++figures.radios;
            std::vector<std::vector<UINT>> before = CheckedRadios(groups);
            CRect box;
            radio->GetClientRect(&box);
            constexpr int kButtonMiddle = 7;  // of the round button at the radio's left
            if (!vyn::testkit::ClickReaches(*radio, CPoint(kButtonMiddle, box.Height() / 2)))
                faults.push_back("a click on " + name(radio) + " does not reach it");
            expectOnly(g, at, before, "a click on " + name(radio));
            radio->SetFocus();
            // Down to the next radio, then up back to this one.
            size_t from = at;
            for (const bool forward : {true, false}) {
                const size_t to = RadioAfter(groups[g], from, forward);
                const std::string key = std::string(forward ? "down" : "up") + " on " + name(groups[g][from]);
                before = CheckedRadios(groups);
                vyn::testkit::SendKey(*groups[g][from], forward ? VK_DOWN : VK_UP);
                CWnd* focus = CWnd::GetFocus();
                if (focus != groups[g][to]) {
                    faults.push_back(key + " moves the focus to " +
                                     (focus ? std::to_string(focus->GetDlgCtrlID()) : std::string("nothing")) +
                                     ", not " + std::to_string(groups[g][to]->GetDlgCtrlID()));
                    break;
                }
                expectOnly(g, to, before, key);
                from = to;
            }
        }
    }
    return faults;
}

class DialogRadios : public EveryDialog {};

// In every dialog in both languages, each made from its template and each driver's setup page as
// the driver makes it in the setup sheet: a click on a radio leaves it the only one checked in its
// group, and the arrow keys move and check within the group. The figures go to the test's output.
TEST_F(DialogRadios, AClickOrAnArrowKeyLeavesOneRadioOfItsGroupCheckedInEveryDialogInBothLanguages)
{
    vyn::testkit::FakeDialogs boxes;  // a message box a click may bring says so, and the sweep goes on
    ForEachLanguage([&](const char* language) {
        RadioFigures templates, pages;
        int drivers = 0;
        m_loaded.ForEachSetupPage([&](const std::string& driver, CSetupSheet& sheet, CWnd* page) {
            ++drivers;
            if (!page) return;
            sheet.ShowWindow(SW_SHOW);
            sheet.SetForegroundWindow();
            for (const std::string& fault : CheckRadios(*page, pages))
                ADD_FAILURE() << driver << " setup page (" << language << "): " << fault;
        });
        const int dialogs = ForEachDialog([&](const Library& library, UINT id) {  // the pages' templates too now
            OpenedDialog opened(library, id);
            if (!opened.Made()) return;
            opened.Show();
            for (const std::string& fault : CheckRadios(opened.dialog, templates))
                ADD_FAILURE() << library.name << " dialog " << id << " (" << language << "): " << fault;
        });
        std::printf(
            "%s: %d drivers' setup pages, %d with radios: %d groups, %d radios; %d dialog templates, %d with "
            "radios: %d groups, %d radios\n",
            language, drivers, pages.dialogs, pages.groups, pages.radios, dialogs, templates.dialogs, templates.groups,
            templates.radios);
        EXPECT_GT(templates.radios, templates.groups);  // not a run that found no radios
        EXPECT_GT(pages.radios, pages.groups);
    });
    for (const auto& box : boxes.Boxes())
        ADD_FAILURE() << "a message box: " << box.text.GetString();
}

}  // namespace
