// The two-wire decoding core on synthesised transactions and on hand-made line changes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "IICBusCore.h"
#include "IICDraw.h"
#include "plugins/shared/I2cSynth.h"

using TypeValue = std::pair<int, int>;

inline std::vector<TypeValue> TypeValues(const ResultTimeline& timeline)
{
    std::vector<TypeValue> items;
    for (const ResultItem& item : timeline)
        if (item.type != kIdleItemType) items.emplace_back(item.type, item.value);
    return items;
}

struct IICDecoded {
    std::unique_ptr<CEdgeCapture> capture;
    PlugBusArray buses = OneBusPerChannel(2);
    CIICBusCore core;
    int framesOffered = 0;

    explicit IICDecoded(std::unique_ptr<CEdgeCapture> edges, IICDecodeOptions options = {},
                        IICFrameCheck check = PublishFrameAsRead)
        : capture(std::move(edges))
    {
        DecodeContext context;
        context.buses = &buses;
        context.source = &capture->Source();
        context.end = capture->End();
        core.SetBuses(0, 1);
        core.LoadBuses(context);
        core.Decode(context, options, [&](const ResultTimeline& frame, std::vector<ResultItem>& published) {
            ++framesOffered;
            return check(frame, published);
        });
    }
};

inline std::unique_ptr<CEdgeCapture> I2cCapture(const std::string& text, const I2cTiming& timing = HalfPeriodTiming(4))
{
    std::vector<I2cTransaction> transactions;
    std::string why;
    if (!ParseI2cTransactions(text, &transactions, &why)) return nullptr;
    CSignalBuilder signal(2);
    const LONGLONG end = AddI2cTransactions(signal, {0, 1}, transactions, timing, 0);
    return signal.Build(end);
}

namespace {

// SCL 0 and SDA 1 given as (position, scl, sda) steps; the capture ends at `end`.
std::unique_ptr<CEdgeCapture> Lines(const std::vector<std::tuple<LONGLONG, int, int>>& steps, LONGLONG end)
{
    CSignalBuilder signal(2);
    for (const auto& [at, scl, sda] : steps) {
        signal.Set(0, at, scl != 0);
        signal.Set(1, at, sda != 0);
    }
    return signal.Build(end);
}

const std::vector<TypeValue> kWrite5010{{kIicStart, 0},   {kIicAddress, 0x50}, {kIicReadWrite, 0}, {kIicAck, 0},
                                        {kIicData, 0x10}, {kIicAck, 0},        {kIicStop, 0}};

}  // namespace

TEST(IICCore, DecodesTransactionsWithRepeatedStartsInOneFrame)
{
    IICDecoded d(I2cCapture("50w:10;68w:0e+68r:a5,3cn"));
    EXPECT_EQ(d.framesOffered, 2);
    std::vector<TypeValue> expected = kWrite5010;
    const std::vector<TypeValue> second{
        {kIicStart, 0},   {kIicAddress, 0x68}, {kIicReadWrite, 0},  {kIicAck, 0},       {kIicData, 0x0E},
        {kIicAck, 0},     {kIicStart, 0},      {kIicAddress, 0x68}, {kIicReadWrite, 1}, {kIicAck, 0},
        {kIicData, 0xA5}, {kIicAck, 0},        {kIicData, 0x3C},    {kIicAck, 1},       {kIicStop, 0}};
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(TypeValues(d.core.Main()), expected);
    // Items lie where the lines say: the first START from SDA's fall to SCL's fall.
    const ResultItem& start = d.core.Main()[1];
    EXPECT_EQ(start.type, kIicStart);
    EXPECT_EQ(start.start, 18);
    EXPECT_EQ(start.end, 22);
}

TEST(IICCore, AddressModesAssembleTheAddressItem)
{
    struct Case {
        int mode;
        int write, read;
    };
    for (const Case& c :
         {Case{kIicSevenBit, 0x50, 0x50}, Case{kIicEightBitZero, 0xA0, 0xA0}, Case{kIicEightBitWithRw, 0xA0, 0xA1}}) {
        IICDecoded d(I2cCapture("50w:01;50r:02"), {c.mode});
        std::vector<int> addresses;
        for (const ResultItem& item : d.core.Main())
            if (item.type == kIicAddress) addresses.push_back(item.value);
        EXPECT_EQ(addresses, (std::vector<int>{c.write, c.read})) << "mode " << c.mode;
    }
}

