// The two-wire trigger's program text and records, and the setups it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "IICTrigger.h"
#include "TriggerStep.h"

namespace {

// SCL is bit 0 and SDA bit 1, so in the records below a mask word of 1 selects the clock, 2 the
// data line and 3 both.
const IICTriggerMasks kMasks{0x1, 0x2};

IICTriggerSetup Address(const char* text, int direction, int response, bool eightBit = false)
{
    IICTriggerSetup setup;
    setup.kind = kIicTriggerAddress;
    setup.addressText = text;
    setup.direction = direction;
    setup.response = response;
    setup.eightBitAddress = eightBit;
    return setup;
}

// A failed build is reported with its reason but does not stop the test, because EXPECT_TRUE is
// not fatal; the caller then compares whatever text was left.
CString Program(const IICTriggerSetup& setup)
{
    CString text, why;
    EXPECT_TRUE(BuildIicTriggerProgram(setup, kMasks, &text, &why)) << why.GetString();
    return text;
}

// The builder writes into a table of the largest size, which is then cut to the count it returns.
// A refused setup returns 0 and so gives an empty vector, which the refusal tests rely on.
std::vector<TriggerStep> Records(const IICTriggerSetup& setup, const IICTriggerMasks& masks = kMasks)
{
    std::vector<TriggerStep> table(kPlugMaxTriggerSteps);
    CString why;
    const int count = BuildIicTriggerRecords(setup, masks, reinterpret_cast<BYTE*>(table.data()), &why);
    table.resize(static_cast<size_t>(count));
    return table;
}

// The hexadecimal masks here are those of kMasks, so the two must change together.
constexpr char kDeclarations[] = "\n bus SCL =0x1;\r\n\n bus SDA =0x2;\r\n\n bus BUS = (SCL|SDA);\r\n";

}  // namespace

// Both programs are compared whole. A start waits for both lines high and then for SDA low with
// SCL still high; a stop waits for both low, then SCL high, then SDA high. A miss after the first
// step goes back to that step.
TEST(IICTrigger, StartAndStopPrograms)
{
    IICTriggerSetup start;
    start.kind = kIicTriggerStart;
    EXPECT_STREQ(Program(start),
                 CString(kDeclarations) +
                     "Start : if( SCL==1 && SDA==1 ){goto next;} else {goto self;}\r\n"
                     "Start_1 : if( SCL==1 && SDA==0 changed ){counter[0].clear;goto trigger;} else {goto Start;}\r\n");
    IICTriggerSetup stop;
    stop.kind = kIicTriggerStop;
    EXPECT_STREQ(Program(stop),
                 CString(kDeclarations) +
                     "Stop : if( SCL==0 && SDA==0 ){goto next;} else {goto self;}\r\n"
                     "Stop_1 : if( SCL==1 && SDA==0 changed ){goto next;} else {goto Stop;}\r\n"
                     "Stop_2 : if( SCL==1 && SDA==1 changed ){counter[0].clear;goto trigger;} else {goto Stop;}\r\n");
}

// The address goes out highest bit first: 0x50 is 1010000, so Address and Address_1 test 1 and 0,
// and Address_6 tests the last 0.
TEST(IICTrigger, AddressProgramTestsTheBitsDirectionAndAcknowledge)
{
    const CString text = Program(Address("0x50", kIicTriggerWrite, 1));
    // Each bit waits for SCL to rise and then tests SDA, with a wait for SCL to fall before the
    // next bit. A wrong level returns to Start, so a partial match never carries over into a later
    // transfer.
    const char* tail =
        "Address : if( SCL goes high ){ goto next;}\r\n"
        "Address_0_1 : if( SDA == 1 ){goto next;} else {goto Start;}\r\n"
        "Address_0_2 : if( SCL goes low ){ goto next;}\r\n"
        "Address_1 : if( SCL goes high ){ goto next;}\r\n"
        "Address_1_1 : if( SDA == 0 ){goto next;} else {goto Start;}\r\n";
    EXPECT_NE(text.Find(tail), -1) << text.GetString();
    EXPECT_NE(text.Find("Start_1 : if( SCL==1 && SDA==0 changed ){counter[0].clear;goto next;}"), -1);
    EXPECT_NE(text.Find("Address_6_1 : if( SDA == 0 ){goto next;} else {goto Start;}\r\n"), -1);
    EXPECT_NE(text.Find("Read_1 : if( SDA==0 ){goto next;} else {goto Start;}\r\n"), -1) << "write tests SDA==0";
    const CString end = "ACK_1 : if( SDA==1 ){goto trigger;} else {goto Start;}\r\n";
    EXPECT_EQ(text.Right(end.GetLength()), end) << "NACK tests SDA==1 and triggers";
    EXPECT_NE(Program(Address("80", kIicTriggerRead, 0)).Find("Read_1 : if( SDA==1 )"), -1) << "read tests SDA==1";

    // The 8-bit form of the same address gives the same steps, with or without the R/W bit.
    EXPECT_STREQ(Program(Address("0xA0", kIicTriggerWrite, 1, true)), text);
    // The lowest bit of the 8-bit form is dropped, as 0xA1 shifted right by one is 0x50. The
    // direction comes from the setup alone, so this is still a write.
    EXPECT_STREQ(Program(Address("0xA1", kIicTriggerWrite, 1, true)), text);
    EXPECT_STREQ(Program(Address("160", kIicTriggerWrite, 1, true)), text);
}

