#pragma once
// The outside trigger compiler ("Trigger.exe" in the program folder), which belongs to the
// analyzers' firmware: it reads a trigger-language program on standard input and writes the
// trigger-program bytes on standard output. It is started from an argument vector (never a
// shell), fed while its output is read (so neither pipe can fill and stall both sides), given a
// time limit, and its output is kept only up to the trigger buffer; the rest is read and dropped.
// What it says on standard error (its reason when it makes no program) is kept in part, the same way.
// Its output is a program only when it then ends by itself, within the time, with exit code 0: one
// that dies of a signal or fails may have written only part of one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Types.h"

namespace gen2 {

inline constexpr char kCompilerFileName[] = "Trigger.exe";
inline constexpr DWORD kCompilerTimeoutMs = 10000;
inline constexpr size_t kCompilerDiagnosticsBytes = 1024;  // what is kept of its standard error

struct CompilerRequest {
    std::string program;  // path of the compiler
    int modelCode = 0;    // 8352 (QXK8322A) or 8321 (QX8351)
    double rate = 0;      // passed as "%.f"
    std::string_view text;
    size_t maxOutput = 0;  // bytes kept
    DWORD timeoutMs = kCompilerTimeoutMs;
};

struct CompilerResult {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;            // as it ended by itself; -1 when it did not. Its meaning is the
                                  // compiler's own: a program it wrote is taken whatever the code
    int endSignal = 0;            // the signal that ended it, or 0
    std::vector<uint8_t> output;  // at most maxOutput bytes
    uint64_t discarded = 0;       // bytes read beyond maxOutput
    CString error;                // why it did not start or did not finish
    std::string diagnostics;      // the start of what it said on standard error (why it made no program)
    bool Succeeded() const { return started && !timedOut && endSignal == 0 && !output.empty() && discarded == 0; }
};

// The argument vector: program, "/g", the model code, the rate.
std::vector<std::string> CompilerArguments(const CompilerRequest& request);
CompilerResult RunTriggerCompiler(const CompilerRequest& request);

// Where the compiler is looked for, and whether it is there.
std::string CompilerPath(const std::string& programFolder);
bool CompilerPresent(const std::string& programFolder);

}  // namespace gen2