TEST(IICCore, SymbolsAtTheEdgesOfTheRules)
{
    // SDA and SCL change in the same sample while SCL is high: a data bit (SDA before the change).
    {
        IICDecoded both(Lines({{0, 1, 1}, {5, 0, 0}}, 10));
        LONGLONG position = 0;
        IICSymbol symbol;
        ASSERT_TRUE(both.core.ReadSymbol(position, symbol));
        EXPECT_EQ(symbol.kind, kIicBit1);
        EXPECT_EQ(symbol.end, 5);
    }
    // SDA falls and rises again while SCL stays high: a glitch.
    {
        IICDecoded d(Lines({{0, 1, 1}, {3, 1, 0}, {5, 1, 1}, {8, 0, 1}}, 12));
        LONGLONG position = 0;
        IICSymbol symbol;
        ASSERT_TRUE(d.core.ReadSymbol(position, symbol));
        EXPECT_EQ(symbol.kind, kIicGlitch);
        EXPECT_EQ(symbol.start, 3);
    }
    // SDA falls while SCL is high, then changes again in the sample where SCL falls: a START (the
    // new level is the first address bit's).
    {
        IICDecoded d(Lines({{0, 1, 1}, {3, 1, 0}, {6, 0, 1}}, 12));
        LONGLONG position = 0;
        IICSymbol symbol;
        ASSERT_TRUE(d.core.ReadSymbol(position, symbol));
        EXPECT_EQ(symbol.kind, kIicStartSymbol);
        EXPECT_EQ(symbol.start, 3);
        EXPECT_EQ(symbol.end, 6);
    }
    // SDA rises while SCL stays high after a low data level: STOP from one sample before SCL rose.
    {
        IICDecoded d(Lines({{0, 0, 0}, {4, 1, 0}, {7, 1, 1}}, 12));
        LONGLONG position = 0;
        IICSymbol symbol;
        ASSERT_TRUE(d.core.ReadSymbol(position, symbol));
        EXPECT_EQ(symbol.kind, kIicStopSymbol);
        EXPECT_EQ(symbol.start, 3);
        EXPECT_EQ(symbol.end, 7);
    }
}

TEST(IICCore, AStartHeldOneSampleOpensAFrameAndRepeatsOne)
{
    // SDA falls one sample before SCL: a START all the same, here with a STOP after it.
    IICDecoded idle(Lines({{0, 1, 1}, {4, 1, 0}, {5, 0, 0}, {8, 1, 0}, {10, 1, 1}}, 14));
    EXPECT_EQ(idle.framesOffered, 1);
    EXPECT_EQ(TypeValues(idle.core.Main()), (std::vector<TypeValue>{{kIicStart, 0}, {kIicStop, 0}}));

    // Inside a frame the same short START is a repeated START.
    std::vector<std::tuple<LONGLONG, int, int>> steps{{0, 1, 1}, {4, 1, 0}, {8, 0, 0}};
    LONGLONG at = 8;
    for (int bit : {1, 0, 1, 0, 0, 0, 0, 0, 0}) {  // 0x50 write, ACK
        steps.push_back({at + 2, 0, bit});
        steps.push_back({at + 4, 1, bit});
        steps.push_back({at + 8, 0, bit});
        at += 8;
    }
    steps.push_back({at + 2, 0, 1});
    steps.push_back({at + 4, 1, 1});
    steps.push_back({at + 6, 1, 0});  // SDA falls ...
    steps.push_back({at + 7, 0, 0});  // ... one sample before SCL
    IICDecoded framed(Lines(steps, at + 20));
    const std::vector<TypeValue> items = TypeValues(framed.core.Main());
    ASSERT_GE(items.size(), 5u);
    EXPECT_EQ(items[4], TypeValue(kIicStart, 0));
}

// A fast bus sampled a few times a clock, with SDA changing inside SCL low or in the very sample
// SCL falls: the transactions read as they do at a comfortable rate.
TEST(IICCore, FewSamplesAClockAndDataChangingAsSclFalls)
{
    const std::string text = "50w:12,34;68w:0e+68r:a5,3cn;1fr:ff,00,81n";
    const std::vector<TypeValue> expected = TypeValues(IICDecoded(I2cCapture(text)).core.Main());
    ASSERT_EQ(expected.size(), 35u);
    for (const bool dataAtFall : {false, true}) {
        for (const LONGLONG bitSamples : {3, 5, 10}) {
            I2cTiming timing = BitTiming(bitSamples);
            if (dataAtFall) timing.dataDelay = 0;
            IICDecoded d(I2cCapture(text, timing));
            EXPECT_EQ(TypeValues(d.core.Main()), expected)
                << bitSamples << " samples a clock" << (dataAtFall ? ", data as SCL falls" : "");
        }
    }
    I2cTiming halves = HalfPeriodTiming(4);
    halves.dataDelay = 0;
    EXPECT_EQ(TypeValues(IICDecoded(I2cCapture(text, halves)).core.Main()), expected);
}

