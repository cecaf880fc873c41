#pragma once
// A CSMBusPlug over I2C transactions on SCL 0 and SDA 1 (the plug-in's default buses), and the
// texts of the items it lists for tools.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlugCapture.h"
#include "SMBusPlug.h"
#include "plugins/shared/I2cSynth.h"

struct SMBusRun {
    PlugCapture capture;
    PlugRowList rows{};
    BOOL analyzed = FALSE;

    SMBusRun(CSMBusPlug& plug, const std::string& transactions, int channels = 2,
             const I2cTiming& timing = HalfPeriodTiming(4))
        : SMBusRun(plug, Build(transactions, channels, timing), channels)
    {}
    SMBusRun(CSMBusPlug& plug, std::unique_ptr<CEdgeCapture> lines, int channels) : capture(std::move(lines), channels)
    {
        analyzed = capture.Analyze(plug, rows);
    }
    static std::unique_ptr<CEdgeCapture> Build(const std::string& text, int channels, const I2cTiming& timing)
    {
        std::vector<I2cTransaction> transactions;
        std::string why;
        EXPECT_TRUE(ParseI2cTransactions(text, &transactions, &why)) << why;
        CSignalBuilder signal(channels);
        return signal.Build(AddI2cTransactions(signal, {0, 1}, transactions, timing, 0));
    }
};

// "START ADDRESS:0x50 Write ACK ..." of one row.
inline std::string RowText(CSMBusPlug& plug, int row = 0)
{
    std::string text;
    for (const DecodedItem& item : PlugCapture::Items(plug))
        if (item.row == row) text += (text.empty() ? "" : " ") + item.text;
    return text;
}
