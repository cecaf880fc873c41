// Modules by address, and language files: the format (header, strings, menus, dialog texts and
// places), its errors by line, and a file replacing a module's dialog while a file for another
// module is refused.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "platform/ui/LanguageFile.h"
#include "platform/ui/Resources.h"

using namespace vyn::ui;

namespace {

TEST(LanguageFile, EverySectionIsRead)
{
    // The text opens with a UTF-8 byte order mark and its first line ends in CR LF while the
    // others end in LF, so the parser has to accept all of these.
    const std::string text =
        "\xEF\xBB\xBF# English texts of the display\r\n"
        "[language]\n"
        "module=WavePane\n"
        "codepage=1252\n"
        "rtl=true\n"
        "[strings]\n"
        "150=Standard\\tbar\n"
        "[menu 128]\n"
        "57600=&New\\tCtrl+N\n"
        "[dialog 184]\n"
        "caption=Add measurement\n"
        "size=360,180\n"
        "1026=From\n"
        "1026.rect=10,24,120,20\n";
    LanguageFile file;
    CString error;
    ASSERT_TRUE(ParseLanguageFile(text, &file, &error)) << error.GetString();
    EXPECT_EQ(file.module, "WavePane");
    EXPECT_EQ(file.codePage, 1252u);
    EXPECT_TRUE(file.rightToLeft);
    // The file holds a backslash and a "t", two characters, which the parser turns into one tab.
    EXPECT_EQ(file.strings.at(150), "Standard\tbar");
    // Menu texts are kept under the pair of menu id and command id, so the same command can have a
    // different text in another menu.
    EXPECT_EQ((file.menus.at({128, 57600})), "&New\tCtrl+N");
    EXPECT_EQ(file.dialogCaptions.at(184), "Add measurement");
    EXPECT_EQ(file.dialogSizes.at(184).cx, 360);
    EXPECT_EQ(file.dialogSizes.at(184).cy, 180);
    EXPECT_EQ((file.dialogTexts.at({184, 1026})), "From");
    const RECT r = file.controlRects.at({184, 1026});
    // The file gives x, y, width and height, while the RECT holds edges: 10 + 120 makes right 130,
    // and 24 + 20 makes bottom 44.
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{10, 24, 130, 44}));
}

