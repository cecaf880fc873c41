// The Clockline word trigger program: its bus lines, the bit steps for each sampling point and
// chip-select mode, the pattern's order, and the refusals.
#include <gtest/gtest.h>

#include <sstream>

#include "ClocklineFixture.h"
#include "platform/testkit/UiTestKit.h"

namespace {

struct TriggerPlug {
    explicit TriggerPlug(int channels = 4) : capture(CSignalBuilder(channels).Build(1000), channels)
    {
        AnalyzeClockline(plug, capture);
    }
    std::string Program()
    {
        CString text;
        return plug.BuildTriggerProgram(&text) ? std::string(text.GetString()) : "(refused)";
    }
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        std::istringstream in(Program());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.substr(0, line.size() - (!line.empty() && line.back() == '\r')));
        return lines;
    }
    CClocklinePlug plug;
    PlugCapture capture;
};

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The defaults: 8 bits MSB first, CS active low and cleared on release, rising edge, 48.
TEST(ClocklineTrigger, DefaultProgramBegins)
{
    TriggerPlug t;
    const std::vector<std::string> lines = t.Lines();
    const std::vector<std::string> begin{
        "bus CS =0x1;",
        "bus CLK = 0x2;",
        "bus BUS = 0x8;",  // MISO: DATA2 on channel 3
        "Start : if( CS goes low ){goto next;} else {goto self;}",
        "Data_1 : if( CLK goes high ){goto Data_1_1;} else {goto self;}",
        "Data_1_1 : if( CS==0 ){goto next;} else {goto Start;}",
        "Data_1_2 : if( BUS==0 ){goto next;} else {goto Error_1;}",
        "Data_2 : if( CLK goes low ){goto next;} else {goto self;}",
        "Data_2_1 : if( CLK==0 lasts time>100000ns ){goto Data_1;} else {goto Data_2_2;}",
        "Data_2_2 : if( CS==0 ){goto next;} else {goto Start;}",
        "Data_2_3 : if( BUS==0 ){goto next;} else {goto Error_2;}",
    };
    ASSERT_GE(lines.size(), begin.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(begin.size())), begin);
    // 48 = 0b00110000: bits 3 and 4 on the wire are ones; the last bit triggers.
    EXPECT_TRUE(Has(lines, "Data_3_3 : if( BUS==1 ){goto next;} else {goto Error_3;}"));
    EXPECT_TRUE(Has(lines, "Data_8_3 : if( BUS==0 ){goto trigger;} else {goto Data_1;}"));
    EXPECT_TRUE(Has(lines, "Error_1_2 : if( CS==1 ){goto Start;} else {goto next;}"));
    EXPECT_TRUE(Has(lines, "Error_7 : if( CLK goes high ){goto Data_1;} else {goto self;}"));
    EXPECT_EQ(t.Program(), t.Program());
}

// LSB first: the first bit matched is the value's bit 0; a value wider than the word is cut.
TEST(ClocklineTrigger, PatternOrderAndWidth)
{
    TriggerPlug t;
    CClocklineSettings& s = t.plug.GetSettings();
    s.csMode = kCsNone;
    s.dataWidth = 2;
    s.triggerData = 0x1D;  // low two bits 01
    s.dataMode = 1;
    std::vector<std::string> lines = t.Lines();
    EXPECT_TRUE(Has(lines, "Data_1_1 : if( BUS==1 ){goto next;} else {goto Error_1;}"));
    EXPECT_TRUE(Has(lines, "Data_2_2 : if( BUS==0 ){goto trigger;} else {goto Data_1;}"));
    // Width 2: no loop steps in the skip part, only its final step.
    EXPECT_TRUE(Has(lines, "Error_1 : if( CLK goes high ){goto Data_1;} else {goto self;}"));
    EXPECT_EQ(t.Program().find("Error_1_"), std::string::npos);
    // No chip select: no CS line, no Start step, no CS checks.
    EXPECT_EQ(t.Program().find("CS"), std::string::npos);
    EXPECT_EQ(t.Program().find("Start"), std::string::npos);
    s.dataMode = 0;
    lines = t.Lines();
    EXPECT_TRUE(Has(lines, "Data_1_1 : if( BUS==0 ){goto next;} else {goto Error_1;}"));
}

