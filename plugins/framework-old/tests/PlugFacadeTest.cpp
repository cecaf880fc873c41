// The old framework's facade through a small fake plug-in: modeless windows kept across calls and
// rebuilt after a language change, the used flags and the section they decide, the trigger
// forwarding and the build table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework-old/HelpTopics.h"
#include "framework-old/OldPlug.h"
#include "framework-old/PlugFacade.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/UiTestKit.h"

namespace {

// Builds shaped as the older plug-ins' (two-wire, synchronous serial, CF, A/D): sections with and
// without flags, with and without a trigger page.
constexpr FacadeBuild kI2cFacadeBuild{2000, 5001, 5000, 5003, "3.15", "IIC"};
// This build has four non-zero dialog ids, so BuildTable runs it with a trigger page, as it does
// the first build.
constexpr FacadeBuild kSsiFacadeBuild{2012, 2014, 2008, 2015, "3.15", "SSI"};
// The two zero ids mean there is no trigger page. With kSettingsAlways the section carries no used
// flags, only its leading number and the settings record, {1, 3}.
constexpr FacadeBuild kCfFacadeBuild{4000, 4001, 0, 0, "3.05", "CF", FacadeBuild::kSettingsAlways};
// No trigger page here either, but the used flags are stored. The closing 2 comes back as the
// first number of the section, {2, 1, 0, 3}, where the other builds tested write 1.
constexpr FacadeBuild kAdFacadeBuild{1000, 1001, 0, 0, "3.10", "AD", FacadeBuild::kFlaggedRecords, 2};

// Gives fixed answers that differ between the two builder calls, so a test can tell from the
// buffer and the return value which one the facade made.
class FakeBuilder : public CTriggerBuilder {
public:
    int BuildTriggerRecords(BYTE* table) override
    {
        table[0] = 0x5A;
        return 2;
    }
    // The label goes in as "start_0" while the test reads back "start", which shows that the zero
    // suffix is dropped on the way to the caller.
    int BuildTriggerProgram(char* buffer) override { return CopyProgram(buffer, "start_0 : if( SDA == 0 )"); }
};

// A setup dialog whose whole record is one int, so a section's length shows directly whether the
// record was written. The counters record how often the facade created the window and shared the
// channels.
class FakeSetup : public COldSetupDlg {
public:
    FakeSetup() { UseHelpTopic(kI2cSetupTopic, kI2cSetupHelpButton); }
    CBusAnalyzer analyzer;
    int choice = 3;  // the settings record
    int created = 0;
    int sharedChannels = 0;
    CBusAnalyzer& Analyzer() override { return analyzer; }
    void SerializeSettings(CArchive& ar, int) override
    {
        if (ar.IsStoring())
            ar << choice;
        else
            ar >> choice;
    }
    void ShareTriggerChannels(COldTriggerDlg&) override { ++sharedChannels; }
    // The comma operator counts the creation first and still returns the base class's answer.
    BOOL OnInitDialog() override { return ++created, COldSetupDlg::OnInitDialog(); }
    using COldSetupDlg::OnCancel;
    using COldSetupDlg::OnOK;
};

// The trigger counterpart of FakeSetup: one int as its record and a creation counter. Setting
// valid to FALSE makes the page refuse to hand its settings to the builder.
class FakeTrigger : public COldTriggerDlg {
public:
    FakeTrigger() { UseHelpTopic(kI2cTriggerTopic); }
    FakeBuilder builder;
    BOOL valid = TRUE;
    int address = 0x50;
    int created = 0;
    CTriggerBuilder& Builder() override { return builder; }
    BOOL SaveToBuilder() override { return valid; }
    void SerializeTrigger(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << address;
        else
            ar >> address;
    }
    BOOL OnInitDialog() override { return ++created, COldTriggerDlg::OnInitDialog(); }
};

// A window can be created from an id only after a template is registered under it, so the fixture
// does this before any test shows a dialog.
void RegisterTemplate(UINT id, const char* caption, DWORD style)
{
    vyn::ui::DialogTemplate dialog;
    dialog.caption = caption;
    dialog.style = style;
    vyn::ui::RegisterDialog(AfxGetInstanceHandle(), id, dialog);
}

// Builds a facade around the two fakes and keeps plain pointers to them for inspection. The facade
// owns both dialogs, so the pointers are good only as long as plug lives; trigger is null when the
// fixture is made without a trigger page.
struct FacadeFixture {
    FakeSetup* setup;
    FakeTrigger* trigger;
    std::unique_ptr<CPlugFacade> plug;

