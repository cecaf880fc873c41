/*
 * Disassembles 8051 machine code into listing lines, one instruction at a time. The
 * C8051InstructionSet constructor expands a compact table into one C8051Instruction for each
 * mnemonic, holding parallel lists of opcodes, lengths, cycles and operand words. Disassemble
 * looks an opcode up and starts a line with placeholder words; AppendCodeBytes adds the bytes and,
 * once the line has its full length, replaces the placeholders with operand text. Formatting a
 * jump also records its target in a set shared by the whole process, which MarkJumpTargets reads,
 * so labels must be made after the code is formatted.
 */
#include "Mcs51.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

namespace {

// One opcode's registration: its operand words. "Rn" in a word stands for R0 to R7 on eight
// opcodes from `opcode` on.
struct Registration {
    uint8_t opcode;
    // Words left out of a row are null, and CopyForm skips them, so those operands of the line are
    // not set.
    const char* words[3];
};

// Opcodes of one length and cycle count of a mnemonic.
struct RegistrationGroup {
    uint8_t length;
    uint8_t cycles;
    std::initializer_list<Registration> opcodes;
};

// A mnemonic needs several groups when its opcodes differ in length or cycles: INC A is 1 byte and
// 1 cycle, INC direct 2 bytes and 1 cycle, INC DPTR 1 byte and 2 cycles.
struct MnemonicTable {
    const char* mnemonic;
    std::initializer_list<RegistrationGroup> groups;
};

constexpr const char* kNone = nullptr;

// The instruction set, class by class in lookup order; within a class, opcodes in registration
// order. 10H is JBC bit,rel; A5H is unassigned. 01H/11H and the other absolute jumps and calls
// (xxx00001, xxx10001) are found by rule, from AJMP's and ACALL's one registration.
const std::initializer_list<MnemonicTable> kInstructionTable{
    {"MOV",
     {{2,
       1,
       {{0x74, {"A", "ddata"}},
        {0xE5, {"A", "direct"}},
        {0xF5, {"direct", "A"}},
        {0x78, {"Rn", "ddata"}},
        {0x76, {"@R0", "ddata"}},
        {0x77, {"@R1", "ddata"}},
        {0xA2, {"C", "bitaddr"}}}},
      {1,
       1,
       {{0xE6, {"A", "@R0"}},
        {0xE7, {"A", "@R1"}},
        {0xE8, {"A", "Rn"}},
        {0xF6, {"@R0", "A"}},
        {0xF7, {"@R1", "A"}},
        {0xF8, {"Rn", "A"}}}},
      {3, 2, {{0x75, {"direct", "ddata"}}, {0x85, {"direct", "direct"}}, {0x90, {"DPTR", "ddata"}}}},
      {2,
       2,
       {{0x86, {"direct", "@R0"}},
        {0x87, {"direct", "@R1"}},
        {0x88, {"direct", "Rn"}},
        {0xA8, {"Rn", "direct"}},
        {0xA6, {"@R0", "direct"}},
        {0xA7, {"@R1", "direct"}},
        {0x92, {"bitaddr", "C"}}}}}},
    {"PUSH", {{2, 2, {{0xC0, {"direct"}}}}}},
    {"POP", {{2, 2, {{0xD0, {"direct"}}}}}},
    {"XCH",
     {{2, 1, {{0xC5, {"A", "direct"}}}}, {1, 1, {{0xC6, {"A", "@R0"}}, {0xC7, {"A", "@R1"}}, {0xC8, {"A", "Rn"}}}}}},
    {"XCHD", {{1, 1, {{0xD6, {"A", "@R0"}}, {0xD7, {"A", "@R1"}}}}}},
    {"MOVX",
     {{1,
       2,
       {{0xE0, {"A", "@DPTR"}},
        {0xE2, {"A", "@R0"}},
        {0xE3, {"A", "@R1"}},
        {0xF0, {"@DPTR", "A"}},
        {0xF2, {"@R0", "A"}},
        {0xF3, {"@R1", "A"}}}}}},
    {"MOVC", {{1, 2, {{0x83, {"A", "@A+PC"}}, {0x93, {"A", "@A+DPTR"}}}}}},
    {"ADD",
     {{2, 1, {{0x24, {"A", "ddata"}}, {0x25, {"A", "direct"}}}},
      {1, 1, {{0x26, {"A", "@R0"}}, {0x27, {"A", "@R1"}}, {0x28, {"A", "Rn"}}}}}},
    {"ADDC",
     {{2, 1, {{0x34, {"A", "ddata"}}, {0x35, {"A", "direct"}}}},
      {1, 1, {{0x36, {"A", "@R0"}}, {0x37, {"A", "@R1"}}, {0x38, {"A", "Rn"}}}}}},
    {"DA", {{1, 1, {{0xD4, {"A"}}}}}},
    {"INC",
     {{1, 1, {{0x04, {"A"}}, {0x06, {"@R0"}}, {0x07, {"@R1"}}, {0x08, {"Rn"}}}},
      {2, 1, {{0x05, {"direct"}}}},
      {1, 2, {{0xA3, {"DPTR"}}}}}},
    {"SUBB",
     {{2, 1, {{0x94, {"A", "ddata"}}, {0x95, {"A", "direct"}}}},
      {1, 1, {{0x96, {"A", "@R0"}}, {0x97, {"A", "@R1"}}, {0x98, {"A", "Rn"}}}}}},
    {"DEC", {{1, 1, {{0x14, {"A"}}, {0x16, {"@R0"}}, {0x17, {"@R1"}}, {0x18, {"Rn"}}}}, {2, 1, {{0x15, {"direct"}}}}}},
    {"MUL", {{1, 4, {{0xA4, {"AB"}}}}}},
    {"DIV", {{1, 4, {{0x84, {"AB"}}}}}},
    {"CLR", {{1, 1, {{0xE4, {"A"}}, {0xC3, {"C"}}}}, {2, 1, {{0xC2, {"bitaddr"}}}}}},
    {"CPL", {{1, 1, {{0xF4, {"A"}}, {0xB3, {"C"}}}}, {2, 1, {{0xB2, {"bitaddr"}}}}}},
    {"SWAP", {{1, 1, {{0xC4, {"A"}}}}}},
    {"RL", {{1, 1, {{0x23, {"A"}}}}}},
    {"RLC", {{1, 1, {{0x33, {"A"}}}}}},
    {"RR", {{1, 1, {{0x03, {"A"}}}}}},
    {"RRC", {{1, 1, {{0x13, {"A"}}}}}},
    {"ANL",
     {{2, 1, {{0x52, {"direct", "A"}}, {0x54, {"A", "ddata"}}, {0x55, {"A", "direct"}}}},
      {3, 2, {{0x53, {"direct", "ddata"}}}},
      {1, 1, {{0x56, {"A", "@R0"}}, {0x57, {"A", "@R1"}}, {0x58, {"A", "Rn"}}}},
      {2, 2, {{0x82, {"C", "bitaddr"}}, {0xB0, {"C", "bit_addr"}}}}}},
    {"ORL",
     {{2, 1, {{0x42, {"direct", "A"}}, {0x44, {"A", "ddata"}}, {0x45, {"A", "direct"}}}},
      {3, 2, {{0x43, {"direct", "ddata"}}}},
      {1, 1, {{0x46, {"A", "@R0"}}, {0x47, {"A", "@R1"}}, {0x48, {"A", "Rn"}}}},
      {2, 2, {{0x72, {"C", "bitaddr"}}, {0xA0, {"C", "bit_addr"}}}}}},
    {"XRL",
     {{2, 1, {{0x62, {"direct", "A"}}, {0x64, {"A", "ddata"}}, {0x65, {"A", "direct"}}}},
      {3, 2, {{0x63, {"direct", "ddata"}}}},
      {1, 1, {{0x66, {"A", "@R0"}}, {0x67, {"A", "@R1"}}, {0x68, {"A", "Rn"}}}}}},
    {"ACALL", {{2, 2, {{0x11, {"addr11"}}}}}},
    {"RET", {{1, 2, {{0x22, {kNone}}}}}},
    {"LCALL", {{3, 2, {{0x12, {"addr16"}}}}}},
    {"RETI", {{1, 2, {{0x32, {kNone}}}}}},
    {"AJMP", {{2, 2, {{0x01, {"addr11"}}}}}},
    {"JMP", {{1, 2, {{0x73, {"@A+DPTR"}}}}}},
    {"LJMP", {{3, 2, {{0x02, {"addr16"}}}}}},
    {"SJMP", {{2, 2, {{0x80, {"rel"}}}}}},
    {"NOP", {{1, 1, {{0x00, {kNone}}}}}},
    {"JZ", {{2, 2, {{0x60, {"rel"}}}}}},
    {"JNZ", {{2, 2, {{0x70, {"rel"}}}}}},
    {"CJNE",
     {{3,
       2,
       {{0xB4, {"A", "ddata", "rel"}},
        {0xB5, {"A", "direct", "rel"}},
        {0xB6, {"@R0", "ddata", "rel"}},
        {0xB7, {"@R1", "ddata", "rel"}},
        {0xB8, {"Rn", "ddata", "rel"}}}}}},
    {"DJNZ", {{3, 2, {{0xD5, {"direct", "rel"}}}}, {2, 2, {{0xD8, {"Rn", "rel"}}}}}},
    {"SETB", {{2, 1, {{0xD2, {"bitaddr"}}}}, {1, 1, {{0xD3, {"C"}}}}}},
    {"JC", {{2, 2, {{0x40, {"rel"}}}}}},
    {"JNC", {{2, 2, {{0x50, {"rel"}}}}}},
    {"JB", {{3, 2, {{0x20, {"bitaddr", "rel"}}}}}},
    {"JNB", {{3, 2, {{0x30, {"bitaddr", "rel"}}}}}},
    {"JBC", {{3, 2, {{0x10, {"bitaddr", "rel"}}}}}},
};

constexpr const char* kRegisterNames[8] = {"R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7"};
constexpr int kRegisterCount = 8;
// Drops the top three bits, which carry bits 8 to 10 of the target. 71H masked this way is 11H, so
// it is an ACALL.
constexpr uint8_t kAbsoluteLowBits = 0x1F;  // an absolute jump or call: xxx00001 / xxx10001
constexpr uint8_t kAjmpPattern = 0x01;
constexpr uint8_t kAcallPattern = 0x11;
constexpr uint8_t kMovDptr = 0x90;
constexpr uint8_t kMovDirectDirect = 0x85;

bool IsWord(const CString& text, const char* word) { return text == word; }

struct SfrRow {
    uint8_t address;
    const char* name;
};
constexpr SfrRow kSfrNames[] = {
    {0x80, "P0"},  {0x90, "P1"},  {0xA0, "P2"},  {0xB0, "P3"},   {0xD0, "PSW"},  {0xE0, "ACC"},  {0xF0, "B"},
    {0x81, "SP"},  {0x82, "DPL"}, {0x83, "DPH"}, {0x87, "PCON"}, {0x88, "TCON"}, {0x89, "TMOD"}, {0x8A, "TL0"},
    {0x8B, "TL1"}, {0x8C, "TH0"}, {0x8D, "TH1"}, {0xA8, "IE"},   {0xB8, "IP"},   {0x98, "SCON"}, {0x99, "SBUF"},
};

// The named bits of the bit-addressable special-function registers, bit 0 first.
struct SfrBits {
    uint8_t base;
    std::array<const char*, 8> names;
};
const SfrBits kNamedBits[] = {
    {0x88, {"IT0", "IE0", "IT1", "IE1", "TR0", "TF0", "TR1", "TF1"}},
    {0x98, {"RI", "TI", "RB8", "TB8", "REN", "SM2", "SM1", "SM0"}},
    {0xA8, {"EX0", "ET0", "EX1", "ET1", "ES", "IE.5", "IE.6", "EA"}},
    {0xB0, {"RXD", "TXD", "INT0", "INT1", "T0", "T1", "WR", "RD"}},
    {0xB8, {"PX0", "PT0", "PX1", "PT1", "PS", "IP.5", "IP.6", "IP.7"}},
    {0xD0, {"P", "PSW.1", "OV", "RS0", "RS1", "F0", "AC", "CY"}},
};
// Registers whose bits are written "<register>.<bit>".
const SfrRow kPortBits[] = {{0x80, "P0"}, {0x90, "P1"}, {0xA0, "P2"}, {0xE0, "ACC"}, {0xF0, "B"}};

// Fills general names first and then overwrites those that have better ones, so the order of the
// loops matters. Bit 00H becomes 20H.0 and 7FH becomes 2FH.7; E3H is first 0E0H.3 and ends as
// ACC.3.
std::array<CString, 256> MakeBitNames()
{
    std::array<CString, 256> names;
    constexpr int kBitRamBase = 0x20;
    for (int bit = 0; bit < 0x80; ++bit)
        names[static_cast<size_t>(bit)].Format("%02XH.%d", kBitRamBase + bit / 8, bit % 8);
    for (int bit = 0x80; bit < 0x100; ++bit)  // the unnamed bit bytes: "0C0H.0"
        names[static_cast<size_t>(bit)].Format("0%02XH.%d", bit & 0xF8, bit % 8);
    for (const SfrRow& port : kPortBits)
        for (int b = 0; b < 8; ++b)
            names[port.address + static_cast<size_t>(b)].Format("%s.%d", port.name, b);
    for (const SfrBits& sfr : kNamedBits)
        for (int b = 0; b < 8; ++b)
            names[sfr.base + static_cast<size_t>(b)] = sfr.names[static_cast<size_t>(b)];
    return names;
}

// Cutting the target to 16 bits makes a jump past either end of the address space wrap: a 2-byte
// jump at 0000H with offset F0H reaches -14, which becomes FFF2H. The text must keep the same form
// as the label in MarkJumpTargets, apart from the colon there.
CString TargetText(uint32_t target, uint16_t address)
{
    const uint16_t t = static_cast<uint16_t>(target & 0xFFFF);
    if (t == address) return "$";  // a jump to itself is written "$" and makes no label
    JumpTargets().insert(t);
    CString text;
    text.Format("T%04x", t);
    return text;
}

// The text of one placeholder word from operand byte b of a line of `length` bytes; false when
// the word is no placeholder (it stays as it is).
bool FormatWord(CString& word, uint8_t b, const C8051ListingLine& line, int length)
{
    CString text;
    if (IsWord(word, "ddata")) {
        // 9FH is written #9fH, while A0H is written #0a0H so that the number does not start with a
        // letter.
        text.Format(b < 0xA0 ? "#%02xH" : "#0%02xH", b);  // a leading 0 before a letter digit
    } else if (IsWord(word, "direct")) {
        const char* name = SfrName(b);
        if (name != nullptr)
            text = name;
        else
            text.Format("%02xH", b);
    } else if (IsWord(word, "bitaddr")) {
        text = BitName(b);
    } else if (IsWord(word, "bit_addr")) {
        text = "/" + BitName(b);
    } else if (IsWord(word, "rel")) {
        // The offset is signed and counts from the next instruction. In a 2-byte SJMP at 0100H,
        // 05H gives 0107H, and FEH (-2) gives 0100H itself, written "$".
        text = TargetText(static_cast<uint32_t>(line.address + length + static_cast<int8_t>(b)), line.address);
    } else if (IsWord(word, "addr11")) {
        // The 2K page is that of the following instruction, not of this one. ACALL 71H 20H at
        // 07FEH takes page 0800H, adds 3 * 100H from the opcode's top bits and 20H from the byte,
        // and reaches 0B20H.
        const uint32_t page = (static_cast<uint32_t>(line.address) + 2) & 0xF800;
        text = TargetText(page + (static_cast<uint32_t>(line.opcode) >> 5) * 0x100 + b, line.address);
    } else {
        return false;
    }
    word = text;
    return true;
}

}  // namespace