TEST(ClocklineTrigger, SamplingPointsAndDataLines)
{
    TriggerPlug t;
    CClocklineSettings& s = t.plug.GetSettings();
    s.samplePoint = kSampleEndOfLow;
    s.triggerLine = kTriggerMosi;
    std::vector<std::string> lines = t.Lines();
    EXPECT_EQ(lines[2], "bus BUS = 0x4;");
    EXPECT_TRUE(Has(lines, "Data_1 : if( CLK goes low ){goto Data_1_1;} else {goto self;}"));
    EXPECT_TRUE(Has(lines, "Data_2_1 : if( CLK==1 lasts time>100000ns ){goto Data_1;} else {goto Data_2_2;}"));
    s.samplePoint = kSampleBothEdges;
    lines = t.Lines();
    EXPECT_TRUE(Has(lines, "Data_1 : if( CLK==0 ){goto next;} else {goto Data_1_2;}"));
    EXPECT_TRUE(Has(lines, "Data_1_1 : if( CLK goes high ){goto Data_1_3;} else {goto self;}"));
    EXPECT_TRUE(Has(lines, "Data_2_2 : if( CLK==1 lasts time>100000ns ){goto Data_1;} else {goto Data_2_3;}"));
}

// Across chip-select gaps the Signal bus reads data and chip select together, each channel by its
// place: here chip select (channel 0) is the low bit.
TEST(ClocklineTrigger, WordsAcrossChipSelectGaps)
{
    TriggerPlug t;
    CClocklineSettings& s = t.plug.GetSettings();
    s.clearOnCsInactive = 0;
    s.dataWidth = 4;
    s.triggerData = 0x9;  // 1001
    const std::vector<std::string> lines = t.Lines();
    EXPECT_EQ(lines[3], "bus Signal = 0x9;");
    // Data on channel 3 counts 2, chip select 1: active (low) with data 1 is 2.
    EXPECT_TRUE(Has(lines, "Data_1_1 : if( Signal==2 ){goto Data_2;} else {goto next;}"));
    EXPECT_TRUE(Has(lines, "Data_1_2 : if( Signal==0 ){goto Error_1;} else {goto next;}"));
    EXPECT_TRUE(Has(lines, "Data_1_3 : if( Signal==3 ){goto VData_2;} else {goto VError_1;}"));
    EXPECT_TRUE(Has(lines, "VData_4_4 : if( Signal==2 ){goto Data_2;} else {goto Error_1;}"));
    EXPECT_TRUE(Has(lines, "Check_1_1 : if( CS==0 ){goto Data_1_1;} else {goto VData_1;}"));
    EXPECT_TRUE(Has(lines, "VError_3_1 : if( CS==0 ){goto Data_1_1;} else {goto VData_1;}"));
    // With chip select above the data line the weights swap: active with data 1 is 1.
    TriggerPlug swapped;
    CClocklineSettings& w = swapped.plug.GetSettings();
    w = s;
    w.csBus = 3;
    w.data2Bus = 0;
    swapped.plug.ApplySettings();
    EXPECT_TRUE(Has(swapped.Lines(), "Data_1_1 : if( Signal==1 ){goto Data_2;} else {goto next;}"));
}

TEST(ClocklineTrigger, TimeoutTexts)
{
    LONGLONG ns = 0;
    EXPECT_TRUE(ClocklineTimeoutNs("2.5us", -1, &ns));
    EXPECT_EQ(ns, 2500);
    EXPECT_TRUE(ClocklineTimeoutNs("500Hz", -1, &ns));
    EXPECT_EQ(ns, 2000000);
    EXPECT_FALSE(ClocklineTimeoutNs("soon", -1, &ns));
    EXPECT_TRUE(ClocklineTimeoutNs("soon", 7, &ns));
    EXPECT_EQ(ns, 7);
    // Over 2^31 ns the time is written whole.
    TriggerPlug t;
    t.plug.GetSettings().clkTimeout = "3s";
    EXPECT_NE(t.Program().find("lasts time>3000000000ns"), std::string::npos);
}

TEST(ClocklineTrigger, RefusedWithTheReason)
{
    vyn::testkit::FakeDialogs boxes;
    {
        TriggerPlug t(40);
        t.plug.SetLanguage(kPlugLanguageEnglish);
        t.plug.GetSettings().clockBus = 33;
        t.plug.ApplySettings();
        EXPECT_EQ(t.Program(), "(refused)");
        EXPECT_NE(t.plug.TriggerRefusal().Find("CLK"), -1);
        EXPECT_NE(t.plug.TriggerRefusal().Find("above 31"), -1);
    }
    {
        // Before any analysis the buses are unknown.
        CClocklinePlug fresh;
        fresh.SetLanguage(kPlugLanguageEnglish);
        CString text;
        EXPECT_FALSE(fresh.BuildTriggerProgram(&text));
        EXPECT_NE(fresh.TriggerRefusal().Find("analyze first"), -1);
    }
    {
        TriggerPlug t;
        t.plug.GetSettings().clearOnCsInactive = 0;
        t.plug.GetSettings().dataWidth = 32;  // more steps than the trigger table holds
        EXPECT_EQ(t.Program(), "(refused)");
        EXPECT_NE(t.plug.TriggerRefusal().Find("256"), -1);
    }
    // The plug-in keeps its reason for the program, which shows it once with the page kept open.
    EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
