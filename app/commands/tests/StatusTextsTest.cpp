/*
 * Compares the status texts with exact strings, padding blanks included, at the values where the
 * unit or the wording changes. The functions take their label texts as arguments, so no resources
 * are loaded.
 */
#include <gtest/gtest.h>

#include "commands/StatusTexts.h"

TEST(StatusTexts, RatePaneChoosesItsUnitByThousands)
{
    // A rate as small as 5e-11 already counts as zero and gives the external-clock text, while
    // 1e-5 keeps the label without a value. The number is padded to five characters, so 1.00 gets
    // a leading blank and 999.00 gets none.
    const struct {
        double rate;
        const char* pane;
    } cases[] = {
        {0.0, "QX5532 : 同步采样"},       {5e-11, "QX5532 : 同步采样"},      {0.5, "QX5532 : 频率= 0.50Hz"},
        {0.002, "QX5532 : 频率= 0.00Hz"}, {1e-5, "QX5532 : 频率"},  // below 1 mHz no unit fits
        {1.0, "QX5532 : 频率= 1.00Hz"},   {999.0, "QX5532 : 频率=999.00Hz"}, {1000.0, "QX5532 : 频率= 1.00KHz"},
        {25e6, "QX5532 : 频率=25.00MHz"}, {1e9, "QX5532 : 频率= 1.00GHz"},   {999e9, "QX5532 : 频率=999.00GHz"},
        {1e12, "QX5532 : 频率"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_STREQ(FormatRatePane("QX5532", c.rate, "频率", "同步采样"), c.pane);
    }
}

TEST(StatusTexts, TriggerPaneAndFrequencyMeter)
{
    EXPECT_STREQ(FormatTriggerPane(0, "已触发%d次        ", "没有触发"), "没有触发");
    EXPECT_STREQ(FormatTriggerPane(3, "已触发%d次        ", "没有触发"), "已触发3次        ");
    // A translated text is not a printf format: only its %d is replaced.
    EXPECT_STREQ(FormatTriggerPane(12, "%s triggered %d times", "none"), "%s triggered 12 times");

    // The unit changes at a thousand of the one before: 99999 x 10 Hz is still 999.990 KHz, and
    // 100000 x 10 Hz becomes 1.000 MHz.
    const struct {
        DWORD count;  // in units of 10 Hz
        const char* text;
    } cases[] = {
        {0, "0 Hz"},
        {99, "990 Hz"},
        {100, " 1.000 KHz"},
        {99999, "999.990 KHz"},
        {100000, " 1.000 MHz"},
        {99990000, "999.900 MHz"},
        {100000000, " 1.000 GHz"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(FormatFrequencyCount(c.count), c.text) << c.count;
}

TEST(StatusTexts, VersionText)
{
    EXPECT_STREQ(MakeVersionText("1, 2, 0, 3"), "1.2.0.3");
    EXPECT_STREQ(MakeVersionText("2, 10, 0, 1"), "2.10.0.1");
    EXPECT_STREQ(MakeVersionText("0.9.0"), "0.9.0");
}