// One set for all instruction sets, created on first use. Formatting only adds to it, so targets
// from an earlier run stay and can label lines of a later one unless the caller empties it through
// the reference.
std::set<uint16_t>& JumpTargets()
{
    static std::set<uint16_t> targets;
    return targets;
}

// Matches exact addresses only: 81H gives SP, 86H gives null, and FormatWord then writes the
// number instead.
const char* SfrName(uint8_t address)
{
    for (const SfrRow& row : kSfrNames)
        if (row.address == address) return row.name;
    return nullptr;
}

// The table is built on the first call and kept, so the returned reference stays valid. Its 256
// entries cover the whole range of the argument, so no bounds check is needed.
const CString& BitName(uint8_t bit)
{
    static const std::array<CString, 256> names = MakeBitNames();
    return names[bit];
}

// Must be paired with one AddOperandForm call in the same order, because a single index reads the
// opcode, length, cycles and words.
void C8051Instruction::AddOpcode(uint8_t opcode, uint8_t length, uint8_t cycles)
{
    m_opcodes.push_back(opcode);
    m_lengths.push_back(length);
    m_cycles.push_back(cycles);
}

void C8051Instruction::AddOperandForm(const char* mnemonic, const char* word1, const char* word2, const char* word3)
{
    m_forms.push_back({mnemonic, {word1, word2, word3}});
}

