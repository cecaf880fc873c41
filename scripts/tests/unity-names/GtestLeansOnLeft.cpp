// Uses <bitset> without including it: it compiles only after GtestLeft.cpp, precompiled test
// framework header or not.
#include <gtest/gtest.h>

TEST(GtestLeansOnLeft, Bits) { EXPECT_EQ(std::bitset<4>(3).count(), 2u); }
