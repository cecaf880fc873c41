// A test source that includes the test framework first, then a header its right neighbour leans on.
#include <gtest/gtest.h>

#include <bitset>

TEST(GtestLeft, Bits) { EXPECT_EQ(std::bitset<4>(5).count(), 2u); }