// Each text holds one mistake, and the message must name its line, counted from 1.
TEST(LanguageFile, AMalformedLineRefusesTheFileAndSaysWhere)
{
    // Ids end at 65535, so 70000 is refused, and a rectangle of width 0 is as bad as one with a
    // number missing. The last text is built with its length, 10 + 4 + 6 = 20 characters, because
    // a plain literal would end at its NUL byte.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"61=no section\n", "line 1: expected <key>=<text> inside a section"},
        {"[strings]\nabc=1\n", "line 2: bad id"},
        {"[strings]\n70000=too big\n", "line 2: bad id"},
        {"[dialog x]\n", "line 1: section needs an id from 0 to 65535"},
        {"[widget 3]\n", "line 1: unknown section"},
        {"[strings\n", "line 1: unclosed section"},
        {"[language]\ncodepage=utf8\n", "line 2: codepage must be a number"},
        {"[language]\nrtl=yes\n", "line 2: rtl must be true or false"},
        {"[language]\nfont=Arial\n", "line 2: unknown key in [language]"},
        {"[dialog 5]\nsize=300\n", "line 2: size needs <width>,<height>"},
        {"[dialog 5]\n7.rect=1,2,3\n", "line 2: rect needs <x>,<y>,<width>,<height>"},
        {"[dialog 5]\n7.rect=1,2,0,4\n", "line 2: rect needs <x>,<y>,<width>,<height>"},
        {"[dialog 5]\n7.font=9\n", "line 2: unknown control key (only .rect)"},
        {"[dialog 5]\nlabel.0=Name\n", "line 2: label needs a number from 1"},
        {"[menu 5]\npopup.x=&File\n", "line 2: popup needs a number from 1"},
        {std::string("[strings]\n1=a\n2=b\0c\n", 20), "line 3: NUL byte in the line"},
    };
    for (const auto& c : cases) {
        LanguageFile file;
        // A value that none of the texts sets, so any write to the caller's structure before the
        // refusal would show.
        file.codePage = 99;
        CString error;
        EXPECT_FALSE(ParseLanguageFile(c.text, &file, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(file.codePage, 99u);  // nothing of a refused file is taken
    }
}

// Gives the module test an address in the program's data, as the function below gives one in its
// code.
int g_staticData = 1;
int ProgramFunction() { return g_staticData; }

// A module is the start of its library's (or the program's) first mapped page, as the loader's
// dladdr gives it, for code and data alike; an address outside every library is no module.
TEST(Modules, AnAddressNamesTheLibraryThatHoldsIt)
{
    // Heap memory belongs to no library's mapping, so it serves as the address without a module.
    const auto heap = std::make_unique<int>(0);
    const struct {
        const char* what;
        const void* address;
    } cases[] = {
        {"code of the program", reinterpret_cast<const void*>(&ProgramFunction)},
        {"data of the program", &g_staticData},
        {"code of the platform", reinterpret_cast<const void*>(&ModuleFromAddress)},
        {"code of the C library", reinterpret_cast<const void*>(&std::fopen)},
    };
    for (const auto& c : cases) {
        Dl_info info{};
        // dladdr returns 0 when it finds no library for the address, and info would then hold
        // nothing to compare with.
        ASSERT_NE(dladdr(c.address, &info), 0) << c.what;
        EXPECT_EQ(ModuleFromAddress(c.address), info.dli_fbase) << c.what;
    }
    // The program and the platform library are separate modules, so an address in each must give
    // different handles.
    EXPECT_NE(ModuleFromAddress(&g_staticData), ModuleFromAddress(reinterpret_cast<const void*>(&ModuleFromAddress)));
    EXPECT_EQ(ModuleFromAddress(heap.get()), nullptr);
    EXPECT_EQ(ModuleFromAddress(nullptr), nullptr);
}

TEST(LanguageFile, ReplacesADialogsTextsAndPlacesOfItsModuleOnly)
{
    const HINSTANCE module = AfxGetInstanceHandle();
    DialogTemplate t;
    t.caption = "增加测量显示";
    t.controls = {{1026, ControlKind::ComboDropList, ""}, {1027, ControlKind::Static, "到"}};
    // The registered template is the base that a language file changes. The id 0x6C00 is written
    // to the files below as the decimal number 27648, as the stream prints integers in decimal.
    RegisterDialog(module, 0x6C00, t);
    const std::string path = testing::TempDir() + "/language-file-test.txt";
    CString error;

    // The dialog id fits, but the header names another module, and that alone is enough to refuse
    // the file.
    std::ofstream(path) << "[language]\nmodule=WavePane\n[dialog " << 0x6C00 << "]\ncaption=Add\n";
    EXPECT_FALSE(LoadLanguageFile(module, path.c_str(), &error));
    EXPECT_NE(error.Find("is for WavePane"), -1) << error.GetString();

    // Opening the path again empties it, so nothing of the refused text remains. This header names
    // the test program's own module.
    std::ofstream(path) << "[language]\nmodule=ui_tests\ncodepage=1252\n[dialog " << 0x6C00
                        << "]\ncaption=Add measurement display\nsize=420,160\n1027=To\n1027.rect=140,10,60,20\n";
    LanguageFile header;
    // The last argument is optional; given, it returns what was parsed, so the caller can read
    // header values such as the code page.
    ASSERT_TRUE(LoadLanguageFile(module, path.c_str(), &error, &header)) << error.GetString();
    EXPECT_EQ(header.codePage, 1252u);
    DialogTemplate found;
    // FindDialog returns the registered template with the file's changes already applied to it.
    ASSERT_TRUE(FindDialog(module, 0x6C00, found));
    EXPECT_EQ(found.caption, "Add measurement display");
    EXPECT_EQ(found.width, 420);
    EXPECT_EQ(found.height, 160);
    EXPECT_EQ(found.controls[1].text, "To");
    EXPECT_EQ(found.controls[1].rect.left, 140);
    // The file's width is added to its left edge: 140 + 60 = 200.
    EXPECT_EQ(found.controls[1].rect.right, 200);
    EXPECT_EQ(found.controls[0].rect.right, 0);  // untouched: still laid out by the layer
    // The overrides are kept by module outside this test, so they are removed to leave the next
    // test with the registered texts.
    ClearLanguageOverrides(module);
    std::remove(path.c_str());
}

// Controls that share IDC_STATIC cannot be addressed by id, and submenus have none, so both are
// addressed by their number in the template. The same numbers must come out of RegisteredTexts and
// go into a language file.
TEST(LanguageFile, LabelsAndSubMenusAreCountedInOrderAndEnumeratedAsTheyAreReplaced)
{
    const HINSTANCE module = AfxGetInstanceHandle();
    DialogTemplate t;
    t.caption = "设备信息";
    // Labels count from 1 over the IDC_STATIC controls: the group box is 1, the empty static is 2
    // and the serial number's static is 3.
    t.controls = {{IDC_STATIC, ControlKind::GroupBox, "设备"}, {IDC_STATIC, ControlKind::Static, ""},
                  {IDC_STATIC, ControlKind::Static, "序列号"}, {1090, ControlKind::Edit, ""},
                  {1091, ControlKind::PushButton, "自动获取"}, {1092, ControlKind::Picture, "#300"}};
    RegisterDialog(module, 0x6C01, t);
    MenuTemplate menu;
    // Submenus are counted as they are met going down the tree, a submenu's own children before
    // its next neighbour: the file menu is 1, the recent files inside it 2 and the help menu 3.
    menu.items = {{0, "文件(&F)", MF_POPUP, {{57600, "新建(&N)"}, {0, "最近(&R)", MF_POPUP, {{57616, "文件1"}}}}},
                  {0, "帮助(&H)", MF_POPUP, {{57664, "关于(&A)..."}}}};
    RegisterMenu(module, 0x6C02, menu);

    const LanguageFile texts = RegisteredTexts(module);
    EXPECT_EQ(texts.dialogCaptions.at(0x6C01), "设备信息");
    EXPECT_EQ((texts.dialogLabels.at({0x6C01, 1})), "设备");
    // The number is 3 and not 2 because the empty label is counted although it is not listed.
    EXPECT_EQ((texts.dialogLabels.at({0x6C01, 3})), "序列号");
    EXPECT_EQ(texts.dialogLabels.count({0x6C01, 2}), 0u);    // no text to translate
    EXPECT_EQ(texts.dialogTexts.count({0x6C01, 1090}), 0u);  // no text to translate
    EXPECT_EQ(texts.dialogTexts.count({0x6C01, 1092}), 0u);  // a picture's bitmap id
    EXPECT_EQ((texts.dialogTexts.at({0x6C01, 1091})), "自动获取");
    EXPECT_EQ((texts.menuPopups.at({0x6C02, 2})), "最近(&R)");
    EXPECT_EQ((texts.menuPopups.at({0x6C02, 3})), "帮助(&H)");
    EXPECT_EQ((texts.menus.at({0x6C02, 57616})), "文件1");

    const std::string path = testing::TempDir() + "/language-labels-test.txt";
    // There is no [language] section here, and the file is still accepted. Only some of the texts
    // are replaced, so the others can be checked for staying as they were.
    std::ofstream(path) << "[dialog " << 0x6C01 << "]\nlabel.3=Serial number\n[menu " << 0x6C02
                        << "]\npopup.1=&File\npopup.3=&Help\n57600=&New\n";
    CString error;
    ASSERT_TRUE(LoadLanguageFile(module, path.c_str(), &error)) << error.GetString();
    DialogTemplate dialog;
    ASSERT_TRUE(FindDialog(module, 0x6C01, dialog));
    // A label that the file leaves out keeps its registered text.
    EXPECT_EQ(dialog.controls[0].text, "设备");
    EXPECT_EQ(dialog.controls[2].text, "Serial number");
    MenuTemplate found;
    ASSERT_TRUE(FindMenu(module, 0x6C02, found));
    EXPECT_EQ(found.items[0].text, "&File");
    EXPECT_EQ(found.items[0].children[0].text, "&New");
    // The second submenu was skipped between popup.1 and popup.3 and must not take either text.
    EXPECT_EQ(found.items[0].children[1].text, "最近(&R)");
    EXPECT_EQ(found.items[1].text, "&Help");
    // Removes the replaced texts again, since they belong to the module and would outlast the
    // test.
    ClearLanguageOverrides(module);
    std::remove(path.c_str());
}

}  // namespace
