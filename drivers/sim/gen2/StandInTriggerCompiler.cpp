// The simulated analyzers' stand-in for the trigger compiler: started by the second-generation
// drivers as "Trigger.exe /g <model code> <rate>", it reads the whole trigger text from standard
// input and writes a program that only the simulated analyzers accept (StandInTrigger.h) to
// standard output. On a wrong call, a text that is not a trigger program the simulated analyzers
// run (TriggerLanguage.h) or one the trigger memory cannot hold it writes nothing, says why on
// standard error and ends with a nonzero status, as a compiler does on an error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "StandInTrigger.h"
#include "TriggerLanguage.h"

namespace {

constexpr size_t kTriggerMemoryBytes = 8196;  // the analyzers' trigger program memory
constexpr size_t kInputLimit = 1 << 20;       // far beyond any trigger text; stops a runaway writer

enum ExitStatus { kCompiled = 0, kNotCompiled = 1, kWrongCall = 2 };

bool IsModelCode(std::string_view text) { return text == "8352" || text == "8321"; }

bool IsRate(const char* text)
{
    char* end = nullptr;
    const double rate = std::strtod(text, &end);
    return end != text && *end == '\0' && rate >= 0;
}

// False when the input is larger than any trigger text or cannot be read.
bool ReadInput(std::string& text)
{
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got == 0) return true;
        if (got < 0) return false;
        text.append(chunk, static_cast<size_t>(got));
        if (text.size() > kInputLimit) return false;
    }
}

bool WriteOutput(const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

int Fail(int status, const char* reason)
{
    std::fprintf(stderr, "Trigger.exe (simulator stand-in): %s\n", reason);
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || std::string_view(argv[1]) != "/g" || !IsModelCode(argv[2]) || !IsRate(argv[3]))
        return Fail(kWrongCall, "usage: Trigger.exe /g <8352|8321> <samples per second>, the text on standard input");
    std::string text;
    if (!ReadInput(text)) return Fail(kNotCompiled, "the trigger text could not be read whole");
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return Fail(kNotCompiled, "no trigger text given");
    std::string why;
    if (!vynsim::textlang::ParseTriggerText(text, &why)) return Fail(kNotCompiled, why.c_str());
    const std::vector<uint8_t> program =
        vynsim::standin::EncodeTriggerProgram(static_cast<uint32_t>(std::atoi(argv[2])), text);
    if (program.size() > kTriggerMemoryBytes) return Fail(kNotCompiled, "the program exceeds the trigger memory");
    if (!WriteOutput(program)) return Fail(kNotCompiled, "the program could not be written");
    return kCompiled;
}
