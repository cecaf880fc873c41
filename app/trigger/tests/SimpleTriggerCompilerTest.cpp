/*
 * Compiles filled-in trigger forms against a small fixed bus list and compares the table records
 * and the script text with exact expectations. Records and text come from two separate calls on
 * the same form, and both report a refusal through the compiler's last error. Refused forms are
 * run in Chinese and in English, since the message has to follow the program's language. The
 * remaining tests cover the limits: the longest time the timer can count and the longest value
 * queue the table can hold.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Resources.h"
#include "trigger/SimpleTriggerCompiler.h"
#include "trigger/tests/TriggerTestSupport.h"

namespace {

using namespace bits;

// The English texts of the trigger editor, the compilers' refusals among them.
constexpr const char* kTriggerEnglishFile = VYN_SOURCE_DIR "/app/triggeredit/English.lang";

// D is a bus on channels 4 to 7 (word 0 = 240), so the value 5 is the pattern 80 (channels 4
// and 6); E is channel 8 (256); C is channel 0.
const FakeBusList& Buses()
{
    // Static because the function returns a reference that compilers use after the call.
    static const FakeBusList buses{{"D", Channels({4, 5, 6, 7})}, {"E", Channels({8})}, {"C", Channels({0})}};
    return buses;
}

// The defaults describe bus D with the value 5, so a case spells out just what differs. What
// select2, select3 and text2 mean depends on the type: for DataWidth they are the unit, the
// comparison and the time, while PosedgePtn takes the edge's channel from select3.
SimpleTriggerForm Form(const char* type, const char* select1 = "D", const char* select2 = "", const char* select3 = "",
                       const char* text1 = "5", const char* text2 = "", const char* text12 = "")
{
    return SimpleTriggerForm{type, select1, select2, select3, text1, text2, text12};
}

struct CompileCase {
    const char* name;
    SimpleTriggerForm form;
    // Expected in record 0 alone; the records after it must hold 0.
    WORD programType;
    // Each entry gives the mask, two compare values, the count, the control bits, then step and
    // action for a condition that holds, and step and action for one that does not. The number of
    // entries is also the expected return value.
    std::vector<ExpectedStep> steps;
    const char* text;
};

// Last record of sequences that end at index 2: both branches capture and lead back to the record
// itself, so the program stays there. A sequence of another length needs its own closing record
// with its own index.
const ExpectedStep kClosing2{0, 0, 0, 0, 0, 2, kCapture, 2, kCapture};

// An edge takes two records and a closing one. For Posedge on D, record 0 moves on once the bus
// equals 0, record 1 captures on an edge to 240 or falls back to record 0, and record 2 stays on
// itself. With a pattern the masks are joined: D (240) and E (256) give 496, and the value 5 gives
// 80 before the rise and 80 + 256 = 336 at it. For D[0], channel 4, the bit 16 is already part of
// the pattern 80, so the level before the rise is 80 - 16 = 64.
TEST(SimpleTriggerCompiler, EveryTypeGivesItsRecordsAndText)
{
    // Times become 10 ns ticks, rounded up: 15 ns gives 2, 15 us gives 1500 and 3 ms gives 300000.
    // An unknown unit leaves the number unscaled, so 7 min counts 7, while the text repeats the
    // unit as written. Queue values may be separated by semicolons or commas with spaces around
    // them; 1, 2 and 3 become the patterns 16, 32 and 48. Bits beyond the bus are dropped from the
    // pattern, so 0xFFFFFFFF becomes 240, yet the text prints the whole number as -1.
    const CompileCase cases[] = {
        {"posedge",
         Form("Posedge"),
         kTriggerPosedge,
         {{240, 0, 0, 0, Op1(2), 1, 0, 0, 0}, {240, 240, 0, 0, Op1(2) | kEdge, 2, kCapture, 0, 0}, kClosing2},
         "step0:if(bus[240] goes high){goto trigger;}"},
        {"negedge",
         Form("Negedge"),
         kTriggerNegedge,
         {{240, 240, 0, 0, Op1(2), 1, 0, 0, 0}, {240, 0, 0, 0, Op1(2) | kEdge, 2, kCapture, 0, 0}, kClosing2},
         "step0:if(bus[240] goes low){goto trigger;}"},
        {"posneg",
         Form("PosNeg"),
         kTriggerPosNeg,
         {{240, 0, 0, 0, Op1(1) | kEdge, 1, kCapture, 0, 0}, {0, 0, 0, 0, 0, 1, kCapture, 1, kCapture}},
         "step0:if(bus[240] goes either){goto trigger;}"},
        {"data equal",
         Form("Data", "D", "="),
         kTriggerData,
         {{240, 80, 0, 0, Op1(2), 1, kCapture, 0, 0}, {0, 0, 0, 0, 0, 1, kCapture, 1, kCapture}},
         "step0:if(bus[240] == 5){goto trigger;}"},
        {"data greater or equal",
         Form("Data", "D", ">="),
         kTriggerData,
         {{240, 80, 0, 0, Op1(5), 1, kCapture, 0, 0}, {0, 0, 0, 0, 0, 1, kCapture, 1, kCapture}},
         "step0:if(bus[240] >= 5){goto trigger;}"},
        {"data not equal in hex",
         Form("Data", "D", "!=", "", "0xF"),
         kTriggerData,
         {{240, 240, 0, 0, Op1(7), 1, kCapture, 0, 0}, {0, 0, 0, 0, 0, 1, kCapture, 1, kCapture}},
         "step0:if(bus[240] != 15){goto trigger;}"},
        {"data queue",
         Form("DataQueue", "D", "", "", "", "", " 1; 2,3 "),
         kTriggerDataQueue,
         {{240, 16, 16, 0, Op1(7) | Op2(2) | kRangeAnd | kSecondIsPrevious, 1, 0, 0, 0},
          {240, 32, 32, 0, Op1(2) | Op2(2) | kRangeAnd | kSecondIsPrevious, 2, 0, 0, 0},
          {240, 32, 0, 0, Op1(2), 2, 0, 3, 0},
          {240, 48, 48, 0, Op1(2) | Op2(2) | kRangeAnd | kSecondIsPrevious, 4, kCapture, 0, 0},
          {0, 0, 0, 0, 0, 4, kCapture, 4, kCapture}},
         "//QUEUE/MASK(240);DATA(16 32 48 )\n"
         "step0:if(bus[240]==1){goto next;}else{goto step0;}"
         "step1:if(bus[240]==2){goto next;}else{goto step0;}"
         "step2:if(bus[240]==3){goto trigger;}else{goto step0;}"},
        {"data queue of one",
         Form("DataQueue", "D", "", "", "", "", "3"),
         kTriggerDataQueue,
         {{240, 48, 0, 0, Op1(2), 1, kCapture, 0, 0}, {0, 0, 0, 0, 0, 1, kCapture, 1, kCapture}},
         "//QUEUE/MASK(240);DATA(48 )\nstep0:if(bus[240]==3){goto trigger;}else{goto step0;}"},
        {"data queue value beyond 31 bits",
         Form("DataQueue", "D", "", "", "", "", "0xFFFFFFFF"),
         kTriggerDataQueue,
         {{240, 240, 0, 0, Op1(2), 1, kCapture, 0, 0}, {0, 0, 0, 0, 0, 1, kCapture, 1, kCapture}},
         "//QUEUE/MASK(240);DATA(240 )\nstep0:if(bus[240]==-1){goto trigger;}else{goto step0;}"},
        {"pattern and rising edge",
         Form("PosedgePtn", "D", "", "E"),
         kTriggerPosedgePtn,
         {{496, 80, 0, 0, Op1(2), 1, 0, 0, 0}, {496, 336, 0, 0, Op1(2) | kEdge, 2, kCapture, 0, 0}, kClosing2},
         "step0:if(bus[256] goes high && bus[240]==5){goto trigger;}"},
        {"pattern and falling edge",
         Form("NegedgePtn", "D", "", "E"),
         kTriggerNegedgePtn,
         {{496, 336, 0, 0, Op1(2), 1, 0, 0, 0}, {496, 80, 0, 0, Op1(2) | kEdge, 2, kCapture, 0, 0}, kClosing2},
         "step0:if(bus[256] goes low && bus[240]==5){goto trigger;}"},
        // The edge's channel on the value's bus: the value holds it at the edge, the other level before.
        {"rising edge on a channel of the value's bus",
         Form("PosedgePtn", "D", "", "D[0]", "5"),
         kTriggerPosedgePtn,
         {{240, 64, 0, 0, Op1(2), 1, 0, 0, 0}, {240, 80, 0, 0, Op1(2) | kEdge, 2, kCapture, 0, 0}, kClosing2},
         "step0:if(bus[16] goes high && bus[240]==5){goto trigger;}"},
        {"falling edge on a channel of the value's bus",
         Form("NegedgePtn", "D", "", "D[0]", "4"),
         kTriggerNegedgePtn,
         {{240, 80, 0, 0, Op1(2), 1, 0, 0, 0}, {240, 64, 0, 0, Op1(2) | kEdge, 2, kCapture, 0, 0}, kClosing2},
         "step0:if(bus[16] goes low && bus[240]==4){goto trigger;}"},
        {"data width in ns",
         Form("DataWidth", "D", "ns", ">", "5", "15"),
         kTriggerDataWidth,
         {{0, 0, 0, 0, 0, 1, kClearsTimer, 1, kClearsTimer},
          {240, 80, 0, 0, Op1(2), 2, kStartsTimer, 1, kClearsTimer},
          {240, 80, 0, 2, Op1(2) | CountOp(4) | kTimer | kCountAnd, 2, 0, 3, kStopsTimer},
          {0, 0, 0, 2, CountOp(5) | kTimer, 4, kCapture, 1, kClearsTimer},
          {0, 0, 0, 0, 0, 4, kCapture, 4, kCapture}},
         "step0:if(bus[240]==5 lasts time>15.000000ns){goto trigger;}"},
        {"data width shorter, in us",
         Form("DataWidth", "D", "us", "<=", "5", "15"),
         kTriggerDataWidth,
         {{240, 80, 0, 0, Op1(7), 1, kClearsTimer, 0, kClearsTimer},
          {240, 80, 0, 0, Op1(2), 2, kStartsTimer, 1, kClearsTimer},
          {240, 80, 0, 1500, Op1(2) | CountOp(4) | kTimer | kCountAnd, 2, 0, 3, kStopsTimer},
          {0, 0, 0, 1500, CountOp(4) | kTimer, 4, kCapture, 0, kClearsTimer},
          {0, 0, 0, 0, 0, 4, kCapture, 4, kCapture}},
         "step0:if(bus[240]==5 lasts time<15.000000us){goto trigger;}"},
        {"delay after arrival",
         Form("Fdelay", "D", "ms", "", "5", "3"),
         kTriggerFdelay,
         {{240, 80, 0, 0, Op1(2), 1, kStartsTimer, 0, kClearsTimer},
          {0, 0, 0, 300000, CountOp(5) | kTimer, 2, kStopsTimer, 1, 0},
          kClosing2},
         "step0:if(bus[240]==5 delay 3.000000ms){goto trigger;}"},
        {"delay after the end",
         Form("Bdelay", "D", "s", "", "5", "2"),
         kTriggerBdelay,
         {{240, 80, 0, 0, Op1(2), 1, kClearsTimer, 0, kClearsTimer},
          {240, 80, 0, 0, Op1(7), 2, kStartsTimer, 1, kClearsTimer},
          {0, 0, 0, 200000000, CountOp(5) | kTimer, 3, kStopsTimer, 2, 0},
          {0, 0, 0, 0, 0, 3, kCapture, 3, kCapture}},
         "step0:if(bus[240]==5 pdelay 2.000000s){goto trigger;}"},
        {"delay in an unknown unit",
         Form("Fdelay", "D", "min", "", "5", "7"),
         kTriggerFdelay,
         {{240, 80, 0, 0, Op1(2), 1, kStartsTimer, 0, kClearsTimer},
          {0, 0, 0, 7, CountOp(5) | kTimer, 2, kStopsTimer, 1, 0},
          kClosing2},
         "step0:if(bus[240]==5 delay 7.000000min){goto trigger;}"},
        {"data count",
         Form("DataCount", "D", "", "", "5", "3"),
         kTriggerDataCount,
         {{0, 0, 0, 0, 0, 1, kClearsCounter, 1, kClearsCounter},
          {240, 80, 0, 0, Op1(2), 2, kCountsUp, 1, 0},
          {0, 0, 0, 3, CountOp(5), 4, kCapture, 3, 0},
          {240, 80, 0, 0, Op1(7), 1, 0, 3, 0},
          {0, 0, 0, 0, Op1(1), 4, 0, 4, 0}},
         "step0:if(bus[240]==5 occurs 3 times){goto trigger;}"},
        {"one channel of a bus",
         Form("POSEDGE", "D[2]"),
         kTriggerPosedge,
         {{64, 0, 0, 0, Op1(2), 1, 0, 0, 0}, {64, 64, 0, 0, Op1(2) | kEdge, 2, kCapture, 0, 0}, kClosing2},
         "step0:if(bus[64] goes high){goto trigger;}"},
        {"external", Form("External", "nobody"), 0, {}, "step0:if(true){goto external;}"},
    };
    for (const CompileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder does not exist, which shows that none of these types reads the default
        // trigger file.
        CSimpleTriggerCompiler compiler(Buses(), "/nonexistent");
        TestTable table = GarbageTable();
        EXPECT_EQ(compiler.CompileSimpleTrigger(c.form, table), static_cast<int>(c.steps.size()));
        // A return of 0 alone does not mean failure: the external trigger has no records but is
        // valid, so the empty last error is what marks success.
        EXPECT_STREQ(compiler.GetLastError().GetString(), "");
        ExpectSteps(table, c.steps);
        // The external case has no record 0 whose type could be checked.
        if (!c.steps.empty()) {
            EXPECT_EQ(table[0].ProgramType, c.programType);
            for (size_t i = 1; i < c.steps.size(); ++i)
                EXPECT_EQ(table[i].ProgramType, 0);
        }
        std::array<char, kTriggerTextSize> text{};
        EXPECT_TRUE(compiler.BuildSimpleTriggerScript(c.form, text));
        EXPECT_STREQ(text.data(), c.text);
    }
}

// Runs check once in the built-in Chinese and once in the English of the language file, as the
// user chooses the program's language.
void InBothLanguages(const std::function<void(bool english)>& check)
{
    // Kept so that the language can be put back for the tests that run afterwards.
    const WORD language = vyn::ui::GetResourceLanguage();
    // The Chinese run must come first, because loading the English texts overrides the built-in
    // ones until they are cleared below.
    check(false);
    CString error;
    ASSERT_TRUE(vyn::testkit::UseEnglishTexts(kTriggerEnglishFile, &error)) << error.GetString();
    check(true);
    vyn::ui::ClearLanguageOverrides(AfxGetInstanceHandle());
    vyn::ui::SetResourceLanguage(language);
}

bool HoldsChinese(const CString& text)
{
    const std::string bytes = text.GetString();
    // ASCII bytes are below 0x80, so any higher byte belongs to a non-ASCII character. The cast
    // matters where char is signed: 0xE4 would be -28 and fail the comparison.
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A refusal says why in the program's language and names what it refused.
void ExpectRefusal(const CString& error, bool english, const char* chinese, const char* englishPart)
{
    EXPECT_FALSE(error.IsEmpty());
    // Checks the whole message, so an English refusal with a single untranslated part fails here
    // even if the expected part is found.
    EXPECT_EQ(HoldsChinese(error), !english) << error.GetString();
    EXPECT_NE(error.Find(english ? englishPart : chinese), -1) << error.GetString();
}

TEST(SimpleTriggerCompiler, BadFormsGiveNoRecordsNoTextAndSayWhyInTheProgramsLanguage)
{
    struct Case {
        const char* name;
        SimpleTriggerForm form;
        const char* chinese;  // a part of the message
        const char* english;
    };
    std::string tooManyValues;
    // The <= is deliberate: it yields kMaxQueueValues + 1 = 129 values, one more than allowed.
    // They are also all equal, so the expected message shows that the length is reported rather
    // than the repetition.
    for (int i = 0; i <= kMaxQueueValues; ++i)
        tooManyValues += "1 ";
    // Several cases sit just past a limit: D has channels D[0] to D[3], so D[4] is refused, and
    // 4294967296 is 2^32, one more than 32 bits hold. A pattern can contradict its edge: the value
    // 4 keeps D[0] low, so D[0] cannot rise into it. Queue neighbours are compared as they appear
    // on the bus: 17 is 10001 in binary, its low four bits are 1, and 1 followed by 17 would show
    // no change.
    const Case cases[] = {
        {"unknown type", Form("Sideways"), "“Sideways”不是触发类型", "\"Sideways\" is not a trigger type"},
        {"empty type", Form(""), "“”不是触发类型", "\"\" is not a trigger type"},
        {"unknown bus", Form("Posedge", "Q"), "名为“Q”的总线", "No bus or channel is named \"Q\""},
        {"channel beyond the bus", Form("Posedge", "D[4]"), "“D[4]”", "\"D[4]\""},
        {"unknown edge bus", Form("PosedgePtn", "D", "", "Q"), "“Q”", "\"Q\""},
        {"value not a number", Form("Data", "D", "=", "", "five"), "数值“five”", "value \"five\""},
        {"value too large", Form("Data", "D", "=", "", "4294967296"), "数值“4294967296”", "value \"4294967296\""},
        {"negative value", Form("DataCount", "D", "", "", "-3", "2"), "数值“-3”", "value \"-3\""},
        {"time not a number", Form("DataWidth", "D", "ns", ">", "5", "soon"), "时间“soon”", "time \"soon\""},
        {"count not a number", Form("DataCount", "D", "", "", "5", ""), "次数“”", "count \"\""},
        {"rise while the value holds its channel low", Form("PosedgePtn", "D", "", "D[0]", "4"),
         "数值 4 要求边沿所在的通道为低", "The value 4 holds the edge's channel low"},
        {"fall while the value holds its channel high", Form("NegedgePtn", "D", "", "D[0]", "5"),
         "数值 5 要求边沿所在的通道为高", "The value 5 holds the edge's channel high"},
        {"queue without values", Form("DataQueue", "D", "", "", "", "", " ; "), "没有数值", "no value"},
        {"queue with a word", Form("DataQueue", "D", "", "", "", "", "1;two;3"), "“two”", "\"two\""},
        {"queue too long", Form("DataQueue", "D", "", "", "", "", tooManyValues.c_str()), "有 129 个数值",
         "129 values; the trigger table takes at most 128"},
        {"queue with a value twice in a row", Form("DataQueue", "D", "", "", "", "", "1;2;2;3"), "2 之后紧接着是 2",
         "holds 2 and right after it 2, one value on the bus"},
        {"queue with one value twice on the bus's channels", Form("DataQueue", "D", "", "", "", "", "1;17;2"),
         "1 之后紧接着是 17", "holds 1 and right after it 17, one value on the bus"},
    };
    InBothLanguages([&](bool english) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (english ? " (English)" : " (Chinese)"));
            CSimpleTriggerCompiler compiler(Buses(), "/nonexistent");
            TestTable table{};
            EXPECT_EQ(compiler.CompileSimpleTrigger(c.form, table), 0);
            ExpectRefusal(compiler.GetLastError(), english, c.chinese, c.english);
            // A refused form must leave the zeroed table without any step.
            ExpectSteps(table, {});
            std::array<char, kTriggerTextSize> text{};
            // A marker in the buffer: a refused script must leave the caller's text as it was, not
            // empty or half written.
            std::strcpy(text.data(), "previous");
            EXPECT_FALSE(compiler.BuildSimpleTriggerScript(c.form, text));
            // The script builder checks the form itself and must give the same reason as the
            // record compiler.
            ExpectRefusal(compiler.GetLastError(), english, c.chinese, c.english);
            EXPECT_STREQ(text.data(), "previous");
        }
    });
}

TEST(SimpleTriggerCompiler, TimesBeyondTheTimerGiveNoRecordsButTheirText)
{
    struct Case {
        SimpleTriggerForm form;
        const char* text;
        const char* time;  // as the refusal gives it
    };
    // The timer count has 32 bits of 10 ns ticks, at most 4294967295. 43 s would need 4300000000
    // ticks, and 42949673 us would need 4294967300, just five too many.
    const Case cases[] = {
        {Form("Bdelay", "D", "s", "", "5", "43"), "step0:if(bus[240]==5 pdelay 43.000000s){goto trigger;}", "43 s"},
        {Form("Fdelay", "D", "us", "", "5", "42949673"), "step0:if(bus[240]==5 delay 42949673.000000us){goto trigger;}",
         "42949673 us"},
    };
    InBothLanguages([&](bool english) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            CSimpleTriggerCompiler compiler(Buses(), "/nonexistent");
            TestTable table{};
            EXPECT_EQ(compiler.CompileSimpleTrigger(c.form, table), 0);
            ExpectRefusal(compiler.GetLastError(), english, c.time, c.time);
            EXPECT_NE(compiler.GetLastError().Find(english ? "longer than the trigger timer" : "触发定时器"), -1);
            ExpectSteps(table, {});
            std::array<char, kTriggerTextSize> text{};
            // The text carries the time as typed, not in ticks, so the timer's limit does not
            // apply to it and the same form still gets its script.
            EXPECT_TRUE(compiler.BuildSimpleTriggerScript(c.form, text));
            EXPECT_STREQ(text.data(), c.text);
        }
    });
}

TEST(SimpleTriggerCompiler, TimesUpToTheTimersLimitCompile)
{
    CSimpleTriggerCompiler compiler(Buses(), "/nonexistent");
    TestTable table{};
    // Three records: one starts the timer, one waits for the count, one closes. 42 s is the last
    // whole second that fits, with 4200000000 ticks.
    ASSERT_EQ(compiler.CompileSimpleTrigger(Form("Fdelay", "D", "s", "", "5", "42"), table), 3);
    EXPECT_EQ(table[1].Count, 4200000000u);
    // 4294967295 ns are 429496729.5 ticks. Rounding up by adding 9 before the division would
    // overflow in 32 bits, which this input would reveal.
    ASSERT_EQ(compiler.CompileSimpleTrigger(Form("Fdelay", "D", "ns", "", "5", "4294967295"), table), 3);
    EXPECT_EQ(table[1].Count, 429496730u);  // rounded up, without wrapping
}

TEST(SimpleTriggerCompiler, TheLongestQueueTakesTheTable)
{
    std::string values;
    // Counting modulo 16 keeps each value within D's four channels and makes neighbours differ, 15
    // being followed by 0, so the queue is not refused for a repeated value. The comma after the
    // last value must not count as a further, empty one.
    for (int i = 0; i < kMaxQueueValues; ++i)
        values += std::to_string(i % 16) + ",";
    CSimpleTriggerCompiler compiler(Buses(), "/nonexistent");
    TestTable table{};
    // Three values took five records above; 128 values take 2 * 128 - 1 = 255, which still fits
    // the table of 256.
    EXPECT_EQ(compiler.CompileSimpleTrigger(Form("DataQueue", "D", "", "", "", "", values.c_str()), table),
              2 * kMaxQueueValues - 1);
    std::array<char, kTriggerTextSize> text{};
    ASSERT_TRUE(compiler.BuildSimpleTriggerScript(Form("DataQueue", "D", "", "", "", "", values.c_str()), text));
    const std::string script = text.data();
    // The last value is 127 % 16 = 15. Finding its step exactly at the end of the script proves
    // that the text was neither cut nor followed by anything else.
    EXPECT_EQ(script.rfind("step127:if(bus[240]==15){goto trigger;}else{goto step0;}"),
              script.size() - std::strlen("step127:if(bus[240]==15){goto trigger;}else{goto step0;}"));
}

}  // namespace
