#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/Process.h"

namespace {

ProcessRequest Request(std::vector<std::string> argv, bool captureOutput = false, DWORD timeoutMs = INFINITE)
{
    ProcessRequest request;
    request.argv = std::move(argv);
    request.captureOutput = captureOutput;
    request.timeoutMs = timeoutMs;
    return request;
}

TEST(Process, PipesCarryInputAndOutput)
{
    CProcess cat;
    ASSERT_TRUE(cat.Start({.argv = {"/bin/cat"}, .pipeStdin = true, .pipeStdout = true, .hidden = true}))
        << cat.ErrorText().GetString();
    EXPECT_TRUE(cat.WriteInput("hello\n", 6));
    cat.CloseInput();
    std::string output;
    char buffer[64];
    for (long got; (got = cat.ReadOutput(buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(got));
    EXPECT_EQ(output, "hello\n");
    EXPECT_TRUE(cat.Wait(10000));
    EXPECT_EQ(cat.ExitCode(), 0);
}

TEST(Process, StandardErrorHasAPipeOfItsOwn)
{
    // Output and messages apart: what a compiler says on standard error never mixes into its program.
    CProcess shell;
    ASSERT_TRUE(shell.Start(
        {.argv = {"/bin/sh", "-c", "echo program; echo reason >&2; exit 1"}, .pipeStdout = true, .pipeStderr = true}))
        << shell.ErrorText().GetString();
    const auto readAll = [](auto read) {
        std::string text;
        char buffer[64];
        for (long got; (got = read(buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(got));
        return text;
    };
    EXPECT_EQ(readAll([&](char* b, size_t n) { return shell.ReadOutput(b, n); }), "program\n");
    EXPECT_EQ(readAll([&](char* b, size_t n) { return shell.ReadErrors(b, n); }), "reason\n");
    EXPECT_TRUE(shell.Wait(10000));
    EXPECT_EQ(shell.ExitCode(), 1);

    CProcess quiet;  // without the pipe there is nothing to read
    ASSERT_TRUE(quiet.Start({.argv = {"/bin/true"}}));
    char byte;
    EXPECT_EQ(quiet.ReadErrors(&byte, 1), -1);
    EXPECT_TRUE(quiet.Wait(10000));
}

// How a program ended: by itself with its code, or by a signal, told apart from an exit code of
// 128 + the signal's number.
TEST(Process, EndSignalTellsADeathFromAnExitCode)
{
    struct Case {
        const char* script;
        int exitCode;
        int endSignal;
    };
    const Case cases[] = {
        {"exit 0", 0, 0},
        {"exit 139", 139, 0},
        {"kill -SEGV $$", 128 + 11, 11},
        {"kill -TERM $$", 128 + 15, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        CProcess shell;
        ASSERT_TRUE(shell.Start({.argv = {"/bin/sh", "-c", c.script}}));
        EXPECT_TRUE(shell.Wait(10000));
        EXPECT_EQ(shell.ExitCode(), c.exitCode);
        EXPECT_EQ(shell.EndSignal(), c.endSignal);
    }
}

// WaitEnded sees the end without collecting the program: what it left running in its group can
// still be killed, and Wait then collects how it ended.
TEST(Process, WaitEndedLeavesTheGroupToKill)
{
    CProcess shell;
    // The shell leaves a child that holds the output open, and ends.
    ASSERT_TRUE(shell.Start({.argv = {"/bin/sh", "-c", "sleep 30 & exit 4"}, .pipeStdout = true}));
    EXPECT_FALSE(shell.WaitEnded(0) && shell.ExitCode() != -1);
    EXPECT_TRUE(shell.WaitEnded(10000));
    EXPECT_EQ(shell.ExitCode(), -1);  // not collected yet
    shell.Kill();
    const auto start = std::chrono::steady_clock::now();
    char byte;
    EXPECT_EQ(shell.ReadOutput(&byte, 1), 0);  // the child is gone with its end of the pipe
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(shell.Wait(0));
    EXPECT_EQ(shell.ExitCode(), 4);
    EXPECT_EQ(shell.EndSignal(), 0);
}

TEST(Process, RunGivesExitCodesOutputsTimeOutsAndStartFailures)
{
    CSystemProcessLauncher launcher;
    // A large input through cat: input and output must flow together, or both pipes fill up.
    const std::string large(1 << 20, 'x');
    ProcessOutcome echoed =
        launcher.Run({.argv = {"/bin/cat"}, .sendInput = true, .input = large, .captureOutput = true});
    EXPECT_TRUE(echoed.started);
    EXPECT_EQ(echoed.output.size(), large.size());
    EXPECT_EQ(echoed.exitCode, 0);

    // Arguments reach the program as they are: no shell sees them.
    const std::string literal = "a; echo no $(id) `id` > /tmp/x";
    ProcessOutcome printed = launcher.Run(Request({"/bin/echo", literal}, true));
    EXPECT_EQ(printed.output, literal + "\n");

    ProcessOutcome three = launcher.Run(Request({"/bin/sh", "-c", "exit 3"}));
    EXPECT_TRUE(three.started);
    EXPECT_FALSE(three.timedOut);
    EXPECT_EQ(three.exitCode, 3);

    const auto start = std::chrono::steady_clock::now();
    ProcessOutcome slow = launcher.Run(Request({"/bin/sleep", "30"}, false, 100));
    EXPECT_TRUE(slow.timedOut);
    EXPECT_EQ(slow.exitCode, 128 + 9);  // killed
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    ProcessOutcome missing = launcher.Run(
        {.argv = {"/nonexistent/Trigger.exe", "/g"}, .sendInput = true, .input = "text", .captureOutput = true});
    EXPECT_FALSE(missing.started);
    EXPECT_NE(missing.error.Find("/nonexistent/Trigger.exe"), -1);
    EXPECT_NE(missing.error.Find("No such file"), -1);

    CString error;
    EXPECT_FALSE(launcher.Launch({"/nonexistent/update.EXE"}, false, &error));
    EXPECT_NE(error.Find("No such file"), -1);
    EXPECT_TRUE(launcher.Launch({"/bin/true"}, false, &error));
}

}  // namespace
