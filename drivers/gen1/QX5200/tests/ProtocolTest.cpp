#include <gtest/gtest.h>

#include "Protocol.h"

namespace q = qx5200;
namespace {
TEST(Placeholder, Builds) { EXPECT_EQ(q::OpcodeFlags(0xFD02), 10); }
}  // namespace
