// The outside trigger compiler: argument vector, feeding and reading without deadlock, bounded
// output, time limit, and a missing program.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TriggerCompiler.h"
#include "TriggerLoad.h"
#include "TriggerStep.h"
#include "drivers/sim/gen2/StandInTrigger.h"
#include "platform/core/Paths.h"
#include "platform/testkit/TempFolder.h"

namespace {

using namespace gen2;

CompilerRequest Request(std::string_view text, const char* mode = "")
{
    setenv("GEN2_COMPILER_MODE", mode, 1);
    CompilerRequest r;
    r.program = GEN2_STAND_IN_COMPILER;
    r.modelCode = 8352;
    r.rate = 250000000.0;
    r.text = text;
    r.maxOutput = 8196;
    r.timeoutMs = 3000;
    return r;
}

TEST(Gen2TriggerCompiler, ArgumentsInputAndOutput)
{
    const CString argsFile = vyn::NewTempFilePath(".args");
    setenv("GEN2_COMPILER_ARGS", argsFile.GetString(), 1);
    const std::string text = "step0: if (data==0x55) goto trigger;";
    const CompilerResult r = RunTriggerCompiler(Request(text));
    unsetenv("GEN2_COMPILER_ARGS");
    ASSERT_TRUE(r.Succeeded()) << r.error.GetString();
    ASSERT_EQ(r.output.size(), 4 * text.size());
    EXPECT_EQ(r.output[0], uint8_t('s'));
    EXPECT_EQ(r.output[1], uint8_t(~'s'));
    std::ifstream args(argsFile.GetString());
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(args, line))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{GEN2_STAND_IN_COMPILER, "/g", "8352", "250000000"}));
    std::remove(argsFile.GetString());
}

TEST(Gen2TriggerCompiler, LargeInputAndEarlyOutputDoNotDeadlock)
{
    // 200 KB in, 800 KB out: both pipes fill unless input and output move together.
    const std::string big(200000, 'x');
    CompilerResult r = RunTriggerCompiler(Request(big));
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.output.size(), 8196u);  // kept up to the trigger memory
    EXPECT_EQ(r.discarded, 800000u - 8196u);
    EXPECT_FALSE(r.Succeeded());

    r = RunTriggerCompiler(Request(big, "early"));
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.output.size() + r.discarded, 300000u);
}

TEST(Gen2TriggerCompiler, FailureModes)
{
    CompilerResult r = RunTriggerCompiler(Request("x", "empty"));
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.Succeeded());

    r = RunTriggerCompiler(Request("x", "oversized"));
    EXPECT_FALSE(r.Succeeded());
    EXPECT_EQ(r.output.size(), 8196u);

    r = RunTriggerCompiler(Request("x", "misaligned"));
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(r.output.size(), 6u);

    CompilerRequest hang = Request("x", "hang");
    hang.timeoutMs = 200;
    r = RunTriggerCompiler(hang);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.Succeeded());

    CompilerRequest missing = Request("x");
    missing.program = "/nonexistent/Trigger.exe";
    r = RunTriggerCompiler(missing);
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.error.IsEmpty());
    EXPECT_FALSE(CompilerPresent("/nonexistent"));
}

// What it wrote is a program only when it then ends by itself, in time, and not by a signal: the
// process is waited for after its output ends, and how it ended is told. Its exit code is its own
// to give: a program followed by exit code 3 is a program.
TEST(Gen2TriggerCompiler, OnlyACompilerThatEndsWellGivesAProgram)
{
    struct Case {
        const char* mode;
        bool succeeded;
        size_t output;
        int exitCode;
        int endSignal;
        bool timedOut;
    };
    const Case cases[] = {
        {"", true, 4, 0, 0, false},
        {"dies", false, 8, -1, SIGSEGV, false},  // 8 bytes, then a signal
        {"fails", true, 4, 3, 0, false},         // a program, then exit code 3
        {"lingers", false, 4, -1, 0, true},      // a program, its output closed, and it never ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CompilerRequest request = Request("x", c.mode);
        request.timeoutMs = 500;
        const CompilerResult r = RunTriggerCompiler(request);
        EXPECT_EQ(r.Succeeded(), c.succeeded);
        EXPECT_EQ(r.output.size(), c.output);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.endSignal, c.endSignal);
        EXPECT_EQ(r.timedOut, c.timedOut);
    }
}

// The simulated analyzers' stand-in compiler, started as the drivers start it: its program holds
// the model code and the text, in whole words, and only a whole program of that form reads back.
// The text followed by a comment line, `size` bytes in all.
std::string Padded(const std::string& text, size_t size)
{
    const std::string line = text + "\r\n//";
    return line + std::string(size - line.size(), 'x');
}