TEST(IICCore, GlitchesTakeABitPositionAndAnAcknowledgeGlitchLeavesNoItem)
{
    // A dip of SDA while SCL stays high is a glitch, which takes a bit position without a bit; the
    // rest of that SCL high time reads as a 1.
    std::vector<std::tuple<LONGLONG, int, int>> steps{{0, 1, 1}, {4, 1, 0}, {8, 0, 0}};
    LONGLONG at = 8;
    auto bit = [&](int level) {
        steps.push_back({at + 2, 0, level});
        steps.push_back({at + 4, 1, level});
        steps.push_back({at + 8, 0, level});
        at += 8;
    };
    auto glitch = [&] {
        steps.push_back({at + 2, 0, 1});
        steps.push_back({at + 4, 1, 1});
        steps.push_back({at + 5, 1, 0});
        steps.push_back({at + 6, 1, 1});
        steps.push_back({at + 8, 0, 1});
        at += 8;
    };
    // Address positions 1 0 1 glitch 1 0 0 give the six bits 101100, 0x2C; then the write bit.
    for (int level : {1, 0, 1})
        bit(level);
    glitch();
    for (int level : {0, 0, 0})
        bit(level);
    glitch();  // the acknowledge: no item; the byte starts with the 1 after it
    for (int level : {0, 0, 1, 0, 0, 1, 0})
        bit(level);
    bit(0);
    steps.push_back({at + 2, 0, 0});
    steps.push_back({at + 4, 1, 0});
    steps.push_back({at + 6, 1, 1});  // STOP
    IICDecoded d(Lines(steps, at + 12));
    EXPECT_EQ(
        TypeValues(d.core.Main()),
        (std::vector<TypeValue>{
            {kIicStart, 0}, {kIicAddress, 0x2C}, {kIicReadWrite, 0}, {kIicData, 0x92}, {kIicAck, 0}, {kIicStop, 0}}));
}

TEST(IICCore, FramesCutShortOrEmptyStillReachTheCheck)
{
    // A capture that ends inside a frame: offered by the last FinishFrame.
    IICDecoded cut(I2cCapture("50w:10,20!"));
    EXPECT_EQ(cut.framesOffered, 1);
    EXPECT_EQ(TypeValues(cut.core.Main()).back(), TypeValue(kIicAck, 0));
    // START, filler, STOP: the shortest frame offered.
    IICDecoded empty(Lines({{0, 1, 1}, {4, 1, 0}, {6, 0, 0}, {8, 1, 0}, {10, 1, 1}}, 14));
    EXPECT_EQ(empty.framesOffered, 1);
    EXPECT_EQ(TypeValues(empty.core.Main()), (std::vector<TypeValue>{{kIicStart, 0}, {kIicStop, 0}}));
    // A refusing check publishes nothing.
    IICDecoded refused(I2cCapture("50w:10"), {}, [](const ResultTimeline&, std::vector<ResultItem>&) { return false; });
    EXPECT_TRUE(refused.core.Main().IsEmpty());
}

TEST(IICCore, ClassificationMakesAtMostSeventeenRows)
{
    std::string text;
    for (int address = 0x10; address < 0x10 + 18; ++address) {
        char part[16];
        std::snprintf(part, sizeof part, "%s%xw:%x", text.empty() ? "" : ";", address, address);
        text += part;
    }
    IICDecoded d(I2cCapture(text + ";10r:01"), {kIicSevenBit, true, false});
    ASSERT_EQ(d.core.ClassRows().size(), 17u);
    EXPECT_EQ(d.core.ClassRows()[16].address, 0x20);
    EXPECT_EQ(TypeValues(d.core.ClassRows()[0].timeline).size(), 14u) << "both frames of 0x10";
    int inMain = 0;
    for (const ResultItem& item : d.core.Main())
        inMain += item.type == kIicAddress && item.value == 0x21;
    EXPECT_EQ(inMain, 1) << "the 18th address stays in the main row";

    IICDecoded both(I2cCapture("50w:01;50r:02;51w:03"), {kIicSevenBit, true, true});
    ASSERT_EQ(both.core.ClassRows().size(), 3u);
    const IICDecodeOptions options{kIicSevenBit, true, true};
    EXPECT_STREQ(IicClassRowName(both.core.ClassRows()[1], options), "Address 0x50(R)");
    EXPECT_STREQ(IicClassRowName(both.core.ClassRows()[2], {kIicSevenBit, false, true}), "(W)");
}

