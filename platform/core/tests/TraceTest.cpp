/*
 * Checks trace lines by catching them in a sink, and that a disabled trace costs no argument
 * evaluation.
 */
#include "platform/core/Trace.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(Trace, SinkReceivesFormattedLinesWithArea)
{
    std::vector<std::string> lines;
    vyn::SetTraceSinkForTesting([&lines](const char* line) { lines.emplace_back(line); });
    EXPECT_TRUE(vyn::TraceEnabled());
    VYN_TRACE("usb", "write to %s failed: %d of %u bytes", "PIPE01", 3, 64u);
    // Removed before lines goes out of scope, since the sink holds a reference to it.
    vyn::SetTraceSinkForTesting({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" usb: write to PIPE01 failed: 3 of 64 bytes"), std::string::npos) << lines[0];
    // "HH:MM:SS.mmm " leads every line.
    EXPECT_EQ(lines[0][2], ':');
    EXPECT_EQ(lines[0][8], '.');
}

TEST(Trace, OffWithoutVariableOrSinkFormatsNothing)
{
    vyn::SetTraceSinkForTesting({});
    if (vyn::TraceEnabled()) GTEST_SKIP() << "VYN_TRACE is set for this run";
    bool evaluated = false;
    auto touch = [&evaluated] {
        evaluated = true;
        return 0;
    };
    // The argument has a side effect, so the flag shows whether the macro evaluated it.
    VYN_TRACE("test", "%d", touch());
    EXPECT_FALSE(evaluated);
}

}  // namespace
