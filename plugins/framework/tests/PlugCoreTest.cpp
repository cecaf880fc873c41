// The base's sequence of Analyze, the two-call trigger protocol and the reason a trigger that is
// not built is refused with, on a fake plug-in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/PlugCore.h"

// The plug-in library's refusal exports (framework/PlugRefusals.cpp).
extern "C" int VynPlugTriggerRefusal(ILogicPlug* plug, char* text, int size);
extern "C" int VynPlugAnalysisRefusal(ILogicPlug* plug, char* text, int size);

namespace {

// The hooks that matter return public members, so a test picks the failing step up front. Bus
// check, decode, rows and page save also append to calls, which shows the order and where the base
// stopped.
class FakePlug : public CPlugCore {
public:
    BOOL check = TRUE, decode = TRUE, rows = TRUE;
    BOOL programResult = TRUE;
    CString program = "step0:if(true){goto trigger;}";
    int records = 0;
    std::vector<const char*> calls;
    int triggerPageLanguage = 0;
    CString pageRefusal;     // what the page says when it refuses its value
    CString builderRefusal;  // what the builders say when they build nothing

    BOOL ShowSetup(const PlugCaptureInfo*) override { return FALSE; }
    int GetItemText(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) override { return 1; }
    int Draw(CDC*, int, int, int, int, LONGLONG, LONGLONG) override { return 0; }
    BOOL Serialize(CArchive*) override { return TRUE; }
    CWnd* ShowTrigger(const PlugCaptureInfo*, CWnd*) override { return nullptr; }
    int GetName(char*) override { return 1; }
    int GetDescription(char*) override { return 1; }
    int GetVersion(char*) override { return 1; }
    int GetId(char*) override { return 1; }
    BOOL ApplySettings() override { return TRUE; }
    CString busRefusal;  // what CheckBuses says when it refuses
    // The fake gives its own reason only when it fails and busRefusal has text. With an empty
    // busRefusal it just returns FALSE, and the base has to supply the general reason.
    BOOL CheckBuses() override
    {
        calls.push_back("check");
        if (!check && !busRefusal.IsEmpty()) RefuseAnalysis("fake", busRefusal);
        return check;
    }
    BOOL Decode() override { return calls.push_back("decode"), decode; }
    BOOL GetRows(PlugRowList*) override { return calls.push_back("rows"), rows; }
    // The text is handed over even when the result is FALSE, so the base must go by the result and
    // not by whether the string is filled.
    BOOL BuildTriggerProgram(CString* text) override
    {
        *text = program;
        if (!programResult && !builderRefusal.IsEmpty()) RefuseTrigger("fake", builderRefusal);
        return programResult;
    }
    // The 0xAB mark is written even with zero records, so a test can tell "the builder ran and
    // built nothing" from "the builder never ran".
    int BuildTriggerRecords(BYTE* table) override
    {
        table[0] = 0xAB;
        if (records == 0 && !builderRefusal.IsEmpty()) RefuseTrigger("fake", builderRefusal);
        return records;
    }

protected:
    // An empty string accepts the page's value; any other text refuses it and is the reason
    // itself.
    CString SaveTriggerSettings() override
    {
        calls.push_back("save");
        return pageRefusal;
    }
    void SetTriggerDialogLanguage(int codePage) override { triggerPageLanguage = codePage; }
};

TEST(PlugCore, AnalyzeStopsAtTheFirstFailingStep)
{
    struct Case {
        BOOL check, decode, rows;
        BOOL result;
        std::vector<const char*> calls;
    } cases[] = {
        {TRUE, TRUE, TRUE, TRUE, {"check", "decode", "rows"}},
        {FALSE, TRUE, TRUE, FALSE, {"check"}},
        {TRUE, FALSE, TRUE, FALSE, {"check", "decode"}},
        {TRUE, TRUE, FALSE, FALSE, {"check", "decode", "rows"}},
    };
    for (const Case& c : cases) {
        FakePlug plug;
        plug.check = c.check, plug.decode = c.decode, plug.rows = c.rows;
        PlugRowList rows;
        // A stale count that no fake hook touches: finding 0 afterwards shows that Analyze empties
        // the list itself, also when it stops before GetRows.
        rows.Count = 7;
        PlugCaptureInfo info;
        info.SampleRate = 1e6f;
        EXPECT_EQ(plug.Analyze(&info, &rows, nullptr), c.result);
        EXPECT_EQ(rows.Count, 0);
        EXPECT_EQ(plug.calls, c.calls);
        // The rate is kept even in the row where the bus check, the first hook, already fails.
        EXPECT_EQ(plug.SampleRate(), 1e6f);
    }
}

// An Analyze that refuses the capture gives the program its reason through the library's export:
// the rate's, the plug-in's own for its buses, else the general one, in the plug-in's language.
// One that decoded, or decoded nothing, has none, also after a refusal before it.
TEST(PlugCore, ARefusedCaptureIsRefusedWithItsReason)
{
    struct Case {
        const char* name;
        // The row with rate -1 leaves check and decode TRUE, so its refusal can only come from the
        // base's own test of the rate.
        float rate;
        BOOL check, decode;
        const char* busRefusal;
        int language;
        const char* reason;  // a part of it; "" for none
    } cases[] = {
        {"the plug-in's reason", 1e6f, FALSE, TRUE, "时钟：总线“A”有4个通道，需要1个通道。", kPlugLanguageChinese,
         "时钟：总线“A”有4个通道，需要1个通道。"},
        {"the general reason", 1e6f, FALSE, TRUE, "", kPlugLanguageChinese, "所选的总线不适合本解码器。"},
        {"the general reason in English", 1e6f, FALSE, TRUE, "", kPlugLanguageEnglish,
         "the chosen buses do not fit the decoder"},
        {"a rate no decoder takes", -1.0f, TRUE, TRUE, "", kPlugLanguageChinese, "采样率 -1 次/秒不在"},
        {"nothing decoded", 1e6f, TRUE, FALSE, "", kPlugLanguageChinese, ""},
        {"decoded", 1e6f, TRUE, TRUE, "", kPlugLanguageChinese, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlug plug;
        plug.SetLanguage(c.language);
        PlugCaptureInfo info;
        info.SampleRate = 1e6f;
        PlugRowList rows;
        // A first refused run leaves a reason behind. Without a reset at the start of the next
        // Analyze, the "decoded" and "nothing decoded" rows would still report this earlier text.
        plug.check = FALSE;
        plug.busRefusal = "an earlier refusal";
        EXPECT_FALSE(plug.Analyze(&info, &rows, nullptr));
        plug.check = c.check, plug.decode = c.decode, plug.busRefusal = c.busRefusal;
        info.SampleRate = c.rate;
        // The result is not checked here: "nothing decoded" also returns FALSE, yet must carry no
        // reason, so only the export tells a refusal from a failed decode.
        plug.Analyze(&info, &rows, nullptr);
        // The filler shows that the export writes an empty string when there is no reason, instead
        // of leaving the buffer as it was.
        char reason[kPlugRefusalSize] = "left";
        const int has = VynPlugAnalysisRefusal(&plug, reason, sizeof reason);
        EXPECT_EQ(has, *c.reason != '\0' ? 1 : 0) << reason;
        // The general reasons are compared by a part of their text. An empty part would be found
        // in any string, so the rows without a reason need an exact comparison.
        if (*c.reason != '\0')
            EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << reason;
        else
            EXPECT_STREQ(reason, "");
    }
}

TEST(PlugCore, TwoCallTriggerProtocol)
{
    // GetTrigger is given no size, so the caller must supply buffers of the full agreed length for
    // both kinds of request.
    std::vector<char> table(kPlugTriggerTableBytes, 0);
    std::vector<char> text(kPlugTriggerTextBytes, 0);
    struct Case {
        const char* name;
        const char* program;
        BOOL programResult;
        // The result depends on the length, not on whether text was copied: "abcd" reaches the
        // buffer but gives 0, while "abcde", one character longer, gives 1.
        int textResult;
        const char* textAfter;
    } cases[] = {
        {"a program is copied", "step0:if(true){goto trigger;}", TRUE, 1, "step0:if(true){goto trigger;}"},
        {"four characters are no text", "abcd", TRUE, 0, "abcd"},
        {"five characters are", "abcde", TRUE, 1, "abcde"},
        {"no program leaves the buffer", "ignored", FALSE, 0, "\xFF"},
    };
    for (const Case& c : cases) {
        FakePlug plug;
        plug.records = 3;
        plug.program = c.program;
        plug.programResult = c.programResult;
        // The first byte selects the kind of request, and the round before left 0xAB in it, so it
        // is cleared before the table is asked for again.
        table[0] = 0;
        EXPECT_EQ(plug.GetTrigger(table.data()), 3) << c.name;
        EXPECT_EQ(static_cast<unsigned char>(table[0]), 0xAB) << c.name;
        // Clearing the whole buffer ends the string right after the request byte. When nothing is
        // written, the text therefore reads back as just "\xFF".
        text.assign(text.size(), 0);
        text[0] = static_cast<char>(kPlugTriggerTextRequest);
        EXPECT_EQ(plug.GetTrigger(text.data()), c.textResult) << c.name;
        EXPECT_STREQ(text.data(), c.textAfter) << c.name;
        // Both requests read the page once each, whether or not a program comes out, so two saves
        // are expected in every row.
        EXPECT_EQ(plug.calls, (std::vector<const char*>{"save", "save"})) << c.name;
    }
    FakePlug plug;
    // The fake's builder writes to table[0] unconditionally, so null has to be caught before any
    // builder is called.
    EXPECT_EQ(plug.GetTrigger(nullptr), 0);
    EXPECT_EQ(plug.calls, (std::vector<const char*>{"save"}));  // the page is read even so
}

// A page that refuses its value or a builder that builds nothing gives the reason the library's
// export hands to the program; each request starts without one, so a trigger built later has none.
TEST(PlugCore, ATriggerNotBuiltIsRefusedWithThePagesOrTheBuildersReason)
{
    std::vector<char> table(kPlugTriggerTableBytes, 0);
    std::vector<char> text(kPlugTriggerTextBytes, 0);
    // Reads the reason and checks that the return value and the text agree: nonzero goes with a
    // filled buffer, zero with an emptied one. The "left" filler would expose a buffer that was
    // not written.
    auto refusal = [](FakePlug& plug) {
        char reason[64] = "left";
        const int has = VynPlugTriggerRefusal(&plug, reason, sizeof reason);
        EXPECT_EQ(has != 0, reason[0] != '\0');
        return std::string(reason);
    };
    struct Case {
        const char* name;
        const char* page;
        const char* builder;
        int records;
        BOOL program;
        const char* reason;
    } cases[] = {
        {"the page refuses its value", "触发数据“zz”不是8位以内的数值。", "", 3, TRUE,
         "触发数据“zz”不是8位以内的数值。"},
        {"the builders build nothing", "", "The address \"999\" is above 0xFF.", 0, FALSE,
         "The address \"999\" is above 0xFF."},
        {"a builder that says nothing", "", "", 0, FALSE, ""},
        {"built", "", "not asked for", 3, TRUE, ""},
    };
    for (const Case& c : cases) {
        FakePlug plug;
        plug.pageRefusal = c.page;
        // In the "built" row this text is set but never used, because the fake's builders refuse
        // only when they build nothing.
        plug.builderRefusal = c.builder;
        plug.records = c.records;
        plug.programResult = c.program;
        const bool pageRefuses = *c.page != '\0';
        table[0] = 0;
        // A refusing page wins over the builders: its row has 3 records ready and still expects 0.
        EXPECT_EQ(plug.GetTrigger(table.data()), pageRefuses ? 0 : c.records) << c.name;
        EXPECT_EQ(static_cast<unsigned char>(table[0]), pageRefuses ? 0 : 0xAB) << c.name;  // no builder ran
        text.assign(text.size(), 0);
        text[0] = static_cast<char>(kPlugTriggerTextRequest);
        EXPECT_EQ(plug.GetTrigger(text.data()), pageRefuses || !c.program ? 0 : 1) << c.name;
        // The reason is read after the text request, and each request starts afresh, so for the
        // builders' row it comes from BuildTriggerProgram and not from the table call before it.
        EXPECT_EQ(refusal(plug), c.reason) << c.name;
    }
    // A short buffer gets the reason cut, whole characters only; null gets nothing.
    FakePlug plug;
    // Each of these characters takes three bytes in UTF-8. Eight bytes leave seven beside the
    // terminator, so two characters (6 bytes) fit and a third (9) does not.
    plug.pageRefusal = "触发数据";
    plug.GetTrigger(table.data());
    char shortBuffer[8] = "";
    EXPECT_EQ(VynPlugTriggerRefusal(&plug, shortBuffer, sizeof shortBuffer), 1);
    EXPECT_STREQ(shortBuffer, "触发");
    // The reason is still there, but without a buffer the export reports 0, whatever size is
    // passed.
    EXPECT_EQ(VynPlugTriggerRefusal(&plug, nullptr, 8), 0);
}

TEST(PlugCore, LanguageIsDefinedFromTheStartAndReachesTheTriggerPage)
{
    FakePlug plug;
    EXPECT_EQ(plug.Language(), kPlugLanguageChinese);
    EXPECT_EQ(plug.SetLanguage(1), 1);
    EXPECT_EQ(plug.Language(), 1);
    // The member starts at 0, so a 1 here proves that SetLanguage passed the language on to the
    // page's hook.
    EXPECT_EQ(plug.triggerPageLanguage, 1);
    EXPECT_EQ(PlugDialogResource(kPlugSetupDialog, 1), 4001);
    EXPECT_EQ(PlugDialogResource(kPlugTriggerDialog, kPlugLanguageChinese), 4002);
}

}  // namespace
