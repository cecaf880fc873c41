// The IIS data-sequence trigger program: its buses, the WS edge, the values' bits and the limits.
#include <gtest/gtest.h>

#include "IisFixture.h"
#include "platform/testkit/UiTestKit.h"

namespace {

// A plug-in that analyzed a capture of `channels` single-channel buses (so its buses are loaded).
struct TriggerPlug {
    explicit TriggerPlug(int channels = 3) : capture(CSignalBuilder(channels).Build(10), channels)
    {
        PlugRowList rows{};
        capture.Analyze(plug, rows);
    }
    std::string Program()
    {
        CString text;
        return plug.BuildTriggerProgram(&text) ? std::string(text.GetString()) : "(refused)";
    }
    CIisPlug plug;
    PlugCapture capture;
};

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

const char kHeader[] = "bus SCK = 0x1;\nbus WS = 0x2;\nbus SD = 0x4;\n";

TEST(IisTrigger, EmptyListWaitsForTheWsEdgeOnly)
{
    TriggerPlug t;
    EXPECT_EQ(t.Program(),
              std::string(kHeader) + "Init : if( WS goes low ){counter[0].clear;goto next;} else {goto self;}\r\n");
    // The host's text request still yields a trigger.
    std::vector<char> buffer(kPlugTriggerTextBytes, 0);
    buffer[0] = static_cast<char>(kPlugTriggerTextRequest);
    EXPECT_EQ(t.plug.GetTrigger(buffer.data()), 1);
    EXPECT_EQ(t.plug.GetTrigger(nullptr), 0);
}

TEST(IisTrigger, WsEdgeChoices)
{
    const char* expected[] = {"WS goes low", "WS goes high", "WS changed "};
    for (int edge : {kIisWsFalling, kIisWsRising, kIisWsEither}) {
        TriggerPlug t;
        t.plug.GetSettings().triggerWsEdge = edge;
        EXPECT_NE(t.Program().find(std::string("Init : if( ") + expected[edge] + " )"), std::string::npos) << edge;
    }
}

// "0x2" with a 16-bit sampling length: 12 don't-care steps, then 0, 0, 1, 0; a mismatch goes back
// to the WS edge; the last bit triggers.
TEST(IisTrigger, HexValueWidenedWithDontCareBits)
{
    TriggerPlug t;
    t.plug.GetSettings().sampleLenIndex = 1;
    t.plug.GetSettings().triggerSequence = "0x2";
    const std::string program = t.Program();
    EXPECT_EQ(Count(program, "if( SCK goes low ){counter[0].inc;goto next;} else {goto self;}"), 12u);
    EXPECT_NE(program.find("DATA_0_12 : if( SCK goes low && SD == 0 ){counter[0].inc;goto next;} else {goto Init;}"),
              std::string::npos);
    EXPECT_NE(program.find("DATA_0_14 : if( SCK goes low && SD == 1 )"), std::string::npos);
    EXPECT_NE(program.find("DATA_0_15 : if( SCK goes low && SD == 0 ){counter[0].inc;goto trigger;} else {goto Init;}"),
              std::string::npos);
    EXPECT_EQ(program.find("Error"), std::string::npos);  // no jump to a step that does not exist
    EXPECT_EQ(t.Program(), program);                      // built twice, the same
}

// Every value shorter than the sampling length is widened, not only those before the first long
// one; a number takes the sampling length; characters are 8 cared-for bits made longer with zeros.
TEST(IisTrigger, EveryValueTakesTheSamplingLength)
{
    TriggerPlug t;
    t.plug.GetSettings().sampleLenIndex = 0;  // 8 bits
    t.plug.GetSettings().triggerSequence = "0x1FF,11b,'1',5";
    const std::vector<CBitPattern> values = ParseIisDataList(t.plug.GetSettings().triggerSequence, 8);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].MaskLength(), 12u);  // typed longer: kept
    EXPECT_EQ(values[1].MaskLength(), 8u);
    EXPECT_EQ(values[1].mask.ToUInt(), 0x03u);
    EXPECT_EQ(values[2].MaskLength(), 8u);
    EXPECT_EQ(values[2].value.ToUInt(), static_cast<DWORD>('1'));
    EXPECT_EQ(values[3].MaskLength(), 8u);
    EXPECT_EQ(values[3].mask.ToUInt(), 0xFFu);
    const std::string program = t.Program();
    EXPECT_NE(program.find("DATA_3_7 : "), std::string::npos);
    EXPECT_NE(program.find("goto trigger;"), std::string::npos);
    // A value that does not parse ends the list; a comma after a backslash belongs to the value.
    EXPECT_EQ(ParseIisDataList("0x1,'ABC',0x2", 8).size(), 1u);
    EXPECT_EQ(ParseIisDataList(",", 8).size(), 1u);
}

TEST(IisTrigger, UsesTheBusesTheSettingsName)
{
    TriggerPlug t(8);
    CIisSettings& s = t.plug.GetSettings();
    s.sckBus = 5;
    s.wsBus = 7;
    s.sdBus = 3;
    t.plug.ApplySettings();
    EXPECT_EQ(t.Program().rfind("bus SCK = 0x20;\nbus WS = 0x80;\nbus SD = 0x8;\n", 0), 0u);
}

TEST(IisTrigger, RefusedWithTheReason)
{
    vyn::testkit::FakeDialogs boxes;
    // A bus with a channel above 31.
    {
        TriggerPlug t(40);
        t.plug.SetLanguage(kPlugLanguageEnglish);
        t.plug.GetSettings().wsBus = 35;
        t.plug.ApplySettings();
        EXPECT_EQ(t.Program(), "(refused)");
        EXPECT_NE(t.plug.TriggerRefusal().Find("WS"), -1);
        EXPECT_NE(t.plug.TriggerRefusal().Find("above 31"), -1);
    }
    // More steps than the analyzer's trigger table.
    {
        TriggerPlug t;
        t.plug.GetSettings().sampleLenIndex = 3;
        CString many;
        for (int i = 0; i < 9; ++i)
            many += "0x12345678,";
        t.plug.GetSettings().triggerSequence = many;
        EXPECT_EQ(t.Program(), "(refused)");
        std::vector<char> buffer(kPlugTriggerTextBytes, 0);
        buffer[0] = static_cast<char>(kPlugTriggerTextRequest);
        EXPECT_EQ(t.plug.GetTrigger(buffer.data()), 0);
    }
    // The plug-in keeps its reason for the program, which shows it once with the page kept open.
    EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
