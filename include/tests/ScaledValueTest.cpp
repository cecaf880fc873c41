#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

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

// The time texts are written without printf; they must stay exactly what its "%.<n>g" forms wrote,
// the forms saved CSV files and measurements have always had.
TEST(FormatScaledValue, SecondsMatchPrintfForms)
{
    const char* const formats[] = {"%.12gs", "%.9gms", "%.6gus", "%.5gns", "%gps"};
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-13, 4);
    for (int i = 0; i < 20000; ++i) {
        const double seconds = i % 3 == 0 ? std::round(mantissa(random) * 1e6) / 1e8  // sample times at 100 MHz
                                          : mantissa(random) * std::pow(10.0, exponent(random));
        double v = seconds;
        int step = 0;
        while (std::fabs(v) > 1e-12 && std::fabs(v) < 1.0 && step < 5) {
            v *= 1000.0;
            ++step;
        }
        char expected[64] = "";
        if (step < 5) std::snprintf(expected, sizeof expected, formats[step], v);
        ASSERT_EQ(FormatScaledValue(seconds, 0).str(), expected) << seconds;
        std::string appended = "x";
        AppendScaledSeconds(appended, seconds);
        ASSERT_EQ(appended, std::string("x") + expected) << seconds;
    }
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
