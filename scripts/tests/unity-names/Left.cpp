// The names the other sources repeat, and the header one of them leans on.
#include <string>

namespace {
constexpr int kLimit = 4;
}  // namespace

#define LIMIT_TEXT "four"

static int Twice(int value) { return 2 * value; }

int LeftLimit() { return Twice(kLimit); }
const char* LeftText() { return LIMIT_TEXT; }
std::string LeftWord() { return LIMIT_TEXT; }