TEST(IICTrigger, RecordsOfTheEdgeKinds)
{
    IICTriggerSetup setup;
    for (int kind : {kIicTriggerStart, kIicTriggerStop}) {
        setup.kind = kind;
        const std::vector<TriggerStep> r = Records(setup);
        ASSERT_EQ(r.size(), 3u);
        EXPECT_EQ(r[0].Mask.Words[0], 3u);
        // In SCL and SDA bits, a start goes from 3 (both high) to 1 (only SCL high), and a stop
        // runs through the same two levels in reverse.
        EXPECT_EQ(r[0].Value.Words[0], kind == kIicTriggerStart ? 3u : 1u);
        EXPECT_EQ(r[1].Value.Words[0], kind == kIicTriggerStart ? 1u : 3u);
        EXPECT_EQ(r[0].Condition, 0x0002);
        EXPECT_EQ(r[1].Condition, 0x0082);
        EXPECT_EQ(r[1].ThenStep, 2);
        EXPECT_EQ(r[1].ThenAction, 0x10);
        // The closing record tests no line, and both its branches lead back to itself, so the
        // sequence stays there.
        EXPECT_EQ(r[2].Mask.Words[0], 0u);
        EXPECT_EQ(r[2].Condition, 0);
        EXPECT_EQ(r[2].ThenStep, 2);
        EXPECT_EQ(r[2].ElseStep, 2);
        EXPECT_EQ(r[2].ElseAction, 0x10);
    }
}

// The 30 records are two for the start condition, three for each of the nine bits (2 + 27 = 29)
// and one closing record, at index 29.
TEST(IICTrigger, RecordsOfANackOnAWriteTo0x50)
{
    const std::vector<TriggerStep> r = Records(Address("0x50", kIicTriggerWrite, 1));
    ASSERT_EQ(r.size(), 30u);
    // Seven address bits 1010000, then 0 for the write, then 1 for the missing acknowledge.
    const int tested[] = {1, 0, 1, 0, 0, 0, 0, 0, 1};
    for (int k = 0; k < 9; ++k) {
        // The bits follow the two start records: bit 0 uses records 2 to 4, and bit 8 uses 26 to
        // 28.
        const int n = 2 + 3 * k;
        // The first record of a bit stays on itself until SCL is low and the second stays on
        // itself until its own condition holds. Only the third looks at SDA.
        EXPECT_EQ(r[n].Mask.Words[0], 1u);
        EXPECT_EQ(r[n].Value.Words[0], 0u);
        EXPECT_EQ(r[n].ThenStep, n + 1);
        EXPECT_EQ(r[n].ElseStep, n);
        EXPECT_EQ(r[n + 1].Condition, 0x0082);
        EXPECT_EQ(r[n + 1].ElseStep, n + 1);
        EXPECT_EQ(r[n + 2].Mask.Words[0], 2u);
        EXPECT_EQ(r[n + 2].Value.Words[0], tested[k] ? 2u : 0u) << "bit " << k;
        EXPECT_EQ(r[n + 2].ThenStep, n + 3);
        // A wrong bit goes back to record 0, so the search begins again with a new start
        // condition.
        EXPECT_EQ(r[n + 2].ElseStep, 0);
        // Only the acknowledge bit, the last of the nine, carries the action; the earlier bits
        // just move on.
        EXPECT_EQ(r[n + 2].ThenAction, k == 8 ? 0x10 : 0);
    }
    EXPECT_EQ(r[29].ThenStep, 29);
    EXPECT_EQ(r[29].ElseAction, 0x10);
}

