#include <gtest/gtest.h>

#include <limits>

#include "ScaledValue.h"

TEST(FormatScaledValue, Seconds)
{
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0s"},       {1.5e-6, "1.5us"},   {2e-12, "2ps"},   {1e-12, "1e-12s"},
        {5e-13, "5e-13s"}, {1.0, "1s"},         {2.5, "2.5s"},    {1234.5, "1234.5s"},
        {0.25, "250ms"},   {-0.0025, "-2.5ms"}, {3.3e-8, "33ns"}, {0.1234567891234, "123.456789ms"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatScaledValue(c.seconds, 0).str(), c.text) << c.seconds;
}

TEST(FormatScaledValue, Numbers)
{
    struct Case {
        double count;
        const char* text;
    };
    const Case cases[] = {
        {5, "  5"},
        {999, "999"},
        {1500, " 1.500K"},
        {-1500, "-1.500K"},
        {999.95, " 1.000K"},
        {2.5e6, " 2.500000M"},
        {7e9, " 7.000000000G"},
        {1e12, " 1.000000000000T"},
        {1e15, ""},  // a fifth step
        {std::numeric_limits<double>::infinity(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatScaledValue(c.count, 1).str(), c.text) << c.count;
}
