// Galloping from a hint finds what a plain upper bound finds, from every hint, over ranges with
// repeated values, for values before, between, on and after the elements.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/core/SortedSearch.h"

TEST(SortedSearch, UpperBoundNearAgreesWithUpperBoundFromEveryHint)
{
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        std::vector<long long> values(static_cast<size_t>(random() % 40));
        for (long long& v : values)
            v = static_cast<long long>(random() % 30);
        std::sort(values.begin(), values.end());
        for (long long value = -1; value <= 31; ++value) {
            const auto expected = std::upper_bound(values.begin(), values.end(), value);
            for (auto hint = values.begin();; ++hint) {
                EXPECT_EQ(vyn::UpperBoundNear(values.begin(), values.end(), hint, value), expected)
                    << "value " << value << " hint " << (hint - values.begin()) << " of " << values.size();
                if (hint == values.end()) break;
            }
        }
    }
}
