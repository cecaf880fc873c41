// The MCS-51 disassembler: every opcode beside an independent table of the instruction set, the
// operand texts and targets, and the labelling of the listing.
#include <gtest/gtest.h>

#include "Mcs51.h"

namespace {

// The MCS-51 opcode map as the instruction set's reference card gives it, by high nibble: the
// mnemonic and length at low nibbles 0, 2, 3, 4, 5, 6 (and 7, the same), 8 (and 9-F, the same).
// Low nibble 1 is AJMP (even high nibble) or ACALL (odd). "" is the unassigned A5H.
struct MapRow {
    // Both arrays are indexed by MapColumn(), not by the low nibble itself: the seven columns
    // stand for low nibbles 0, 2, 3, 4, 5, 6-7 and 8-F.
    const char* mnemonic[7];
    // Length in bytes, the opcode included. The 0 beside the empty mnemonic is never compared, as
    // the test leaves that opcode before its length check.
    int length[7];
};
// The row is the high nibble. D6H is row 13, column 5: XCHD, 1 byte; D8H is the same row, column
// 6: DJNZ, 2 bytes.
const MapRow kOpcodeMap[16] = {
    {{"NOP", "LJMP", "RR", "INC", "INC", "INC", "INC"}, {1, 3, 1, 1, 2, 1, 1}},
    {{"JBC", "LCALL", "RRC", "DEC", "DEC", "DEC", "DEC"}, {3, 3, 1, 1, 2, 1, 1}},
    {{"JB", "RET", "RL", "ADD", "ADD", "ADD", "ADD"}, {3, 1, 1, 2, 2, 1, 1}},
    {{"JNB", "RETI", "RLC", "ADDC", "ADDC", "ADDC", "ADDC"}, {3, 1, 1, 2, 2, 1, 1}},
    {{"JC", "ORL", "ORL", "ORL", "ORL", "ORL", "ORL"}, {2, 2, 3, 2, 2, 1, 1}},
    {{"JNC", "ANL", "ANL", "ANL", "ANL", "ANL", "ANL"}, {2, 2, 3, 2, 2, 1, 1}},
    {{"JZ", "XRL", "XRL", "XRL", "XRL", "XRL", "XRL"}, {2, 2, 3, 2, 2, 1, 1}},
    {{"JNZ", "ORL", "JMP", "MOV", "MOV", "MOV", "MOV"}, {2, 2, 1, 2, 3, 2, 2}},
    {{"SJMP", "ANL", "MOVC", "DIV", "MOV", "MOV", "MOV"}, {2, 2, 1, 1, 3, 2, 2}},
    {{"MOV", "MOV", "MOVC", "SUBB", "SUBB", "SUBB", "SUBB"}, {3, 2, 1, 2, 2, 1, 1}},
    {{"ORL", "MOV", "INC", "MUL", "", "MOV", "MOV"}, {2, 2, 1, 1, 0, 2, 2}},
    {{"ANL", "CPL", "CPL", "CJNE", "CJNE", "CJNE", "CJNE"}, {2, 2, 1, 3, 3, 3, 3}},
    {{"PUSH", "CLR", "CLR", "SWAP", "XCH", "XCH", "XCH"}, {2, 2, 1, 1, 2, 1, 1}},
    {{"POP", "SETB", "SETB", "DA", "DJNZ", "XCHD", "DJNZ"}, {2, 2, 1, 1, 3, 1, 2}},
    {{"MOVX", "MOVX", "MOVX", "CLR", "MOV", "MOV", "MOV"}, {1, 1, 1, 1, 2, 1, 1}},
    {{"MOVX", "MOVX", "MOVX", "CPL", "MOV", "MOV", "MOV"}, {1, 1, 1, 1, 2, 1, 1}},
};

// Low nibble 1 gives -1, which would index before the row's arrays, so a caller must handle AJMP
// and ACALL first.
int MapColumn(int low)
{
    constexpr int kColumns[16] = {0, -1, 1, 2, 3, 4, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6};
    return kColumns[low];
}

// One instruction with all its bytes at `address`.
C8051ListingLine Disassembled(C8051InstructionSet& set, const std::vector<uint8_t>& bytes, uint32_t address)
{
    // The opcode alone picks the instruction and opens the line; AppendCodeBytes then takes the
    // whole byte list, opcode included, so the operands can be filled in.
    EXPECT_EQ(set.Disassemble(bytes[0], address), 1);
    set.AppendCodeBytes(bytes);
    return *set.CurrentLine();
}

TEST(Mcs51, EveryOpcodeHasTheMnemonicAndLengthOfTheOpcodeMap)
{
    C8051InstructionSet set;
    int assigned = 0;
    for (int opcode = 0; opcode < 256; ++opcode) {
        const int high = opcode >> 4, low = opcode & 0xF;
        const char* mnemonic = low == 1 ? (high % 2 ? "ACALL" : "AJMP") : kOpcodeMap[high].mnemonic[MapColumn(low)];
        const int length = low == 1 ? 2 : kOpcodeMap[high].length[MapColumn(low)];
        // Taken before the call, so that an unassigned opcode can be shown to add no line.
        const size_t before = set.Lines().size();
        const int found = set.Disassemble(static_cast<uint32_t>(opcode), 0x100);
        if (*mnemonic == '\0') {
            EXPECT_EQ(found, 0) << std::hex << opcode;
            EXPECT_EQ(set.Lines().size(), before);
            continue;
        }
        // Stops the test on failure, since the checks below read the current line and would
        // otherwise see an earlier opcode's.
        ASSERT_EQ(found, 1) << std::hex << opcode;
        ++assigned;
        EXPECT_STREQ(set.CurrentLine()->mnemonicText, mnemonic) << std::hex << opcode;
        EXPECT_EQ(set.GetCurrentLength(), length) << std::hex << opcode;
        EXPECT_EQ(set.CurrentLine()->opcode, opcode);
    }
    // 256 opcodes less A5H: a second empty entry in the map would show up here.
    EXPECT_EQ(assigned, 255);
}

TEST(Mcs51, OperandTextsAndRecordedTargets)
{
    // Relative targets count from the next instruction, modulo 64K: 80 80 at 0000H gives 0002H -
    // 80H = FF82H. AJMP and ACALL keep the top five bits of that next address and take three from
    // the opcode: E1 00 at 07FEH gives 0800H + 700H = 0F00H. A jump to itself reads "$" and
    // records nothing.
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t address;
        // Operands left out are null here and are expected as empty texts.
        const char* operands[3];
        int target;  // -1: nothing recorded
    } cases[] = {
        {{0x74, 0x9F}, 0, {"A", "#9fH"}, -1},
        {{0x74, 0xA0}, 0, {"A", "#0a0H"}, -1},
        {{0x74, 0xFF}, 0, {"A", "#0ffH"}, -1},
        {{0xE5, 0xE0}, 0, {"A", "ACC"}, -1},
        {{0xE5, 0x30}, 0, {"A", "30H"}, -1},
        {{0xE5, 0xC8}, 0, {"A", "c8H"}, -1},
        {{0xE5, 0x00}, 0, {"A", "00H"}, -1},
        {{0xD2, 0xAF}, 0, {"EA"}, -1},
        {{0xC2, 0x07}, 0, {"20H.7"}, -1},
        {{0xB0, 0xD7}, 0, {"C", "/CY"}, -1},
        {{0xD2, 0xFF}, 0, {"0F8H.7"}, -1},
        {{0xD2, 0xC9}, 0, {"0C8H.1"}, -1},
        {{0xD2, 0x93}, 0, {"P1.3"}, -1},
        {{0x80, 0xFE}, 0x100, {"$"}, -1},
        {{0x80, 0x00}, 0x100, {"T0102"}, 0x0102},
        {{0x80, 0x80}, 0x0000, {"Tff82"}, 0xFF82},
        {{0x31, 0x23}, 0x0812, {"T0923"}, 0x0923},
        {{0xE1, 0x00}, 0x07FE, {"T0f00"}, 0x0F00},
        {{0x02, 0x12, 0x34}, 0x0500, {"T1234"}, 0x1234},
        {{0x90, 0xAB, 0xCD}, 0, {"DPTR", "#abcdH"}, -1},
        {{0xB4, 0x41, 0xFD}, 0x0200, {"A", "#41H", "$"}, -1},
        {{0x20, 0xE7, 0x05}, 0x0300, {"ACC.7", "T0308"}, 0x0308},
        {{0x10, 0x20, 0x05}, 0x0300, {"24H.0", "T0308"}, 0x0308},  // JBC bit,rel
        {{0xD5, 0x30, 0xFB}, 0x0400, {"30H", "T03fe"}, 0x03FE},
        {{0x43, 0x88, 0x10}, 0, {"TCON", "#10H"}, -1},
        {{0x75, 0x81, 0x07}, 0, {"SP", "#07H"}, -1},
        {{0x85, 0x30, 0x81}, 0, {"SP", "30H"}, -1},  // MOV SP,30H: the destination is the second byte
        {{0xB8, 0x05, 0x00}, 0x10, {"R0", "#05H", "T0013"}, 0x0013},
    };
    for (const Case& c : cases) {
        // The targets are reached through a free function, not through the set, so they are
        // emptied for each case along with making a new set.
        JumpTargets().clear();
        C8051InstructionSet set;
        const C8051ListingLine line = Disassembled(set, c.bytes, c.address);
        for (int i = 0; i < 3; ++i)
            EXPECT_STREQ(line.operands[i], c.operands[i] ? c.operands[i] : "")
                << std::hex << int(c.bytes[0]) << " " << i;
        // Comparing the whole set also catches a target recorded by mistake, as for a case that
        // expects none.
        const std::set<uint16_t> expected =
            c.target < 0 ? std::set<uint16_t>{} : std::set<uint16_t>{static_cast<uint16_t>(c.target)};
        EXPECT_EQ(JumpTargets(), expected) << std::hex << int(c.bytes[0]);
    }
}

