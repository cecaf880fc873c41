// The 8051 bus-cycle decoder on generated bus cycles: fetches grouped into instructions, the
// cycles without a fetch of their own skipped, the two rows and where decoding starts and stops.
#include <gtest/gtest.h>

#include "Mcs51Fixture.h"

namespace {

using Texts = std::vector<std::string>;

TEST(Mcs51Decode, InstructionsGiveTheMachineCodeAndDisassemblyRows)
{
    Mcs51Run run;
    run.Build({{0x0000, {0x02, 0x00, 0x30}, 2},
               {0x0030, {0x74, 0x12}, 1},
               {0x0032, {0xE0}, 2, true},  // MOVX A,@DPTR
               {0x0033, {0x00}, 1},
               {0x0034, {0xA4}, 4},  // MUL AB
               {0x0035, {0x85, 0x30, 0x81}, 2}});
    ASSERT_TRUE(run.Analyze());
    ASSERT_EQ(run.rows.Count, 2);
    EXPECT_STREQ(run.rows.Rows[0].Name, "BIN");
    EXPECT_EQ(run.rows.Rows[0].Position, 2);
    EXPECT_STREQ(run.rows.Rows[1].Name, "ASM");
    EXPECT_EQ(run.rows.Rows[1].Position, 3);
    EXPECT_EQ(run.Texts(0), (Texts{"02 00 30 ", "74 12 ", "E0 ", "00 ", "A4 ", "85 30 81 "}));
    EXPECT_EQ(run.Texts(1), (Texts{"0000H: LJMP T0030", "0030H: MOV A,#12H", "0032H: MOVX A,@DPTR", "0033H: NOP ",
                                   "0034H: MUL AB", "0035H: MOV SP,30H"}));
    // Each spans from its opcode's ALE falling edge to its last ALE falling edge. A slot is 12
    // samples and the first ALE falls at 10; MOVX's data cycle is a slot's time without ALE (9).
    const LONGLONG slot = 12, first = 10;
    const std::vector<std::pair<LONGLONG, LONGLONG>> slots{{0, 3}, {4, 5}, {6, 8}, {10, 11}, {12, 19}, {20, 23}};
    const auto& asmRow = run.Row(1);
    ASSERT_EQ(asmRow.size(), slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(asmRow[i].Start, first + slots[i].first * slot) << i;
        EXPECT_EQ(asmRow[i].End, first + slots[i].second * slot) << i;
        EXPECT_EQ(run.Row(0)[i].Start, asmRow[i].Start);
        EXPECT_EQ(run.Row(0)[i].End, asmRow[i].End);
    }
}

TEST(Mcs51Decode, AddressesFromP2P0AndTheEntryAddress)
{
    struct Case {
        uint16_t fetched, entry, listed;
    } cases[] = {{0x1234, 0x0100, 0x1334}, {0xFFFF, 0x0001, 0x0000}, {0x0005, 0, 0x0005}};
    for (const Case& c : cases) {
        Mcs51Run run;
        run.plug.Context().setup.entryAddress = c.entry;
        run.Build({{c.fetched, {0x00}, 1}});
        ASSERT_TRUE(run.Analyze());
        CString expected;
        expected.Format("%04XH: NOP ", c.listed);
        EXPECT_EQ(run.Texts(1), Texts{expected.str()}) << std::hex << c.fetched;
    }
}

TEST(Mcs51Decode, TheStartingAleEdge)
{
    // NOP, NOP: four ALE pulses. Edge 3 starts at the second NOP; 0 and below behave as 1.
    struct Case {
        int edge;
        Texts asmTexts;
    } cases[] = {{3, {"0001H: NOP "}},
                 {1, {"0000H: NOP ", "0001H: NOP "}},
                 {0, {"0000H: NOP ", "0001H: NOP "}},
                 {-2, {"0000H: NOP ", "0001H: NOP "}},
                 {4, {}}};
    for (const Case& c : cases) {
        Mcs51Run run;
        run.plug.Context().setup.aleEdgeNumber = c.edge;
        run.Build({{0x0000, {0x00}, 1}, {0x0001, {0x00}, 1}});
        EXPECT_EQ(run.Analyze(), !c.asmTexts.empty()) << c.edge;
        EXPECT_EQ(run.Texts(1), c.asmTexts) << c.edge;
    }
    // Fewer ALE falling edges than are to be passed over: nothing, not even the export.
    Mcs51Run run;
    run.plug.Context().setup.aleEdgeNumber = 6;
    run.Build({{0x0000, {0x00}, 1}, {0x0001, {0x00}, 1}});
    EXPECT_FALSE(run.Analyze());
    EXPECT_FALSE(run.plug.GetAnalyzer().DecodeBusCycles());
}

TEST(Mcs51Decode, LoopsAndUnassignedOpcodes)
{
    Mcs51Run run;
    // A loop run twice, then an A5H fetch: no instruction, so the dummy fetch after it is taken as
    // an opcode (a NOP at 0201H, which then takes the next opcode fetch as its own cycle).
    const std::vector<Mcs51Executed> loop{{0x0100, {0x04}, 1}, {0x0101, {0x80, 0xFD}, 2}};
    std::vector<Mcs51Executed> program = loop;
    program.insert(program.end(), loop.begin(), loop.end());
    program.push_back({0x0200, {0xA5}, 1});
    program.push_back({0x0300, {0x00}, 1});
    run.Build(program);
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.Texts(1),
              (Texts{"0100H: INC A", "0101H: SJMP T0100", "0100H: INC A", "0101H: SJMP T0100", "0201H: NOP "}));
    EXPECT_EQ(run.Texts(0), (Texts{"04 ", "80 FD ", "04 ", "80 FD ", "00 "}));
    const std::map<uint16_t, int> firsts{{0x0100, 0}, {0x0101, 1}, {0x0201, 2}};
    EXPECT_EQ(run.plug.GetAnalyzer().CodeAddressMap(), firsts);  // the first pass's lines, the later ones dropped
}

