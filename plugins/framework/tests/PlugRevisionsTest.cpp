// The earlier base revisions, each through a small fake plug-in: what ShowSetup keeps, what
// Serialize writes and applies, where the language goes and how GetTrigger answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "FakePlug.h"
#include "framework/PlugBaseRevisions.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

namespace {

// The settings section is two 32-bit integers, a version that must be 1 and then the value. Any
// other version makes loading fail, which the tests use as a damaged section.
struct FakeSettings {
    int value = 5;
    BOOL Serialize(CArchive& ar)
    {
        if (ar.IsStoring()) {
            ar << 1 << value;
            return TRUE;
        }
        int version = 0;
        ar >> version >> value;
        return version == 1;
    }
};

// Confirms (setting the value to 9) or cancels as told.
struct FakeSetupDlg {
    // The base creates the dialog inside ShowSetup, where a test can't reach the object, so the
    // answer and the template seen are static. They outlast a test, and one that changes the
    // answer must put IDOK back.
    static inline INT_PTR answer = IDOK;
    static inline UINT templateSeen = 0;
    FakeSettings* settings;
    FakeSetupDlg(const PlugCaptureInfo*, FakeSettings* s, int, UINT id, CWnd*) : settings(s) { templateSeen = id; }
    INT_PTR DoModal()
    {
        if (answer == IDOK) settings->value = 9;
        return answer;
    }
};

// Counts how often the base reads the page and always accepts its value.
class FakeTriggerDlg : public CPlugTriggerDlg {
public:
    int saves = 0;
    FakeTriggerDlg(FakeSettings*, UINT id, CWnd* parent) : CPlugTriggerDlg(id, parent) {}
    BOOL SaveTriggerSettings() override { return ++saves, TRUE; }
};

using OlderPlug = FakePlugOn<COlderPlugBase<FakeSettings, FakeSetupDlg, FakeTriggerDlg>>;
using NoTriggerPlug = FakePlugOn<CNoTriggerPlugBase<FakeSettings, FakeSetupDlg>>;

class SeventeenSlotPlug : public FakePlugOn<CSeventeenSlotPlugBase<FakeSettings, FakeSetupDlg, FakeTriggerDlg>> {
public:
    CString program = "trigger_0 : if( CAN == 1 )";
    BOOL builderResult = TRUE;
    // The lambda fills the text even when it reports failure, so AnswerTextTrigger has to go by
    // the returned result.
    int GetTrigger(char* buffer) override
    {
        return AnswerTextTrigger(buffer, [this](CString* text) {
            *text = program;
            return builderResult;
        });
    }
};

std::vector<BYTE> Store(ILogicPlug& plug)
{
    // The archive lives in its own scope because it may buffer what is written until it is closed;
    // the bytes are taken from the file only after that.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        EXPECT_TRUE(plug.Serialize(&ar));
    }
    return file.Detach();
}

// The bytes are taken by value because the memory file works on a writable buffer, which must live
// until the archive is done with it.
BOOL Load(ILogicPlug& plug, std::vector<BYTE> bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    return plug.Serialize(&ar);
}

// Version 1 and the default value 5, each as a little-endian 32-bit integer.
const std::vector<BYTE> kSection = {1, 0, 0, 0, 5, 0, 0, 0};

TEST(PlugRevisions, SeventeenSlotSetupKeepsNoCaptureInfo)
{
    PlugBusArray buses(1);
    PlugCaptureInfo info;
    info.Buses = &buses;
    info.SampleRate = 2e6f;
    for (INT_PTR answer : {IDOK, IDCANCEL}) {
        FakeSetupDlg::answer = answer;
        SeventeenSlotPlug plug;
        // Both answers are tried: OK applies once with the dialog's value 9, while cancel returns
        // FALSE, applies nothing and leaves the default 5.
        EXPECT_EQ(plug.ShowSetup(&info), answer == IDOK ? TRUE : FALSE);
        EXPECT_EQ(plug.applied, answer == IDOK ? 1 : 0);
        EXPECT_EQ(plug.GetSettings().value, answer == IDOK ? 9 : 5);
        // The sample rate is kept even after a cancel, whereas the buses are not there even when
        // the settings are applied.
        EXPECT_EQ(plug.SampleRate(), 2e6f);
        EXPECT_EQ(plug.busesWhenApplied, nullptr);
        EXPECT_EQ(FakeSetupDlg::templateSeen, 4000u);
    }
    FakeSetupDlg::answer = IDOK;
}

TEST(PlugRevisions, OlderRevisionKeepsTheCaptureInfoBeforeApplying)
{
    PlugBusArray buses(1);
    PlugCaptureInfo info;
    info.Buses = &buses;
    OlderPlug plug;
    plug.SetLanguage(1);
    EXPECT_TRUE(plug.ShowSetup(&info));
    // The fake notes the buses at the moment of applying, so this checks the order and not merely
    // that the info is kept in the end.
    EXPECT_EQ(plug.busesWhenApplied, &buses);
    EXPECT_EQ(FakeSetupDlg::templateSeen, 4001u);
    EXPECT_EQ(plug.GetTriggerDlg().Language(), 1);  // the language reaches the trigger page
}

