// The program's English texts: the language file reads, and with it no menu item, sub-menu title
// or string of the frame and view is left in the built-in language.
#include <gtest/gtest.h>

#include "ShellIds.h"
#include "ShellResources.h"
#include "platform/ui/LanguageFile.h"
#include "platform/ui/Resources.h"

namespace {

bool HasNonAscii(const CString& text)
{
    for (int i = 0; i < text.GetLength(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return true;
    return false;
}

// Items of a menu still in the built-in language, as "<path>: <text>".
void CollectUntranslated(const std::vector<vyn::ui::MenuTemplateItem>& items, const std::string& path,
                         std::vector<std::string>& left)
{
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string here = path + "." + std::to_string(i);
        // The built-in language keeps its own name beside the English one.
        if (HasNonAscii(items[i].text) && items[i].text.Find("(Chinese)") < 0)
            left.push_back(here + ": " + items[i].text.GetString());
        CollectUntranslated(items[i].children, here, left);
    }
}

TEST(ShellTexts, TheEnglishFileCoversEveryMenuAndString)
{
    RegisterShellResources();
    const HINSTANCE module = AfxGetInstanceHandle();
    CString error;
    ASSERT_TRUE(vyn::ui::LoadLanguageFile(module, VYN_SHELL_DIR "/English.lang", &error)) << error.GetString();
    std::vector<std::string> left;
    for (UINT id : {IDR_MAINFRAME, IDR_TAB_MENU}) {
        vyn::ui::MenuTemplate menu;
        ASSERT_TRUE(vyn::ui::FindMenu(module, id, menu));
        CollectUntranslated(menu.items, std::to_string(id), left);
    }
    for (UINT id : {IDS_STANDARD_BAR, IDS_TRIGGERED_COUNT, IDS_RATE_LABEL, IDS_LOW_LABEL, IDS_HIGH_LABEL,
                    IDS_NOT_TRIGGERED, IDS_ONLINE, IDS_OFFLINE, IDS_EXTERNAL_CLOCK, IDS_NOTHING_FOUND,
                    IDS_DARK_BACKGROUND_INK, IDS_PRINT_HEADER, IDS_CYMOMETER_BAR, IDS_CUSTOMIZE, IDS_MEASURE_PANE})
        if (HasNonAscii(ShellString(id))) left.push_back("string " + std::to_string(id));
    vyn::ui::ClearLanguageOverrides(module);
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
    EXPECT_EQ(ShellString(IDS_ONLINE), "在线");  // the built-in texts are back
}

}  // namespace