TEST(Mcs51Decode, AnInstructionCutOffByTheCaptureEndGetsNoItem)
{
    Mcs51Run run;
    run.Build({{0x0000, {0x00}, 1}, {0x0001, {0x12, 0x40}, 1}}, 0);  // LCALL without its last byte
    ASSERT_TRUE(run.Analyze());
    EXPECT_EQ(run.Texts(1), Texts{"0000H: NOP "});
    EXPECT_EQ(run.plug.GetAnalyzer().CodeAddressMap().size(), 1u);
}

TEST(Mcs51Decode, RowsAsTheShowFlagsAsk)
{
    for (int code : {0, 1})
        for (int disassembly : {0, 1}) {
            Mcs51Run run;
            run.plug.Context().setup.showMachineCode = code;
            run.plug.Context().setup.showDisassembly = disassembly;
            run.Build(JumpAndMove());
            EXPECT_EQ(run.Analyze(), code || disassembly);
            ASSERT_EQ(run.rows.Count, code + disassembly);
            if (disassembly && !code) {
                EXPECT_STREQ(run.rows.Rows[0].Name, "ASM");
                EXPECT_EQ(run.rows.Rows[0].Position, 3);
                EXPECT_EQ(run.Row(0)[0].Kind, kDisassemblyKind);
            }
        }
}

TEST(Mcs51Decode, ABusSetupWithoutChannelsDecodesNothing)
{
    Mcs51Run run;
    run.plug.Context().setup = C8051BusSetup{};
    run.plug.Context().setup.showDisassembly = 1;
    run.Build(JumpAndMove());
    EXPECT_FALSE(run.Analyze());
    EXPECT_EQ(run.plug.GetAnalyzer().GetResultRowCount(), 0);
}

TEST(Mcs51Decode, ASetupWhoseSearchesNeverMoveEndsAtOnce)
{
    // Without an ALE channel every search for an ALE edge succeeds where it stands; without a PSEN
    // channel too, every fetch reads the same byte (A5H is no instruction). Both must end at once.
    const ChannelMask p0 = ChannelMask::FromLowWord(0xFF);
    struct Case {
        const char* name;
        ChannelMask p0Mask;
        int aleEdgeNumber;
    } cases[] = {{"no channels, a far starting edge", {}, INT32_MAX}, {"only P0, reading A5H", p0, 1}};
    for (const Case& c : cases) {
        Mcs51Run run;
        run.plug.Context().setup = C8051BusSetup{};
        run.plug.Context().setup.showDisassembly = 1;
        run.plug.Context().setup.p0Mask = c.p0Mask;
        run.plug.Context().setup.aleEdgeNumber = c.aleEdgeNumber;
        CSignalBuilder signal(8);
        for (int bit = 0; bit < 8; ++bit)
            signal.Set(bit, 0, (0xA5 >> bit) & 1);
        run.capture = signal.Build(1000);
        EXPECT_FALSE(run.Analyze()) << c.name;
        EXPECT_EQ(run.plug.GetAnalyzer().GetResultRowCount(), 0) << c.name;
    }
}

TEST(Mcs51Decode, ARefusedAnalysisLeavesNoRows)
{
    Mcs51Run run;
    run.Build(JumpAndMove());
    ASSERT_TRUE(run.Analyze());
    EXPECT_FALSE(run.plug.Analyze(&run.info, &run.rows, nullptr));
    EXPECT_EQ(run.rows.Count, 0);
    ASSERT_TRUE(run.Analyze());
    EXPECT_FALSE(run.plug.Analyze(nullptr, &run.rows, &run.capture->Source()));
    EXPECT_EQ(run.rows.Count, 0);
}

}  // namespace