// The result is an int so that -1, for an index out of range, cannot equal an opcode byte in
// Lookup.
int C8051Instruction::GetOpcode(int i) const { return InRange(i) ? m_opcodes[static_cast<size_t>(i)] : -1; }
uint8_t C8051Instruction::GetLength(int i) const { return InRange(i) ? m_lengths[static_cast<size_t>(i)] : 255; }
uint8_t C8051Instruction::GetCycles(int i) const { return InRange(i) ? m_cycles[static_cast<size_t>(i)] : 255; }

// Copies the words still unformatted, such as "ddata" or "rel"; FormatOperands recognises them by
// their text, so a word renamed in the table must be renamed in FormatWord too.
void C8051Instruction::CopyForm(int i, C8051ListingLine& line) const
{
    if (!InRange(i)) return;
    const OperandForm& form = m_forms[static_cast<size_t>(i)];
    line.mnemonicText = form.mnemonic;
    for (size_t w = 0; w < 3; ++w)
        if (form.words[w] != nullptr) line.operands[w] = form.words[w];
}

// Uses the index that Disassemble stored in this object, which is shared by the lines of its
// mnemonic. A line's bytes must therefore be appended before another opcode of the same mnemonic
// is disassembled.
void C8051Instruction::FormatOperands(C8051ListingLine& line) const
{
    if (!InRange(m_matched)) return;
    const int length = GetLength(m_matched);
    // A line that did not get all its bytes keeps its operand words.
    if (static_cast<int>(line.codeBytes.size()) != length || length < 2) return;
    const uint8_t b1 = line.codeBytes[1];
    CString* op = line.operands;
    if (length == 2) {
        // The single operand byte belongs to the first placeholder found. In MOV A,#data the word
        // "A" is refused and the second word takes the byte; in MOV direct,A the first takes it
        // and "A" stays.
        if (!FormatWord(op[0], b1, line, length)) FormatWord(op[1], b1, line, length);
        return;
    }
    const uint8_t b2 = line.codeBytes[2];
    if (IsWord(op[0], "addr16")) {
        // The high byte comes first: 02H 12H 34H is LJMP to 1234H.
        op[0] = TargetText(b1 * 0x100u + b2, line.address);
    } else if (line.opcode == kMovDptr) {
        // The constant spans both operand bytes, which FormatWord cannot express because it takes
        // one byte for a word.
        op[1].Format("#%04xH", b1 * 0x100u + b2);
    } else if (!op[2].IsEmpty()) {
        // Three operands occur only in CJNE. Its first operand is fixed by the opcode, so the two
        // bytes belong to the second and third words.
        FormatWord(op[1], b1, line, length);
        FormatWord(op[2], b2, line, length);
    } else if (line.opcode == kMovDirectDirect) {
        // MOV direct,direct is encoded source first; it is written destination first.
        FormatWord(op[0], b2, line, length);
        // The bytes 85H 30H 40H thus read MOV 40H,30H.
        FormatWord(op[1], b1, line, length);
    } else {
        // Here bytes and words run in the same order: 20H 90H 05H at 0010H becomes JB P1.0,T0018,
        // since 0010H + 3 + 5 is 0018H.
        FormatWord(op[0], b1, line, length);
        FormatWord(op[1], b2, line, length);
    }
}

