// The names the other sources repeat.
namespace {
constexpr int kLimit = 4;
}  // namespace

#define LIMIT_TEXT "four"

static int Twice(int value) { return 2 * value; }

int LeftLimit() { return Twice(kLimit); }
const char* LeftText() { return LIMIT_TEXT; }