    explicit FacadeFixture(const FacadeBuild& build = kI2cFacadeBuild, bool withTrigger = true)
    {
        // The captions differ by language, so SetupCaption tells which template the current window
        // was built from.
        for (UINT id : {build.setupChinese, build.setupEnglish})
            RegisterTemplate(id, id == build.setupChinese ? "设置" : "Settings", WS_POPUP | WS_CAPTION);
        // An id of 0 means the build has no such page, so nothing is registered for it.
        for (UINT id : {build.triggerChinese, build.triggerEnglish})
            if (id != 0) RegisterTemplate(id, "Trigger", WS_CHILD);
        auto ownedSetup = std::make_unique<FakeSetup>();
        auto ownedTrigger = withTrigger ? std::make_unique<FakeTrigger>() : nullptr;
        // The addresses must be taken before the move below, which leaves both owning pointers
        // empty.
        setup = ownedSetup.get();
        trigger = ownedTrigger.get();
        plug = std::make_unique<CPlugFacade>(build, std::move(ownedSetup), std::move(ownedTrigger));
    }
    CString SetupCaption() const
    {
        CString caption;
        setup->GetWindowText(caption);
        return caption;
    }
    // Serialises the facade into memory and returns the section as 4-byte ints, the unit in which
    // the expectations are written.
    std::vector<int> Store()
    {
        CMemFile file;
        {
            // The inner scope closes the archive before Detach, because the archive buffers its
            // output and flushes it when destroyed.
            CArchive ar(&file, CArchive::store);
            EXPECT_TRUE(plug->Serialize(&ar));
        }
        const std::vector<BYTE> bytes = file.Detach();
        std::vector<int> ints(bytes.size() / 4);
        std::memcpy(ints.data(), bytes.data(), ints.size() * 4);
        return ints;
    }
    // The reverse of Store: the ints are read back as raw bytes, so a list must hold as many
    // records as its flags announce.
    void Load(const std::vector<int>& ints)
    {
        CMemFile file(reinterpret_cast<const BYTE*>(ints.data()), static_cast<UINT>(ints.size() * 4));
        CArchive ar(&file, CArchive::load);
        EXPECT_TRUE(plug->Serialize(&ar));
    }
};

// The creation counters carry this test: showing a window twice leaves its counter alone, and a
// language change raises it by one at the next show, so both end at 2.
TEST(PlugFacade, WindowsLiveOnAndAreRebuiltOnlyAfterALanguageChange)
{
    FacadeFixture f;
    EXPECT_EQ(f.plug->SetLanguage(kPlugLanguageChinese), 1);
    EXPECT_FALSE(f.plug->SetupDirty());
    EXPECT_FALSE(f.plug->TriggerDirty());

    EXPECT_FALSE(f.plug->ShowSetup(nullptr));  // shown, nothing confirmed yet
    EXPECT_EQ(f.setup->created, 1);
    EXPECT_EQ(f.SetupCaption(), "设置");
    EXPECT_TRUE(f.setup->IsWindowVisible());
    // Written straight into the dialog, so a rebuilt or reset dialog would show up as a lost 7
    // after the second ShowSetup.
    f.setup->choice = 7;  // the user's choice in the open window
    const HWND first = f.setup->GetSafeHwnd();
    f.plug->ShowSetup(nullptr);
    EXPECT_EQ(f.setup->created, 1);
    EXPECT_EQ(f.setup->GetSafeHwnd(), first);
    EXPECT_EQ(f.setup->choice, 7);

    // Usable as a parent only because ShowSetup has already created its window.
    CWnd& parent = *f.setup;  // a window the trigger page can be a child of
    EXPECT_EQ(f.plug->ShowTrigger(nullptr, &parent), f.trigger);
    EXPECT_EQ(f.trigger->created, 1);

    EXPECT_EQ(f.plug->SetLanguage(kPlugLanguageEnglish), 1);
    // The new language reaches both dialogs at once, while the windows stay marked as outdated
    // until each is shown again.
    EXPECT_TRUE(f.plug->SetupDirty());
    EXPECT_TRUE(f.plug->TriggerDirty());
    EXPECT_EQ(f.setup->m_language, kPlugLanguageEnglish);
    EXPECT_EQ(f.trigger->m_language, kPlugLanguageEnglish);
    f.plug->ShowSetup(nullptr);
    EXPECT_EQ(f.setup->created, 2);
    EXPECT_EQ(f.SetupCaption(), "Settings");
    EXPECT_FALSE(f.plug->SetupDirty());
    f.plug->ShowSetup(nullptr);
    EXPECT_EQ(f.setup->created, 2);
    f.plug->ShowTrigger(nullptr, &parent);
    f.plug->ShowTrigger(nullptr, &parent);
    EXPECT_EQ(f.trigger->created, 2);
}

// Cancel hides the window without a notice; OK hides it and sends exactly one. Neither destroys
// it.
TEST(PlugFacade, OnlyAConfirmationReachesTheHost)
{
    FacadeFixture f;
    int notices = 0;
    f.plug->SetConfirmedNotice([&] { ++notices; });
    EXPECT_FALSE(f.plug->ShowSetup(nullptr));
    f.setup->OnCancel();
    EXPECT_EQ(notices, 0);
    EXPECT_FALSE(f.setup->IsWindowVisible());
    f.plug->ShowSetup(nullptr);
    f.setup->OnOK();
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(f.setup->IsWindowVisible());
    EXPECT_NE(f.setup->GetSafeHwnd(), nullptr);  // kept for the next ShowSetup
}

// Asks for help three times, by the dialog's own button and by the standard command, with a
// language change after the first request.
TEST(PlugFacade, HelpOpensTheTopicInTheDialogsLanguage)
{
    vyn::testkit::FakeHelp help;
    FacadeFixture f;
    f.plug->ShowSetup(nullptr);
    f.setup->SendMessage(WM_COMMAND, MAKEWPARAM(kI2cSetupHelpButton, BN_CLICKED), 0);
    f.plug->SetLanguage(kPlugLanguageEnglish);
    // Shown again so that the window is rebuilt in English before the second request.
    f.plug->ShowSetup(nullptr);
    f.setup->SendMessage(WM_COMMAND, ID_HELP, 0);  // also what F1 becomes
    f.plug->ShowTrigger(nullptr, f.setup);
    f.trigger->SendMessage(WM_COMMAND, ID_HELP, 0);

    const CString folder = GetAppFolder();
    const struct {
        const char* language;
        const char* topic;
    } expected[] = {{"Chinese", kI2cSetupTopic}, {"English", kI2cSetupTopic}, {"English", kI2cTriggerTopic}};
    // An assertion that stops the test, since a surplus request would index past the end of
    // expected.
    ASSERT_EQ(help.requests.size(), std::size(expected));
    for (size_t i = 0; i < help.requests.size(); ++i) {
        EXPECT_EQ(help.requests[i].file, folder + "/Language/" + expected[i].language + "/vynTrace.chm") << i;
        EXPECT_EQ(help.requests[i].topic, expected[i].topic) << i;
    }
}

// A flagged section is a leading number, the settings flag, the trigger flag, then a record for
// each flag that is set. Analyze sets the first flag and GetTrigger the second, so the section
// grows from {1, 0, 0} to {1, 1, 0, 3} and then gains the address 0x50.
TEST(PlugFacade, SectionHoldsWhatWasUsed)
{
    PlugRowList rows;
    {
        FacadeFixture f;
        EXPECT_EQ(f.Store(), (std::vector<int>{1, 0, 0}));
        f.plug->Analyze(nullptr, &rows, nullptr);
        EXPECT_EQ(f.Store(), (std::vector<int>{1, 1, 0, 3}));
        std::vector<char> table(kPlugTriggerTableBytes, 0);
        f.plug->GetTrigger(table.data());
        EXPECT_EQ(f.Store(), (std::vector<int>{1, 1, 1, 3, 0x50}));
    }
    {
        FacadeFixture f;
        // With both flags 0 no record follows, and loading must leave both parts unused.
        f.Load({1, 0, 0});
        EXPECT_FALSE(f.plug->SettingsUsed());
        EXPECT_FALSE(f.plug->TriggerUsed());
        f.Load({1, 1, 1, 9, 0x22});
        EXPECT_EQ(f.setup->choice, 9);
        EXPECT_EQ(f.trigger->address, 0x22);
        EXPECT_EQ(f.Store(), (std::vector<int>{1, 1, 1, 9, 0x22}));
    }
    {
        // Analyze makes no difference to this build, since its settings are stored whether used or
        // not.
        FacadeFixture cf(kCfFacadeBuild, false);
        EXPECT_EQ(cf.Store(), (std::vector<int>{1, 3}));
        cf.plug->Analyze(nullptr, &rows, nullptr);
        EXPECT_EQ(cf.Store(), (std::vector<int>{1, 3}));
    }
    {
        FacadeFixture ad(kAdFacadeBuild, false);
        ad.plug->Analyze(nullptr, &rows, nullptr);
        // Without a trigger page the call returns 0 and leaves the trigger flag at 0, even with a
        // null buffer.
        EXPECT_EQ(ad.plug->GetTrigger(nullptr), 0);
        EXPECT_EQ(ad.Store(), (std::vector<int>{2, 1, 0, 3}));
        EXPECT_EQ(ad.plug->ShowTrigger(nullptr, nullptr), nullptr);
    }
}

// The first byte of the caller's buffer chooses the form: the request mark asks for the program
// text and returns 1, anything else here gets the byte table and the builder's own return value,
// 2.
TEST(PlugFacade, TriggerGoesToTheBuilder)
{
    FacadeFixture f;
    std::vector<char> table(kPlugTriggerTableBytes, 0);
    EXPECT_EQ(f.plug->GetTrigger(table.data()), 2);
    EXPECT_EQ(static_cast<unsigned char>(table[0]), 0x5A);
    std::vector<char> text(kPlugTriggerTextBytes, 0);
    text[0] = static_cast<char>(kPlugTriggerTextRequest);
    EXPECT_EQ(f.plug->GetTrigger(text.data()), 1);
    EXPECT_STREQ(text.data(), "start : if( SDA == 0 )");
    // One sharing for each GetTrigger so far, so the builder works with the channels currently set
    // up.
    EXPECT_EQ(f.setup->sharedChannels, 2);

    // When the page refuses, GetTrigger returns 0 before writing, so even the request mark is
    // still in place.
    f.trigger->valid = FALSE;
    text.assign(text.size(), 0);
    text[0] = static_cast<char>(kPlugTriggerTextRequest);
    EXPECT_EQ(f.plug->GetTrigger(text.data()), 0);
    EXPECT_EQ(static_cast<unsigned char>(text[0]), kPlugTriggerTextRequest);  // untouched
    EXPECT_EQ(text[1], 0);
}

TEST(PlugFacade, BuildTable)
{
    struct Case {
        const FacadeBuild& build;
        const char* version;
        const char* id;
    } cases[] = {{kI2cFacadeBuild, "3.15", "IIC"},
                 {kSsiFacadeBuild, "3.15", "SSI"},
                 {kCfFacadeBuild, "3.05", "CF"},
                 {kAdFacadeBuild, "3.10", "AD"}};
    for (const Case& c : cases) {
        // Only builds with a trigger id get a trigger page, which leaves it out for CF and AD.
        FacadeFixture f(c.build, c.build.triggerChinese != 0);
        char text[kPlugTextSize] = {};
        EXPECT_EQ(f.plug->GetVersion(text), 1);
        EXPECT_STREQ(text, c.version);
        EXPECT_EQ(f.plug->GetId(text), 1);
        EXPECT_STREQ(text, c.id);
    }
}

// The analyzer lives beside the dialog: the plug-in owns it and the dialog works on that one.
class FakeAnalyzerDlg : public COldAnalyzerDlg {
public:
    using COldAnalyzerDlg::COldAnalyzerDlg;
    void SerializeSettings(CArchive&, int) override {}
};

// Compares addresses, not contents, so a dialog working on its own copy of the analyzer would
// fail.
TEST(OldPlug, TheDialogWorksOnThePlugInsOwnAnalyzer)
{
    COldPlug<CBusAnalyzer, FakeAnalyzerDlg> plug(kCfFacadeBuild);
    EXPECT_EQ(&plug.SetupDialog().Analyzer(), &plug.GetAnalyzer());
    char id[kPlugTextSize];
    plug.GetId(id);
    EXPECT_STREQ(id, "CF");
}

}  // namespace
