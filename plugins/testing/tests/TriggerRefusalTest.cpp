// Every plug-in trigger page with a value it cannot build: the plug-in builds neither records nor
// text and says why, in the language the program gave it, for the program to show while the page
// stays open. Each plug-in is loaded from its .plu, set up with its defaults on a capture of one
// bus per channel and analysed, as a user does before choosing its trigger (or, for a page without
// a value, not yet set up); its page is then shown, the value typed, and the trigger asked for as
// the program asks at OK.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "PlugHost.h"
#include "platform/testkit/UiTestKit.h"

namespace fs = std::filesystem;

namespace {

constexpr int kChannels = 8;

struct Page {
    const char* plug;
    UINT kind;             // the radio that chooses the trigger kind typed into (0: none)
    UINT edit;             // the edit the value goes into (0: the page holds no value)
    const char* value;     // what the user types
    const char* english;   // a part of the English reason that shows the value was refused
    bool setUp = true;     // false: the page opened before the plug-in was set up
    bool analysed = true;  // false: and before a capture was analysed with it
};

// The plug-ins whose libraries show a trigger page, each with a value it cannot build.
const Page kPages[] = {
    {"I2C", 5009, 5013, "999", "999"},           // above 0xFF, as typed within the filter
    {"SSI", 0, 2015, "0x1FF", "0x1FF"},          // wider than the 8-bit frame
    {"SMBus", 4020, 4032, "5O", "5O"},           // a letter O for a zero
    {"PMBus", 4020, 4032, "0x", "0x"},           // the prefix alone
    {"SPI", 0, 20151, "0x1FF", "0x1FF"},         // wider than the 8-bit word
    {"DigRF", 0, 29900, "zz", "zz"},             // no number
    {"Spiform", 0, 2035, "ERASE", "ERASE"},      // no command of the list
    {"IIS", 0, 4000, "0x12,'ab'", "'ab'"},       // a word of the sequence is no character
    {"PS2", 0, 4000, "256", "256"},              // above one byte
    {"LIN", 4024, 4000, "'ab'", "ID"},           // an identifier that is no character
    {"Clockline", 0, 4004, "0x1FF", "0x1FF"},    // wider than the 8-bit word
    {"HART", 1043, 1044, "zz", "not a number"},  // trigger data that is no number
    {"OpenTherm", 1043, 1044, "zz", "not a number"},
    // Pages without a value build on any set-up plug-in; before it they cannot.
    {"Bareframe", 0, 0, "", "buses are not resolved", true, false},  // SHT11: buses not analysed
    {"Monowire", 0, 0, "", "sample rate", false},                    // no rate to time the pulses by
    // A good value on buses not yet analysed: a trigger on no channel would never fire.
    {"SPI", 0, 20151, "0x12", "bus is not resolved", true, false},
    {"DigRF", 0, 29900, "0x12", "bus is not resolved", true, false},
    {"Spiform", 0, 2035, "READ", "bus is not resolved", true, false},
    {"LIN", 4024, 4000, "0x12", "bus is not resolved", true, false},
};

bool HasNonAscii(const CString& text)
{
    const char* s = text.GetString();
    return std::any_of(s, s + text.GetLength(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The plug-in loaded in `language`, set up with its defaults and analysed on flat lines as the page
// asks.
struct SetUpPlug {
    CPlugHost host;
    PlugBusArray buses = OneBusPerChannel(kChannels);
    PlugCaptureInfo info;
    CDynamicLibrary library;  // the same library again, for its refusal export

    SetUpPlug(const std::string& path, int language, const Page& page) : library(path.c_str())
    {
        info.Buses = &buses;
        info.SampleRate = 1e6f;
        if (!host.Load(path)) return;
        host.Plug().SetLanguage(language);
        if (!page.setUp) return;
        host.SetCapture(CSignalBuilder(kChannels).Build(1000), 1e6, kChannels);
        vyn::testkit::FakeDialogs boxes;  // a setup that cannot take the defaults says so here
        if (host.Setup({}) && page.analysed) host.Analyze();
    }

    // The trigger as the program asks for it at OK: records, then text (into *built when there
    // are either); and the reason.
    CString AskTrigger(std::string* built)
    {
        std::vector<char> table(kPlugTriggerTableBytes, 0);
        std::vector<char> text(kPlugTriggerTextBytes, 0);
        text[0] = static_cast<char>(kPlugTriggerTextRequest);
        const int records = host.Plug().GetTrigger(table.data());
        const int hasText = host.Plug().GetTrigger(text.data());
        built->clear();
        if (records > 0) *built = std::to_string(records) + " records";
        if (hasText != 0) *built += text.data();
        auto refusal = library.Function<TriggerRefusalProc>(kTriggerRefusalSymbol);
        if (refusal == nullptr) return "(no refusal export)";
        char reason[1024] = {};
        refusal(&host.Plug(), reason, sizeof reason);
        return reason;
    }
};

std::string PlugPath(const char* name) { return std::string(VYN_PLUG_FOLDER) + "/" + name + ".plu"; }

TEST(TriggerRefusal, EveryPageSaysWhyItsValueBuildsNoTriggerInTheProgramsLanguage)
{
    for (const Page& page : kPages) {
        for (const int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
            const bool chinese = language == kPlugLanguageChinese;
            SCOPED_TRACE(std::string(page.plug) + (chinese ? " zh" : " en"));
            SetUpPlug plug(PlugPath(page.plug), language, page);
            ASSERT_TRUE(plug.library.IsOpen()) << plug.host.Error();
            CWnd sheet;
            ASSERT_TRUE(sheet.CreateEx(0, nullptr, "trigger", WS_POPUP, CRect(0, 0, 640, 480), nullptr, 0));
            CWnd* shown = plug.host.Plug().ShowTrigger(&plug.info, &sheet);
            ASSERT_NE(shown, nullptr);
            if (page.kind != 0) vyn::testkit::Click(*shown, page.kind);
            if (page.edit != 0) vyn::testkit::SetText(*shown, page.edit, page.value);

            std::string built;
            const CString reason = plug.AskTrigger(&built);
            EXPECT_EQ(built, "");
            EXPECT_FALSE(reason.IsEmpty());
            EXPECT_EQ(HasNonAscii(reason), chinese) << reason.GetString();
            if (page.english && !chinese) {
                EXPECT_NE(reason.Find(page.english), -1) << reason.GetString();
            }
        }
    }
}

// A plug-in that shows a trigger page and is missing from the table above would go untried.
TEST(TriggerRefusal, TheTableHoldsEveryPlugInWithATriggerPage)
{
    std::set<std::string> listed;
    for (const Page& page : kPages)
        listed.insert(page.plug);
    PlugBusArray buses = OneBusPerChannel(kChannels);
    PlugCaptureInfo info;
    info.Buses = &buses;
    info.SampleRate = 1e6f;
    int plugIns = 0;
    for (const fs::directory_entry& file : fs::directory_iterator(VYN_PLUG_FOLDER)) {
        if (file.path().extension() != ".plu") continue;
        CPlugHost host;
        if (!host.Load(file.path().string())) continue;  // a test build's own plug-in
        ++plugIns;
        CWnd sheet;
        ASSERT_TRUE(sheet.CreateEx(0, nullptr, "trigger", WS_POPUP, CRect(0, 0, 640, 480), nullptr, 0));
        const std::string name = file.path().stem().string();
        if (host.Plug().ShowTrigger(&info, &sheet) != nullptr) {
            EXPECT_EQ(listed.count(name), 1u) << name << " shows a trigger page";
        }
    }
    EXPECT_GE(plugIns, 40);
}

}  // namespace