C8051InstructionSet::C8051InstructionSet()
{
    for (const MnemonicTable& table : kInstructionTable) {
        auto instruction = std::make_unique<C8051Instruction>(table.mnemonic);
        for (const RegistrationGroup& group : table.groups)
            for (const Registration& r : group.opcodes) {
                // A row with "Rn" in any position becomes eight opcodes: 78H registers 78H to 7FH,
                // with R0 to R7 put in place of the word. Other rows register one opcode.
                const bool registers = std::any_of(std::begin(r.words), std::end(r.words),
                                                   [](const char* w) { return w != nullptr && !std::strcmp(w, "Rn"); });
                for (int n = 0; n < (registers ? kRegisterCount : 1); ++n) {
                    const char* words[3];
                    for (size_t w = 0; w < 3; ++w)
                        words[w] =
                            r.words[w] != nullptr && !std::strcmp(r.words[w], "Rn") ? kRegisterNames[n] : r.words[w];
                    instruction->AddOpcode(static_cast<uint8_t>(r.opcode + n), group.length, group.cycles);
                    instruction->AddOperandForm(table.mnemonic, words[0], words[1], words[2]);
                }
            }
        m_instructions.push_back(std::move(instruction));
    }
}

C8051Instruction* C8051InstructionSet::Find(const char* mnemonic) const
{
    for (const auto& instruction : m_instructions)
        if (!std::strcmp(instruction->Mnemonic(), mnemonic)) return instruction.get();
    return nullptr;
}