TEST(PlugRevisions, SectionsAndWhenSettingsAreApplied)
{
    SeventeenSlotPlug seventeen;
    OlderPlug older;
    for (ILogicPlug* plug : std::initializer_list<ILogicPlug*>{&seventeen, &older})
        EXPECT_EQ(Store(*plug), kSection);
    // Storing (also from the acquisition thread's repeat saves) applies nothing; loading applies.
    EXPECT_EQ(seventeen.applied, 0);
    // The section holds 7 instead of the default 5, so the value must really come from the bytes.
    EXPECT_TRUE(Load(seventeen, {1, 0, 0, 0, 7, 0, 0, 0}));
    EXPECT_EQ(seventeen.applied, 1);
    EXPECT_EQ(seventeen.GetSettings().value, 7);
    // Version 2 is refused by the settings, and a failed load must not reach the apply step.
    EXPECT_FALSE(Load(older, {2, 0, 0, 0, 7, 0, 0, 0}));
    EXPECT_EQ(older.applied, 0);
}

TEST(PlugRevisions, SeventeenSlotLanguageStaysWithTheBase)
{
    SeventeenSlotPlug plug;
    EXPECT_EQ(plug.SetLanguage(1), 1);
    EXPECT_EQ(plug.Language(), 1);
    // The base reports language 1, but this revision's page keeps its Chinese default, unlike the
    // older revision, which passes the language on.
    EXPECT_EQ(plug.GetTriggerDlg().Language(), kPlugLanguageChinese);
}

TEST(PlugRevisions, SeventeenSlotTriggerIsTextOnly)
{
    std::vector<char> table(kPlugTriggerTableBytes, 0);
    std::vector<char> text(kPlugTriggerTextBytes, 0);
    struct Case {
        const char* program;
        BOOL builderResult;
        int result;
        const char* textAfter;
    } cases[] = {
        {"trigger_0 : if( CAN == 1 )", TRUE, 1, "trigger_0 : if( CAN == 1 )"},
        {"abcd", TRUE, 0, "abcd"},
        {"abcde", FALSE, 0, "\xFF"},
    };
    for (const Case& c : cases) {
        SeventeenSlotPlug plug;
        plug.program = c.program;
        plug.builderResult = c.builderResult;
        EXPECT_EQ(plug.GetTrigger(table.data()), 0) << c.program;
        // The table is shared by all rows and never cleared between them, so every byte must still
        // be zero after each table request.
        EXPECT_EQ(std::count(table.begin(), table.end(), 0), kPlugTriggerTableBytes) << c.program;
        text.assign(text.size(), 0);
        text[0] = static_cast<char>(kPlugTriggerTextRequest);
        EXPECT_EQ(plug.GetTrigger(text.data()), c.result) << c.program;
        EXPECT_STREQ(text.data(), c.textAfter) << c.program;
        // The page is read for the table request too, although that one always yields 0, hence two
        // saves per row.
        EXPECT_EQ(plug.GetTriggerDlg().saves, 2) << c.program;
    }
    OlderPlug older;  // the base's builders give nothing
    EXPECT_EQ(older.GetTrigger(table.data()), 0);
    text[0] = static_cast<char>(kPlugTriggerTextRequest);
    EXPECT_EQ(older.GetTrigger(text.data()), 0);
}

TEST(PlugRevisions, NoTriggerRevisionShowsNoPageAndWritesNothing)
{
    NoTriggerPlug plug;
    CWnd host;
    // A real parent window is supplied, so the null result below can't be blamed on a missing
    // host.
    ASSERT_TRUE(host.CreateEx(0, nullptr, "trigger", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0));
    EXPECT_EQ(plug.ShowTrigger(nullptr, &host), nullptr);
    EXPECT_EQ(plug.GetTriggerDlg().GetSafeHwnd(), nullptr);
    std::vector<char> table(kPlugTriggerTableBytes, 0);
    EXPECT_EQ(plug.GetTrigger(table.data()), 0);
    EXPECT_EQ(std::count(table.begin(), table.end(), 0), kPlugTriggerTableBytes);
    std::vector<char> text(kPlugTriggerTextBytes, 0);
    text[0] = static_cast<char>(kPlugTriggerTextRequest);
    EXPECT_EQ(plug.GetTrigger(text.data()), 0);
    // The request byte is still in place, which shows that a refused text request leaves the
    // buffer's first byte alone.
    EXPECT_EQ(static_cast<unsigned char>(text[0]), kPlugTriggerTextRequest);
    EXPECT_EQ(Store(plug), kSection);  // the rest is the current base's
}

}  // namespace