TEST(Gen2TriggerCompiler, TheSimulatorsStandIn)
{
    struct Case {
        const char* name;
        int modelCode;
        std::string text;
        bool compiles;
    };
    const Case cases[] = {
        {"a new document's trigger", 8352, kImmediateTriggerText, true},
        {"QX8351", 8321, "step0:if(true){goto external;}", true},
        {"as much as the trigger memory holds", 8321, Padded(kImmediateTriggerText, 8180), true},
        {"more than the trigger memory holds", 8321, Padded(kImmediateTriggerText, 8181), false},
        {"no text", 8352, " \r\n", false},
        {"a text that is no trigger program", 8352, "step0: goto trigger;", false},
        {"a model it does not know", 1234, kImmediateTriggerText, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompilerRequest r = Request(c.text);
        r.program = VYN_SIM_TRIGGER_COMPILER;
        r.modelCode = c.modelCode;
        const CompilerResult result = RunTriggerCompiler(r);
        ASSERT_EQ(result.Succeeded(), c.compiles);
        if (!c.compiles) continue;
        EXPECT_EQ(result.output.size() % 4, 0u);
        const auto program = vynsim::standin::DecodeTriggerProgram(result.output);
        ASSERT_TRUE(program);
        EXPECT_EQ(program->modelCode, uint32_t(c.modelCode));
        EXPECT_EQ(program->text, c.text);
        const std::vector<uint8_t> cut(result.output.begin(), result.output.end() - 4);
        EXPECT_FALSE(vynsim::standin::DecodeTriggerProgram(cut));
    }
    // Another compiler's program is none of the simulators'.
    const CompilerResult other = RunTriggerCompiler(Request(kImmediateTriggerText));
    EXPECT_FALSE(vynsim::standin::DecodeTriggerProgram(other.output));
}

// Why a text gives no trigger, as the user reads it before the text is confirmed: each way the
// compiler can fail in its own words, the compiler's reason quoted, and nothing where a start would
// load the text.
TEST(Gen2TriggerCompiler, WhyATextGivesNoTrigger)
{
    vyn::testkit::TempFolder withSimulators, withTestStandIn, without;
    std::filesystem::create_symlink(VYN_SIM_TRIGGER_COMPILER, CompilerPath(withSimulators.Path()));
    std::filesystem::create_symlink(GEN2_STAND_IN_COMPILER, CompilerPath(withTestStandIn.Path()));
    struct Case {
        const char* name;
        const vyn::testkit::TempFolder& folder;
        const char* text;
        bool wordAligned;
        const char* english;  // a part of the English reason; null: the text gives a trigger
        const char* chinese;
    };
    const Case cases[] = {
        {"a program the compiler takes", withTestStandIn, kImmediateTriggerText, true, nullptr, nullptr},
        // No simulated analyzer is attached here: the pipes would lead to a real one.
        {"the simulators' program for a real analyzer", withSimulators, kImmediateTriggerText, true,
         "the simulators' stand-in", "模拟器的替身"},
        {"a program with an error", withSimulators, "step0: goto trigger;", true,
         "The compiler says: Trigger.exe (simulator stand-in): ", "编译器说明：Trigger.exe (simulator stand-in): "},
        {"a data queue, decoded without the compiler", without, "//QUEUE/MASK(7);DATA(1 2 3 )\n", true, nullptr,
         nullptr},
        {"a serial word, decoded without the compiler", without, "//PLUG/SPI/CLK(1);DATA(2);CS(4);LEN(8);MOD(0);", true,
         nullptr, nullptr},
        {"a program and no compiler", without, kImmediateTriggerText, true, "could not be started",
         "无法启动触发编译器"},
        {"a compiler that writes nothing and says nothing", withTestStandIn, "mode=empty", true,
         "does not take this trigger text.", "不接受此触发文本。"},
        {"more than the trigger memory holds", withTestStandIn, "mode=oversized", true,
         "larger than the trigger memory", "超出触发存储器"},
        {"part of a word where words are required", withTestStandIn, "mode=misaligned", true,
         "not a whole number of 32-bit words", "不是整数个 32 位字"},
        {"part of a word where bytes will do", withTestStandIn, "mode=misaligned", false, nullptr, nullptr},
        {"a compiler that dies after 8 bytes", withTestStandIn, "mode=dies", false,
         "The trigger compiler died of signal 11 (SIGSEGV) and gave no whole trigger program.",
         "触发编译器因信号 11 (SIGSEGV) 异常终止，没有给出完整的触发程序。"},
        {"a compiler that writes a program and ends with exit code 3", withTestStandIn, "mode=fails", false, nullptr,
         nullptr},
        {"a compiler that never ends", withTestStandIn, "mode=lingers", false,
         "The trigger compiler did not finish within 2 s and was stopped.", "触发编译器未在 2 秒内完成，已被终止。"},
    };
    setenv("GEN2_COMPILER_MODE", "", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompilerSetup setup;
        setup.programFolder = c.folder.Path();
        setup.modelCode = 8352;
        setup.rate = 2e8;
        setup.wordAligned = c.wordAligned;
        setup.timeoutMs = 2000;
        const std::string english = TriggerTextRefusal(c.text, setup, false);
        const std::string chinese = TriggerTextRefusal(c.text, setup, true);
        if (!c.english) {
            EXPECT_EQ(english, "");
            EXPECT_EQ(chinese, "");
            continue;
        }
        EXPECT_NE(english.find(c.english), std::string::npos) << english;
        EXPECT_NE(chinese.find(c.chinese), std::string::npos) << chinese;
    }
    // The compiler's words stay on one line of the message, however it broke them.
    CompilerSetup setup;
    setup.programFolder = withSimulators.Path();
    setup.modelCode = 8352;
    const std::string why = TriggerTextRefusal("step0: goto trigger;", setup, false);
    EXPECT_EQ(why.find('\n'), why.find("The compiler says") - 1) << why;
    EXPECT_EQ(why.find('\n', why.find("The compiler says")), std::string::npos) << why;
}

}  // namespace
