/*
 * Tests the path from a trigger page's choice to a finished program: BuildTriggerTree turns
 * capability bits and plug-ins into numbered items, ChooseTriggerItem maps a number to a page, and
 * ConfirmTrigger builds the records and text. A fake plug-in with a fixed record count and text
 * stands at the plug-in end. The tree tests call the functions directly, while the confirm tests
 * share a fixture whose program, item number and error text live through successive confirms, so a
 * test can check that a refusal leaves the former program in force.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "ILogicPlug.h"
#include "platform/ui/CWnd.h"
#include "trigger/tests/TriggerTestSupport.h"
#include "triggeredit/TriggerConfirm.h"

namespace {

// A plug-in whose trigger page exists only once it has been set up, and whose trigger is a given
// number of records and a given text.
class FakeTriggerPlug : public ILogicPlug {
public:
    FakeTriggerPlug(int records, const char* text) : m_records(records), m_text(text) {}
    bool setUp = false;
    const char* reason = "";  // why it builds nothing, as its library's refusal export says

    // An assignment, not a comparison: showing the setup is what makes ShowTrigger hand out a page
    // from then on.
    BOOL ShowSetup(const PlugCaptureInfo*) override { return setUp = true; }
    BOOL Analyze(const PlugCaptureInfo*, PlugRowList*, ISampleSource*) override { return FALSE; }
    int GetItemText(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) override { return 1; }
    int Draw(CDC*, int, int, int, int, LONGLONG, LONGLONG) override { return 0; }
    BOOL Serialize(CArchive*) override { return TRUE; }
    CWnd* ShowTrigger(const PlugCaptureInfo*, CWnd*) override { return setUp ? &m_window : nullptr; }
    int GetTrigger(char* buffer) override
    {
        if (static_cast<unsigned char>(buffer[0]) == kPlugTriggerTextRequest) {
            std::strcpy(buffer, m_text);
            return std::strlen(m_text) > static_cast<size_t>(kPlugMinTriggerTextLength) ? 1 : 0;
        }
        auto* steps = reinterpret_cast<TriggerStep*>(buffer);
        // Writing stops at the table's size, but the return value is the count as given, so a fake
        // made with 300 claims them all without writing past the table. ThenStep is the index plus
        // one, so record 1 holds 2.
        for (int i = 0; i < m_records && i < kTriggerTableSize; ++i)
            steps[i].ThenStep = static_cast<BYTE>(i + 1);
        return m_records;
    }
    int SetLanguage(int) override { return 1; }
    int GetName(char* text) override { return static_cast<int>(std::strlen(std::strcpy(text, "Fake"))); }
    int GetDescription(char* text) override { return GetName(text); }
    int GetVersion(char* text) override { return GetName(text); }
    int GetId(char* text) override { return GetName(text); }

private:
    int m_records;
    const char* m_text;
    CWnd m_window;  // a page without a window: the tree only asks whether there is one
};

// The refusal export of the fake plug-in's library.
int FakeRefusal(ILogicPlug* plug, char* text, int size)
{
    // The cast holds only for a FakeTriggerPlug, so this export must be paired with no other
    // plug-in. snprintf cuts a long reason to fit; size must be at least 1, because text[0] is
    // read next.
    std::snprintf(text, static_cast<size_t>(size), "%s", static_cast<FakeTriggerPlug*>(plug)->reason);
    return text[0] != '\0' ? 1 : 0;
}

// Item numbers below the given item, depth first, each parent ahead of its children; the item's
// own number is left out. A group 2 holding 18 and 34 gives 2, 18, 34.
std::vector<int> ItemsOf(const TriggerTreeItem& item)
{
    std::vector<int> items;
    for (const TriggerTreeItem& child : item.children) {
        items.push_back(child.itemData);
        for (int grandChild : ItemsOf(child))
            items.push_back(grandChild);
    }
    return items;
}

// A child's number is its group's plus a multiple of 16, so group 2 holds 18, 34 and 50. In
// 0x300e, bits 1 to 3 give those three, bit 12 the plug-in group 7 and bit 13 item 8. A plug-in
// without a page still takes up its number, so SPI, second in the list, is 39.
TEST(TriggerTypeTree, ItemsFollowTheCapabilitiesAndThePlugInsWithAPage)
{
    FakeTriggerPlug notSetUp(1, "");
    FakeTriggerPlug spi(1, "");
    spi.setUp = true;
    const std::vector<TriggerPlugIn> plugIns = {{"I2C", &notSetUp}, {"SPI", &spi}};
    struct Case {
        DWORD caps;
        std::vector<int> items;
    };
    const Case cases[] = {
        {0x0001, {1}},
        {0x4003, {17, 1, 2, 18}},
        {0x0ff0, {3, 19, 35, 4, 20, 36, 5, 21, 37, 53, 6}},
        {0x300e, {2, 18, 34, 50, 7, 39, 8}},  // only the set-up plug-in, item data 23 + 16
        {0x0000, {}},
    };
    for (const Case& c : cases) {
        const TriggerTreeItem root = BuildTriggerTree(c.caps, plugIns, nullptr, nullptr);
        EXPECT_EQ(root.textStringId, static_cast<UINT>(kTriggerTreeRootText));
        EXPECT_EQ(ItemsOf(root), c.items) << std::hex << c.caps;
    }
    const TriggerTreeItem root = BuildTriggerTree(0x1000, plugIns, nullptr, nullptr);
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_TRUE(root.children[0].expanded);
    EXPECT_STREQ(root.children[0].children[0].text, "SPI");
}

// Asks for items on a tree without External and with one plug-in. A group number resolves to its
// first child, 2 to 18 and 7 to 23, while a leaf such as 53 stands for itself. A number the tree
// lacks falls back to Immediately, item 1.
TEST(TriggerTypeTree, ChoosingAnItem)
{
    FakeTriggerPlug spi(1, "");
    spi.setUp = true;
    const std::vector<TriggerPlugIn> plugIns = {{"SPI", &spi}};
    const TriggerTreeItem root = BuildTriggerTree(0x3fff, plugIns, nullptr, nullptr);
    struct Case {
        int item;
        TriggerPageKind kind;
        int used;
        const char* type;
    };
    const Case cases[] = {
        {53, TriggerPageKind::Simple, 53, "Bdelay"},     {2, TriggerPageKind::Simple, 18, "Posedge"},
        {5, TriggerPageKind::Simple, 21, "DataWidth"},   {6, TriggerPageKind::Simple, 6, "DataCount"},
        {8, TriggerPageKind::StateMachine, 8, ""},       {7, TriggerPageKind::PlugIn, 23, ""},
        {17, TriggerPageKind::Simple, 1, "Immediately"},  // External is not in the capabilities
        {39, TriggerPageKind::Simple, 1, "Immediately"},  // no second plug-in
    };
    for (const Case& c : cases) {
        const TriggerPageChoice choice = ChooseTriggerItem(root, c.item);
        EXPECT_EQ(choice.kind, c.kind) << c.item;
        EXPECT_EQ(choice.itemData, c.used) << c.item;
        EXPECT_STREQ(choice.typeString, c.type) << c.item;
    }
    EXPECT_EQ(ChooseTriggerItem(root, 23).plugInIndex, 0);
}

class TriggerConfirmTest : public testing::Test {
protected:
    const FakeBusList buses{{"D", Channels({4, 5, 6, 7})}, {"C", Channels({0})}};
    CSimpleTriggerValues simple;
    CStateMachineModel stateMachine;
    FakeTriggerPlug plug{2, "plug-in trigger text"};
    std::vector<TriggerPlugIn> plugIns{{"SPI", &plug}};
    std::unique_ptr<TriggerProgram> program = std::make_unique<TriggerProgram>();
    int used = -1;
    CString error;
    CString programFolder = VYN_TEST_PROGRAM_DIR;

    // Builds the tree for the capabilities, confirms the item against it and checks the outcome.
    // It returns the fixture's one program, so references from two calls name the same object, and
    // a test must check the first result before confirming again. Only the fixture's own plug is
    // set up here; a test that lists another plug-in sets that one up itself.
    TriggerProgram& Confirm(DWORD caps, int item, bool expectOk = true)
    {
        plug.setUp = true;
        const TriggerTreeItem tree = BuildTriggerTree(caps, plugIns, nullptr, nullptr);
        const TriggerPageState page{.tree = tree,
                                    .itemData = item,
                                    .plugIns = plugIns,
                                    .buses = buses,
                                    .simple = simple,
                                    .stateMachine = stateMachine,
                                    .programFolder = programFolder};
        EXPECT_EQ(ConfirmTrigger(page, *program, used, error), expectOk ? TRUE : FALSE) << error.GetString();
        return *program;
    }
};

TEST_F(TriggerConfirmTest, PlugInGivesItsRecordsAndText)
{
    // 0x1001 offers Immediately and the plug-ins, and 23 is the first plug-in, 7 + 16. The fake
    // writes nothing but ThenStep, so record 1 must come back with 2.
    const TriggerProgram& out = Confirm(0x1001, 23);
    EXPECT_EQ(used, 23);
    EXPECT_EQ(out.count, 2);
    EXPECT_EQ(out.table[0].ProgramType, kTriggerPlugIn);
    EXPECT_EQ(out.table[1].ThenStep, 2);
    EXPECT_STREQ(out.text.data(), "plug-in trigger text");
}

// A plug-in that gives neither records nor a text long enough to count has built no trigger: a
// run would wait for ever. OK is refused with the plug-in's reason, or with the program's own when
// its library says none, and the program in force stays.
TEST_F(TriggerConfirmTest, PlugInThatBuildsNothingIsRefusedWithItsReason)
{
    // Puts a real program in force first: against an empty one, a program that was kept could not
    // be told from one that was cleared.
    Confirm(0x1001, 23);
    const std::unique_ptr<TriggerProgram> before = std::make_unique<TriggerProgram>(*program);
    FakeTriggerPlug nothing(0, "abc");
    nothing.setUp = true;
    nothing.reason = "地址“999”大于0xFF。";
    struct Case {
        TriggerPlugIn plugIn;
        const char* expected;
    };
    const Case cases[] = {
        {{"IIC", &nothing, &FakeRefusal}, "IIC触发未能建立。\n地址“999”大于0xFF。"},
        {{"IIC", &nothing, nullptr}, "IIC触发未能建立：触发页的设置不能生成触发。请检查触发值和插件的总线设置。"},
    };
    for (const Case& c : cases) {
        plugIns = {c.plugIn};
        // Reset because the first confirm left 23 here; a refusal must not write it.
        used = -1;
        Confirm(0x1001, 23, false);
        EXPECT_EQ(error, c.expected);
        EXPECT_EQ(used, -1);
        EXPECT_EQ(std::memcmp(program.get(), before.get(), sizeof(TriggerProgram)), 0);
    }
    nothing.reason = "";  // a library that has the export but no reason to give
    plugIns = {{"IIC", &nothing, &FakeRefusal}};
    Confirm(0x1001, 23, false);
    EXPECT_EQ(error, cases[1].expected);
}

TEST_F(TriggerConfirmTest, PlugInWithAnImpossibleCount)
{
    FakeTriggerPlug tooMany(300, "a long enough text");
    tooMany.setUp = true;
    plugIns = {{"B", &tooMany}};
    // The fake claims 300 records and fills in ThenStep, yet the program must end with a count of
    // 0 and with 0, not 6, in record 5. The confirm still succeeds, because the text is long
    // enough.
    const TriggerProgram& second = Confirm(0x1001, 23);
    EXPECT_EQ(second.count, 0);
    EXPECT_EQ(second.table[5].ThenStep, 0);
    EXPECT_STREQ(second.text.data(), "a long enough text");
}

TEST_F(TriggerConfirmTest, StateMachineAndSimpleTypes)
{
    stateMachine.Step(0).rows[0].kind = kConditionAny;
    const TriggerProgram& advanced = Confirm(0x2001, 8);
    EXPECT_EQ(used, 8);
    EXPECT_EQ(advanced.count, 1);
    EXPECT_EQ(advanced.table[0].ProgramType, kTriggerStateMachine);
    EXPECT_STREQ(advanced.text.data(), "step0:if(true){ goto step0;}else{ goto step0;}\r\n");

    simple.SetValue("Select1", "C");
    // This confirm overwrites the object that advanced refers to, which is why its checks stand
    // above.
    const TriggerProgram& edge = Confirm(0x0003, 18);
    EXPECT_EQ(used, 18);
    EXPECT_EQ(edge.table[0].ProgramType, kTriggerPosedge);
    EXPECT_GT(edge.count, 0);

    // The external trigger is the analyzer's input: no step, and the text that says so.
    const TriggerProgram& external = Confirm(0x4001, 17);
    EXPECT_EQ(used, 17);
    EXPECT_EQ(external.count, 0);
    EXPECT_STREQ(external.text.data(), kExternalTriggerText);
}

TEST_F(TriggerConfirmTest, UnsupportedChoiceCompilesAsImmediately)
{
    // 0x0001 offers Immediately alone, so item 8 is not in the tree; the confirm succeeds and
    // reports the item it really used, 1.
    const TriggerProgram& out = Confirm(0x0001, 8);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(out.count, 1);
    EXPECT_EQ(out.table[0].ProgramType, kTriggerImmediately);
}

TEST_F(TriggerConfirmTest, ChoiceThatDoesNotCompileKeepsTheOldProgram)
{
    // Item 1 compiles here with the fixture's program folder; the same request must fail at the
    // end of the test, once the folder is changed.
    Confirm(0x0001, 1);
    const std::unique_ptr<TriggerProgram> before = std::make_unique<TriggerProgram>(*program);
    simple.SetValue("Select1", "Q");
    Confirm(0x0003, 18, false);
    EXPECT_NE(error.Find("没有名为“Q”的总线"), -1) << error.GetString();
    EXPECT_EQ(std::memcmp(program.get(), before.get(), sizeof(TriggerProgram)), 0);
    // Item 18 was asked for, but used still tells of the program in force.
    EXPECT_EQ(used, 1);

    stateMachine.Step(0).rows[0].nameIndex = 5;  // no such bus
    Confirm(0x2001, 8, false);
    EXPECT_EQ(std::memcmp(program.get(), before.get(), sizeof(TriggerProgram)), 0);

    // The immediate trigger's program file is gone: the page says which, in the program's language.
    programFolder = "/nonexistent";
    Confirm(0x0001, 1, false);
    EXPECT_NE(error.Find("无法读取立即触发的程序“/nonexistent/ImmEx.dll”"), -1) << error.GetString();
    EXPECT_EQ(std::memcmp(program.get(), before.get(), sizeof(TriggerProgram)), 0);
}

}  // namespace
