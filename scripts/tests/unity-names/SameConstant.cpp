/*
 * Holds a kLimit of 6, where Left.cpp's is 4.
 */
namespace {
constexpr int kLimit = 6;
}  // namespace

int SameConstantLimit() { return kLimit; }
