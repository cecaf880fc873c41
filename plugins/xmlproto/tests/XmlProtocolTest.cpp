// The XML protocol engine on small documents of its own: what a document must hold, the count
// expressions, and the two bit readers' rules on hand-made pulse trains.
#include <gtest/gtest.h>

#include "PlugCapture.h"
#include "XmlProtocolEngine.h"
#include "plugins/shared/OneWireSignal.h"

namespace {

// Timing in microseconds at 1 MHz: a reset, a presence, and 0 / 1 bits told by their low time.
const char* kTiming = R"(<?xml version="1.0" encoding="GB2312" ?><T>
<dataset name="common"><vab name="reset" lmin="400us" lmax="" hmin="10us" hmax="60us" min="" max=""/>
<vab name="response" lmin="60us" lmax="240us" hmin="" hmax="" min="420us" max=""/>
<vab name="reset" lmin="1s" lmax="" hmin="" hmax="" min="" max=""/></dataset>
<dataset name="write"><vab name="0" lmin="15us" lmax="120us" hmin="" hmax="" min="61us" max=""/>
<vab name="1" lmin="1us" lmax="15us" hmin="" hmax="" min="61us" max=""/></dataset>
<dataset name="single"><vab name="0" lmin="1us" lmax="" hmin="" hmax="" min="" max=""/></dataset></T>)";

CString Packet(const char* fields)
{
    return CString(R"(<?xml version="1.0" encoding="GB2312" ?><P><Packet type="Packet" ID="PACKET" DrawType="PKT" )"
                   R"(name="p" color="1,2,3">)") +
           fields + "</Packet></P>";
}
const char* kReset = R"(<r type="Special" value="reset" ID="R" DrawType="NAME" name="Reset" color="255,0,0"/>)"
                     R"(<p type="Special" value="response" ID="P" DrawType="NAME" name="Presence" color="0,0,0"/>)";

CString Byte(const char* id, const char* bits = "8", const char* dataset = "write")
{
    CString text;
    text.Format(R"(<b type="Unknown" ID="%s" bitnum="%s" LSB="1" dataset="%s" DrawType="N_D" name="%s" )"
                R"(color="0,255,0"/>)",
                id, bits, dataset, id);
    return text;
}

struct EngineRun {
    EngineRun(std::unique_ptr<CEdgeCapture> edges, const XmlProtocolRules& rules, float rate = 1e6f)
        : capture(std::move(edges), 1, rate),
          engine(rules)
    {
        engine.report = [this](const CString& text) { reports.push_back(text); };
    }
    BOOL Decode(const CString& description, const CString& timing = kTiming, XmlDecodeOptions options = {})
    {
        const DecodeContext context = DecodeContext::From(&capture.info, &capture.edges->Source());
        engine.data.busIndex = 0;
        EXPECT_TRUE(engine.data.LoadBus(context));
        return engine.Decode(context, description, timing, options, &why);
    }
    // The non-filler items' values, packet items left out.
    std::vector<int> Values() const
    {
        std::vector<int> values;
        for (const ResultItem& item : engine.items)
            if (item.type > 1) values.push_back(item.value);
        return values;
    }
    PlugCapture capture;
    CXmlProtocolEngine engine;
    CString why;
    std::vector<CString> reports;
};

std::unique_ptr<CEdgeCapture> Transactions(const std::vector<std::vector<unsigned>>& transactions)
{
    CSignalBuilder signal(1);
    COneWireSignal line(signal, 0, OneWireStandardTiming(), 1);
    for (const auto& bytes : transactions) {
        line.Reset();
        line.Bytes(bytes);
        line.Idle();
    }
    line.Close();
    return signal.Build(line.Position());
}

const XmlProtocolRules kSdqRules{false, false, 1, 0, 4};

// Four bits, least significant first.
void Nibble(COneWireSignal& line, unsigned value)
{
    for (int i = 0; i < 4; ++i)
        line.Bit(((value >> i) & 1) != 0);
}