namespace {

// Machine cycles of every opcode as the MCS-51 reference card gives them, by high nibble, at low
// nibbles 0, 1, 2, 3, 4, 5, 6 (and 7), 8 (and 9-F); 0 for the unassigned A5H.
constexpr int kCycles[16][8] = {
    {1, 2, 2, 1, 1, 1, 1, 1}, {2, 2, 2, 1, 1, 1, 1, 1}, {2, 2, 2, 1, 1, 1, 1, 1}, {2, 2, 2, 1, 1, 1, 1, 1},
    {2, 2, 1, 2, 1, 1, 1, 1}, {2, 2, 1, 2, 1, 1, 1, 1}, {2, 2, 1, 2, 1, 1, 1, 1}, {2, 2, 2, 2, 1, 2, 1, 1},
    {2, 2, 2, 2, 4, 2, 2, 2}, {2, 2, 2, 2, 1, 1, 1, 1}, {2, 2, 1, 2, 4, 0, 2, 2}, {2, 2, 1, 1, 2, 2, 2, 2},
    {2, 2, 1, 1, 1, 1, 1, 1}, {2, 2, 1, 1, 1, 2, 1, 2}, {2, 2, 2, 2, 1, 1, 1, 1}, {2, 2, 2, 2, 1, 1, 1, 1},
};
// Lengths by the same layout.
constexpr int kLengths[16][8] = {
    {1, 2, 3, 1, 1, 2, 1, 1}, {3, 2, 3, 1, 1, 2, 1, 1}, {3, 2, 1, 1, 2, 2, 1, 1}, {3, 2, 1, 1, 2, 2, 1, 1},
    {2, 2, 2, 3, 2, 2, 1, 1}, {2, 2, 2, 3, 2, 2, 1, 1}, {2, 2, 2, 3, 2, 2, 1, 1}, {2, 2, 2, 1, 2, 3, 2, 2},
    {2, 2, 2, 1, 1, 3, 2, 2}, {3, 2, 2, 1, 2, 2, 1, 1}, {2, 2, 2, 1, 1, 0, 2, 2}, {2, 2, 2, 1, 3, 3, 3, 3},
    {2, 2, 2, 1, 1, 2, 1, 1}, {2, 2, 2, 1, 1, 3, 1, 2}, {1, 2, 1, 1, 1, 2, 1, 1}, {1, 2, 1, 1, 1, 2, 1, 1},
};
int Column(int opcode)
{
    const int low = opcode & 0xF;
    return low <= 5 ? low : low <= 7 ? 6 : 7;
}
bool IsMovx(int opcode)
{
    return opcode == 0xE0 || opcode == 0xE2 || opcode == 0xE3 || (opcode >= 0xF0 && opcode <= 0xF3 && opcode != 0xF1);
}

TEST(Mcs51Decode, EveryOpcodeExecutedWithTheCyclesOfTheReferenceCard)
{
    // Each assigned opcode once, in order, with operand bytes of its own, as the controller's bus
    // carries it: the decoder must find every instruction's bytes and address again.
    std::vector<Mcs51Executed> program;
    uint16_t address = 0x0800;
    for (int opcode = 0; opcode < 256; ++opcode) {
        const int length = kLengths[opcode >> 4][Column(opcode)];
        if (length == 0) continue;
        Mcs51Executed executed{
            address, {static_cast<uint8_t>(opcode)}, kCycles[opcode >> 4][Column(opcode)], IsMovx(opcode)};
        for (int i = 1; i < length; ++i)
            executed.bytes.push_back(static_cast<uint8_t>(opcode * 7 + i * 13));
        program.push_back(executed);
        address = static_cast<uint16_t>(address + length);
    }
    ASSERT_EQ(program.size(), 255u);
    Mcs51Run run;
    run.Build(program);
    ASSERT_TRUE(run.Analyze());
    const std::vector<std::string> code = run.Texts(0), listing = run.Texts(1);
    ASSERT_EQ(code.size(), program.size());
    for (size_t i = 0; i < program.size(); ++i) {
        std::string bytes;
        for (uint8_t b : program[i].bytes) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X ", b);
            bytes += hex;
        }
        EXPECT_EQ(code[i], bytes) << i;
        char where[8];
        std::snprintf(where, sizeof where, "%04XH:", program[i].address);
        EXPECT_EQ(listing[i].rfind(where, 0), 0u) << listing[i];
    }
}

}  // namespace
