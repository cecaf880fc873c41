// Names of its own.
namespace {
constexpr int kRightLimit = 5;
}  // namespace

#define RIGHT_TEXT "five"

static int Thrice(int value) { return 3 * value; }

int RightLimit() { return Thrice(kRightLimit); }
const char* RightText() { return RIGHT_TEXT; }
