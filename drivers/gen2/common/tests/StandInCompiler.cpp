// A stand-in for the outside trigger compiler: reads its whole input, then writes bytes derived
// from it. The mode comes from the first input line ("mode=<name>"), or from the environment
// variable GEN2_COMPILER_MODE:
//   normal     4 bytes per input byte (the byte and its complement, twice), at least 4
//   empty      no output
//   oversized  100000 bytes
//   misaligned 6 bytes
//   early      writes 300000 bytes before reading any input, then reads it all
//   hang       never exits (and never reads)
//   dies       reads its input, writes 8 bytes, then dies of SIGSEGV
//   fails      writes a program as normal, says why on standard error and exits with code 3
//   lingers    writes a program as normal and closes its output, then never exits
// It also writes its arguments to the file named by GEN2_COMPILER_ARGS, one a line.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void WriteAll(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(1, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}

std::string ReadAll()
{
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(0, chunk, sizeof chunk)) > 0)
        text.append(chunk, size_t(n));
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (const char* argsFile = std::getenv("GEN2_COMPILER_ARGS")) {
        if (FILE* f = std::fopen(argsFile, "w")) {
            for (int i = 0; i < argc; ++i)
                std::fprintf(f, "%s\n", argv[i]);
            std::fclose(f);
        }
    }
    std::string mode = std::getenv("GEN2_COMPILER_MODE") ? std::getenv("GEN2_COMPILER_MODE") : "";
    if (mode == "hang") {
        for (;;)
            pause();
    }
    if (mode == "early") WriteAll(std::string(300000, 'e'));
    const std::string input = ReadAll();
    if (mode.empty() && input.rfind("mode=", 0) == 0) mode = input.substr(5, input.find('\n') - 5);
    if (mode == "empty" || mode == "early") return 0;
    if (mode == "oversized") {
        WriteAll(std::string(100000, 'o'));
        return 0;
    }
    if (mode == "misaligned") {
        WriteAll("abcdef");
        return 0;
    }
    if (mode == "dies") {
        WriteAll("12345678");
        signal(SIGSEGV, SIG_DFL);  // not a sanitizer's report and exit: the death itself
        raise(SIGSEGV);
    }
    std::string out;
    for (unsigned char c : input) {
        out.push_back(char(c));
        out.push_back(char(~c));
        out.push_back(char(c));
        out.push_back(char(~c));
    }
    if (out.empty()) out.assign(4, '\0');
    WriteAll(out);
    if (mode == "fails") {
        std::fputs("line 1: out of trigger steps\n", stderr);
        return 3;
    }
    if (mode == "lingers") {
        close(1);
        for (;;)
            pause();
    }
    return 0;
}