// Returns the instruction and the index of the opcode's form within it, or null, with the index
// untouched, for an unregistered opcode such as A5H.
C8051Instruction* C8051InstructionSet::Lookup(uint8_t opcode, int* index)
{
    // Tested before the search because only 01H and 11H are registered; 21H or 71H would not be
    // found there. Index 0 is right as each of the two mnemonics has a single form.
    if ((opcode & kAbsoluteLowBits) == kAcallPattern || (opcode & kAbsoluteLowBits) == kAjmpPattern) {
        *index = 0;  // the page bits of the opcode are read when the target is formatted
        return Find((opcode & kAbsoluteLowBits) == kAcallPattern ? "ACALL" : "AJMP");
    }
    for (const auto& instruction : m_instructions)
        for (int i = 0; i < instruction->Count(); ++i)
            if (instruction->GetOpcode(i) == opcode) {
                *index = i;
                return instruction.get();
            }
    return nullptr;
}

// Returns 1 when a line was added and 0 when the opcode is unknown. After 0 the current line is
// still the previous one, so check the result before appending bytes, or they go to that line.
// Only the low 8 bits of the opcode and 16 bits of the address are used.
int C8051InstructionSet::Disassemble(uint32_t opcode, uint32_t address)
{
    const uint8_t code = static_cast<uint8_t>(opcode & 0xFF);
    int index = -1;
    C8051Instruction* instruction = Lookup(code, &index);
    if (instruction == nullptr) return 0;
    instruction->SetMatchedIndex(index);
    auto line = std::make_unique<C8051ListingLine>(code, instruction->GetLength(index), instruction->GetCycles(index),
                                                   instruction->Mnemonic());
    instruction->CopyForm(index, *line);
    line->address = static_cast<uint16_t>(address & 0xFFFF);
    // The pointer is taken before ownership moves into the list; the line itself stays in place
    // when the list grows.
    m_current = line.get();
    m_currentInstruction = instruction;
    m_lines.push_back(std::move(line));
    return 1;
}

// The opcode counts as the first byte, so operand bytes start at index 1. Bytes may come in
// several calls: the operands are formatted when the count equals the instruction's length.
// Without a current line the call does nothing.
void C8051InstructionSet::AppendCodeBytes(const std::vector<uint8_t>& bytes)
{
    if (m_current == nullptr) return;
    m_current->codeBytes.insert(m_current->codeBytes.end(), bytes.begin(), bytes.end());
    m_currentInstruction->FormatOperands(*m_current);
}

// Lines that already have a label keep it, and a target at which no line starts gets none, for
// example a jump into the middle of an instruction.
void C8051InstructionSet::MarkJumpTargets()
{
    const std::set<uint16_t>& targets = JumpTargets();
    for (const auto& line : m_lines)
        if (line->label.IsEmpty() && targets.count(line->address) != 0) line->label.Format("T%04x:", line->address);
}