TEST(XmlProtocolModel, ColoursHexValuesAndDrawTypes)
{
    EXPECT_EQ(ParseXmlColour("50,150,50"), 50u + 150u * 256 + 50u * 65536);
    EXPECT_EQ(ParseXmlColour("300,1"), 44u + 256u);  // low 8 bits; a missing part is 0
    EXPECT_EQ(ParseXmlHex("0xCC"), 0xCCu);
    EXPECT_EQ(ParseXmlHex("CC"), 0xCCu);
    EXPECT_EQ(XmlDrawCodeOf("MEAN"), kXmlDrawMeaning);
    EXPECT_EQ(XmlDrawCodeOf("DATA"), kXmlDrawValue);  // the built-in Match ROM bits
}

TEST(XmlProtocolModel, AMissingAttributeIsAnErrorNamingElementAndAttribute)
{
    const std::pair<const char*, const char*> cases[] = {
        {R"(<x ID="A" DrawType="D" name="" color=""/>)", "<x> has no attribute \"type\""},
        {R"(<x type="Special" value="reset" DrawType="D" name="" color=""/>)", "<x> has no attribute \"ID\""},
        {R"(<x type="Unknown" ID="A" LSB="1" dataset="w" DrawType="D" name="" color=""/>)", "\"bitnum\""},
        {R"(<x type="Mul"/>)", "<x> has no attribute \"num\""},
        {R"(<x type="Control" ID="A" bitnum="8" LSB="1" dataset="w" DrawType="D" color=""><y name="n"/></x>)",
         "<y> has no attribute \"value\""},
    };
    for (const auto& [field, reason] : cases) {
        XmlPacketDescription description;
        CString why;
        EXPECT_FALSE(ParseXmlPacketDescription(Packet(field), &description, &why)) << field;
        EXPECT_NE(why.Find(reason), -1) << why.GetString();
    }
    XmlPacketDescription description;
    CString why;
    EXPECT_TRUE(ParseXmlPacketDescription(Packet(R"(<x type="Other"/>)"), &description, &why));  // skipped type
    EXPECT_FALSE(ParseXmlPacketDescription("<P>", &description, &why));
    XmlTimingTables tables;
    EXPECT_FALSE(ParseXmlTimingSet(R"(<T><dataset name="w"><vab name="0"/></dataset></T>)", 1e6, &tables, &why));
    EXPECT_NE(why.Find("<vab> has no attribute \"lmin\""), -1);
}

TEST(XmlProtocolModel, TimingSetKeepsTheFirstOfANameAndBitDatasetsOfTwoVariables)
{
    XmlTimingTables tables;
    CString why;
    ASSERT_TRUE(ParseXmlTimingSet(kTiming, 100e6, &tables, &why)) << why.GetString();
    EXPECT_EQ(tables.common.at("reset").Low.Min, 40000);  // not the second "reset"
    EXPECT_EQ(tables.common.at("reset").High.Max, 6000);
    EXPECT_EQ(tables.common.at("response").Total.Min, 42000);
    EXPECT_EQ(tables.bits.at("write")[1].Low.Max, 1500);
    EXPECT_EQ(tables.bits.count("single"), 0u);
}