// The address is typed in any pattern form; an empty text is address 0.
TEST(IICTrigger, AddressTextsInThePatternForms)
{
    // The suffixes h and b, the prefix 0x and the quotes pick the base, and a bare number is
    // decimal: 80, 1010000b and the character P are all 0x50. With eightBit set, A0h is halved to
    // 0x50.
    const struct {
        const char* text;
        bool eightBit;
        const char* same;  // the address in the plain hexadecimal form
    } cases[] = {
        {"50h", false, "0x50"}, {"50H", false, "0x50"}, {"1010000b", false, "0x50"}, {"'P'", false, "0x50"},
        {"80", false, "0x50"},  {"0XA0", true, "0x50"}, {"A0h", true, "0x50"},       {"", false, "0x00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Program(Address(c.text, kIicTriggerWrite, 1, c.eightBit)),
                  Program(Address(c.same, kIicTriggerWrite, 1)))
            << c.text;
        EXPECT_EQ(Records(Address(c.text, kIicTriggerWrite, 1, c.eightBit)).size(), 30u) << c.text;
    }
}

TEST(IICTrigger, RefusesWhatCannotBeBuilt)
{
    struct Case {
        const char* name;
        IICTriggerSetup setup;
        IICTriggerMasks masks;
    };
    IICTriggerSetup start;
    start.kind = kIicTriggerStart;
    // This kind stays out of the table below because only its records are checked, not its program
    // text or reason.
    IICTriggerSetup other;
    other.kind = 3;
    // Each range case is the first value past its limit: 0x80 after 0x7F and 256 after 0xFF. The
    // one with a stray letter ends in a capital O, not a zero.
    const Case cases[] = {
        {"buses not resolved", start, {0, 0}},
        {"0x alone", Address("0x", kIicTriggerRead, 0), kMasks},
        {"a stray letter", Address("5O", kIicTriggerRead, 0), kMasks},
        {"a hexadecimal digit in a decimal number", Address("1A", kIicTriggerRead, 0), kMasks},
        {"a don't-care digit", Address("0x5?", kIicTriggerRead, 0), kMasks},
        {"above 0x7F as a 7-bit address", Address("0x80", kIicTriggerRead, 0), kMasks},
        {"above 0xFF as an 8-bit address", Address("256", kIicTriggerRead, 0, true), kMasks},
    };
    for (const Case& c : cases) {
        // The text starts filled so that the check for an empty one proves the builder clears it
        // on refusal.
        CString text = "left", why;
        EXPECT_FALSE(BuildIicTriggerProgram(c.setup, c.masks, &text, &why)) << c.name;
        EXPECT_TRUE(text.IsEmpty()) << c.name;
        EXPECT_FALSE(why.IsEmpty()) << c.name;
        EXPECT_EQ(Records(c.setup, c.masks).size(), 0u) << c.name;
    }
    EXPECT_EQ(Records(other).size(), 0u) << "another kind writes no records";
}

// A trigger mask covers channels 0 to 31 only. Channel 40 is bit 8 of the second mask word (32 +
// 8), hence 0x100 in Words[1].
TEST(IICTrigger, BusesAboveChannel31AreRefused)
{
    PlugBusArray buses(2);
    buses[0].Mask.Words[0] = 0x1;
    buses[1].Mask.Words[1] = 0x100;  // channel 40
    DecodeContext context;
    context.buses = &buses;
    CBusReader scl, sda;
    scl.busIndex = 0;
    sda.busIndex = 1;
    ASSERT_TRUE(scl.LoadBus(context) && sda.LoadBus(context));
    // Both masks start at 7 so that the zero expected below must have been written by the failing
    // call.
    IICTriggerMasks masks{7, 7};
    CString why;
    EXPECT_FALSE(ResolveIicTriggerMasks(scl, sda, &masks, &why));
    EXPECT_EQ(masks.scl, 0u);
    EXPECT_NE(why.Find("31"), -1);
    // A reader on which LoadBus was never called is refused as well.
    CBusReader unloaded;
    EXPECT_FALSE(ResolveIicTriggerMasks(scl, unloaded, &masks, &why));
}