TEST(Mcs51, UnassignedOpcodeAndShortLinesAndLabels)
{
    JumpTargets().clear();
    C8051InstructionSet set;
    Disassembled(set, {0x80, 0x00}, 0x0100);  // SJMP to 0102H
    // A5H has no instruction: nothing appended, the current line stays.
    EXPECT_EQ(set.Disassemble(0xA5, 0x0102), 0);
    EXPECT_EQ(set.CurrentLine()->address, 0x0100);
    // A two-byte instruction that got only its opcode keeps its operand word and records nothing.
    ASSERT_EQ(set.Disassemble(0xE5, 0x0102), 1);
    set.AppendCodeBytes({0xE5});
    EXPECT_STREQ(set.CurrentLine()->operands[1], "direct");
    // These two lines are out of address order on purpose: 0102H now appears twice, once on each
    // side of 0104H.
    Disassembled(set, {0x00}, 0x0104);
    Disassembled(set, {0x00}, 0x0102);
    EXPECT_EQ(JumpTargets(), (std::set<uint16_t>{0x0102}));
    // The second pass shows that marking again leaves the labels as they were.
    for (int pass = 0; pass < 2; ++pass) {
        set.MarkJumpTargets();
        std::vector<CString> labels;
        for (const auto& line : set.Lines())
            labels.push_back(line->label);
        // Labels follow the order of appending, 0100H, 0102H, 0104H, 0102H, and both lines at the
        // target get one.
        EXPECT_EQ(labels, (std::vector<CString>{"", "T0102:", "", "T0102:"})) << pass;
    }
}

}  // namespace