TEST(XmlProtocolEngine, CountExpressionsReadEarlierFieldsOfThePacket)
{
    // Addr, then "4-Addr.value" bytes, then "Addr.value-1" bytes, then bytes of an ID never met.
    const CString description = Packet((CString(kReset) + Byte("Addr") + R"(<m type="Mul" num="4-Addr.value">)" +
                                        Byte("A") + "</m>" + R"(<m type="Mul" num="Addr.value-1">)" + Byte("B") +
                                        "</m>" + R"(<m type="Mul" num="1-Nope.value">)" + Byte("C") + "</m>")
                                           .GetString());
    EngineRun run(Transactions({{3, 0x11, 0x22, 0x33, 0x44}}), {});
    ASSERT_TRUE(run.Decode(description)) << run.why.GetString();
    // Reset and presence (0), Addr 3, one A, two B, one C.
    EXPECT_EQ(run.Values(), (std::vector<int>{0, 0, 3, 0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(run.engine.items[0].type, 1);  // the packet item first, without a filler
}

TEST(XmlProtocolEngine, AFieldsCountIsReadAnewEachPacketAndEachDecode)
{
    // D's count is Len's value, which differs from packet to packet.
    const CString byLength = Packet((CString(kReset) + Byte("Len") + Byte("D", "Len.value-0")).GetString());
    EngineRun run(Transactions({{4, 0xAB}, {8, 0xCD}}), {});
    ASSERT_TRUE(run.Decode(byLength)) << run.why.GetString();
    EXPECT_EQ(run.Values(), (std::vector<int>{0, 0, 4, 0xB, 0, 0, 8, 0xCD}));
    // The same engine on another document: its fields are its own, counts and datasets included.
    ASSERT_TRUE(run.Decode(Packet((CString(kReset) + Byte("Len", "4") + Byte("D", "4")).GetString())));
    EXPECT_EQ(run.Values(), (std::vector<int>{0, 0, 4, 0, 0, 0, 8, 0}));
}

TEST(XmlProtocolEngine, AMissingDatasetIsReportedOnceAndEndsTheDecode)
{
    EngineRun run(Transactions({{0xCC}, {0x44}}), {});
    ASSERT_TRUE(run.Decode(Packet((CString(kReset) + Byte("X", "8", "read")).GetString())));
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_STREQ(run.reports[0], "read该变量集合不存在");
    // The dataset with a single variable is no bit dataset either.
    EngineRun single(Transactions({{0xCC}}), {});
    ASSERT_TRUE(single.Decode(Packet((CString(kReset) + Byte("X", "8", "single")).GetString())));
    ASSERT_EQ(single.reports.size(), 1u);
    EXPECT_STREQ(single.reports[0], "single该变量集合不存在");
}

// 1-Wire bits at 100 MHz: 500 ns highs inside a low merge into it; a capture that ends inside
// such a merge ends the field with the bits before it (it used to spin at the capture end).
TEST(XmlProtocolEngine, OneWireReaderMergesShortHighsAndStopsAtTheCaptureEnd)
{
    auto build = [](bool cutInsideGlitch) {
        CSignalBuilder signal(1);
        COneWireSignal line(signal, 0, OneWireStandardTiming(), 100);
        line.Reset();
        line.Pulse(30, 0.5);  // a 0 bit's low broken by a 500 ns high ...
        line.Pulse(30, 10);   // ... reads as one 60.5 us low
        line.Bit(true);
        line.Pulse(30, 0.5);
        if (!cutInsideGlitch) line.Pulse(30, 10);
        return signal.Build(line.Position());
    };
    const CString description = Packet((CString(kReset) + Byte("D", "3")).GetString());
    EngineRun whole(build(false), {}, 100e6f);
    ASSERT_TRUE(whole.Decode(description));
    EXPECT_EQ(whole.Values(), (std::vector<int>{0, 0, 0b010}));
    EngineRun cut(build(true), {}, 100e6f);
    ASSERT_TRUE(cut.Decode(description));
    EXPECT_EQ(cut.Values(), (std::vector<int>{0, 0, 0b10}));  // two bits read before the end
}

// A field repeated in a row at 100 MHz, in two transactions: the glitch rules still hold inside the
// row (a spike on a 0 bit's high is passed over, one on a 1 bit's high merges into it, a 500 ns
// high merges the lows around it), each field ends where the next starts, the last of a
// transaction one low time after its last rise (the line idles on), and one cut by the capture
// end keeps the bits before the end.
TEST(XmlProtocolEngine, RepeatedFieldsKeepTheGlitchRulesAndTheirEnds)
{
    CSignalBuilder signal(1);
    COneWireSignal line(signal, 0, OneWireStandardTiming(), 100);
    std::vector<LONGLONG> lastFalls;  // of each transaction's last bit
    for (int transaction = 0; transaction < 2; ++transaction) {
        line.Reset();
        line.Bytes({0x21});  // 1, 2
        line.Bit(false, 0.05);
        line.Bit(true, 0.05);
        line.Bit(true);
        line.Bit(false);      // 0b0110
        line.Pulse(61, 0.5);  // a 0 bit's slot but for its 500 ns high ...
        line.Pulse(30, 10);   // ... which merges the lows into one 0 bit
        line.Bit(true);
        line.Bit(false);
        line.Bit(true);  // 0b1010
        Nibble(line, 7);
        line.Bit(false);
        line.Bit(false);
        line.Bit(false);
        lastFalls.push_back(line.Position());
        line.Bit(true);  // 8
        line.Idle();
    }
    line.Reset();
    Nibble(line, 7);
    line.Bit(true);
    line.Bit(true);  // cut off: 0b11
    const CString description =
        Packet((CString(kReset) + R"(<m type="Mul" num="-1">)" + Byte("D", "4") + "</m>").GetString());
    EngineRun run(signal.Build(line.Position()), {}, 100e6f);
    ASSERT_TRUE(run.Decode(description)) << run.why.GetString();
    EXPECT_EQ(run.Values(), (std::vector<int>{0, 0, 1, 2, 6, 10, 7, 8, 0, 0, 1, 2, 6, 10, 7, 8, 0, 0, 7, 3}));
    const int fieldType = run.engine.TypeOf("D");
    std::vector<ResultItem> fields;
    for (const ResultItem& item : run.engine.items)
        if (item.type == fieldType) fields.push_back(item);
    ASSERT_EQ(fields.size(), 14u);
    for (size_t i = 0; i + 1 < fields.size(); ++i) {
        if (i == 5 || i == 11) continue;  // a transaction's last
        EXPECT_EQ(fields[i].end, fields[i + 1].start) << i;
    }
    const LONGLONG oneLow = 600;  // samples
    EXPECT_EQ(fields[5].end, lastFalls[0] + 2 * oneLow);
    EXPECT_EQ(fields[11].end, lastFalls[1] + 2 * oneLow);
    EXPECT_EQ(fields[13].end, line.Position());
    // Most significant bit first, each field's value reads backwards.
    EngineRun msb(signal.Build(line.Position()), {}, 100e6f);
    ASSERT_TRUE(msb.Decode(description, kTiming, {0, 1}));
    EXPECT_EQ(msb.Values(), (std::vector<int>{0, 0, 8, 4, 6, 5, 14, 1, 0, 0, 8, 4, 6, 5, 14, 1, 0, 0, 14, 3}));
}

TEST(XmlProtocolEngine, SdqRulesDropCutPacketsAndReadNothingForAnEmptyCount)
{
    const CString description = Packet(
        (CString(kReset) + Byte("Z", "") + R"(<m type="Mul" num="-1">)" + Byte("N") + "</m>" + Byte("A") + Byte("B"))
            .GetString());
    // A, B and a closing pulse; the second transaction stops after A.
    EngineRun run(Transactions({{0x12, 0x34}, {0x56}}), kSdqRules);
    ASSERT_TRUE(run.Decode(description));
    EXPECT_EQ(run.Values(), (std::vector<int>{0, 0, 0, 0x12, 0x34}));  // Z reads nothing; -1 repeats none
    size_t packets = 0;
    for (const ResultItem& item : run.engine.items)
        packets += item.type == 1;
    EXPECT_EQ(packets, 1u);
}

// The strict reader reads a repeated field the same way: a bit slot longer than its timing allows
// fails the field (and drops the packet) except at the end of the packet, where the last bit may
// idle on and its field ends one low time after its rise.
TEST(XmlProtocolEngine, SdqRulesLetOnlyThePacketsLastBitIdleOn)
{
    CString bounded = kTiming;
    ASSERT_EQ(bounded.Replace(R"(min="61us" max="")", R"(min="61us" max="80us")"), 2);
    CSignalBuilder signal(1);
    COneWireSignal line(signal, 0, OneWireStandardTiming(), 1);
    line.Reset();
    Nibble(line, 1);
    Nibble(line, 0xA);
    const LONGLONG lastRise = line.Position() - 64;  // the last bit is a 1: 6 us low, 64 us high
    line.Idle();
    line.Reset();
    Nibble(line, 3);
    line.Idle();  // after the first of the two: no bit
    Nibble(line, 4);
    line.Close();
    const CString description =
        Packet((CString(kReset) + R"(<m type="Mul" num="2">)" + Byte("D", "4") + "</m>").GetString());
    EngineRun run(signal.Build(line.Position()), kSdqRules);
    ASSERT_TRUE(run.Decode(description, bounded)) << run.why.GetString();
    EXPECT_EQ(run.Values(), (std::vector<int>{0, 0, 1, 0xA}));
    EXPECT_EQ(run.engine.items.Last().end, lastRise + 6);
}

}  // namespace