TEST(IICCore, TenBitAddressesReadAsSevenBitAddressAndData)
{
    // The first byte 11110 10 W is the 7-bit address 0x7A; the second byte is data.
    IICDecoded d(I2cCapture("7aw:34,56"));
    const std::vector<TypeValue> items = TypeValues(d.core.Main());
    ASSERT_GE(items.size(), 5u);
    EXPECT_EQ(items[1], TypeValue(kIicAddress, 0x7A));
    EXPECT_EQ(items[4], TypeValue(kIicData, 0x34));
}

TEST(IICCore, TheClockVoteRuleReadsTheSameLinesItsOwnWay)
{
    // Where the I2C plug-in's clock-vote rule and the frame rule of SMBus and PMBus part.
    std::vector<std::tuple<LONGLONG, int, int>> steps;
    LONGLONG at = 0;
    auto start = [&] {
        steps.insert(steps.end(), {{at, 1, 1}, {at + 4, 1, 0}, {at + 8, 0, 0}});
        at += 8;
    };
    auto bits = [&](std::initializer_list<int> levels) {
        for (int level : levels) {
            steps.insert(steps.end(), {{at + 2, 0, level}, {at + 4, 1, level}, {at + 8, 0, level}});
            at += 8;
        }
    };
    auto stop = [&] {  // SDA rises while SCL is high, and SCL falls again after it
        steps.insert(steps.end(), {{at + 2, 0, 0}, {at + 4, 1, 0}, {at + 6, 1, 1}, {at + 8, 0, 1}});
        at += 8;
    };
    struct Case {
        const char* name;
        std::function<void()> lines;
        std::vector<TypeValue> frameRule, clockVote;
    };
    const std::vector<Case> cases{
        {"the capture ends before the data byte's ninth clock",
         [&] {
             start();
             bits({1, 0, 1, 0, 0, 0, 0, 0, 0});
             bits({0, 0, 0, 1, 0, 0, 0, 0});
         },
         {{kIicStart, 0}, {kIicAddress, 0x50}, {kIicReadWrite, 0}, {kIicAck, 0}, {kIicData, 0x10}},
         {{kIicStart, 0}, {kIicAddress, 0xA0}, {kIicReadWrite, 0}, {kIicAck, 0}}},
        {"a STOP inside a byte: the clock-vote rule goes on reading bytes",
         [&] {
             start();
             bits({1, 0, 1, 0, 0, 0, 0, 0, 0});
             bits({0, 1});
             stop();
             bits({0, 0, 0, 0, 0, 0, 1, 0});
         },
         {{kIicStart, 0}, {kIicAddress, 0x50}, {kIicReadWrite, 0}, {kIicAck, 0}, {kIicStop, 0}},
         {{kIicStart, 0},
          {kIicAddress, 0xA0},
          {kIicReadWrite, 0},
          {kIicAck, 0},
          {kIicStop, 0},
          {kIicData, 0x81},
          {kIicAck, 0}}},
    };
    for (const Case& c : cases) {
        steps.clear();
        at = 0;
        c.lines();
        const LONGLONG end = at + 1;
        IICDecoded framed(Lines(steps, end));
        EXPECT_EQ(TypeValues(framed.core.Main()), c.frameRule) << c.name;
        auto capture = Lines(steps, end);
        CIICBusCore core;
        std::vector<TypeValue> clockVote;
        core.DecodeByClockVote(&capture->Source(), ChannelMask{}.set(0), ChannelMask{}.set(1), end,
                               [&](std::span<const ResultItem> items) {
                                   for (const ResultItem& item : items)
                                       clockVote.emplace_back(item.type, item.value);
                               });
        EXPECT_EQ(clockVote, c.clockVote) << c.name;
    }
}
