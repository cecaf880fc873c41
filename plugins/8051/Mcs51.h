#pragma once
// The MCS-51 instruction set and disassembler: one fetched opcode with the operand bytes that
// follow it becomes one listing line (mnemonic, operand texts, length, machine cycles, address);
// special-function registers and bit addresses are named, jump and call targets are computed and
// recorded, and the listing lines at recorded targets are labelled. Knows nothing of samples.
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "platform/core/CString.h"

// One registered form of an instruction: the mnemonic and up to three operand words, each either
// a placeholder ("ddata", "direct", "bitaddr", "bit_addr", "rel", "addr11", "addr16") that the
// code bytes fill in, or a literal operand ("A", "@R0", "DPTR" ...). Absent words are null.
struct OperandForm {
    const char* mnemonic = nullptr;
    const char* words[3] = {nullptr, nullptr, nullptr};
};

class C8051ListingLine {
public:
    C8051ListingLine(uint8_t opcode, uint8_t length, uint8_t cycles, const char* mnemonic)
        : opcode(opcode),
          length(length),
          cycles(cycles),
          mnemonic(mnemonic)
    {}

    CString label;  // "T%04x:" once the line is a recorded target
    uint8_t opcode;
    uint8_t length;        // bytes
    uint8_t cycles;        // machine cycles
    const char* mnemonic;  // the instruction's own text: lines of one instruction share the pointer
    CString mnemonicText;
    CString operands[3];  // the form's words, then the formatted operands
    uint16_t address = 0;
    std::vector<uint8_t> codeBytes;  // the opcode first, then the operand bytes as fetched
};

// The code addresses that jumps and calls of the current decode run lead to, ascending. One set
// for the library: the operand formatting fills it, the decoder empties it when a run begins and
// the labelling reads it.
std::set<uint16_t>& JumpTargets();

// One mnemonic with its opcodes; parallel lists, entry i describing one opcode.
class C8051Instruction {
public:
    explicit C8051Instruction(const char* mnemonic) : m_mnemonic(mnemonic) {}

    void AddOpcode(uint8_t opcode, uint8_t length, uint8_t cycles);
    void AddOperandForm(const char* mnemonic, const char* word1, const char* word2, const char* word3);

    const char* Mnemonic() const { return m_mnemonic; }
    int Count() const { return static_cast<int>(m_opcodes.size()); }
    // Outside the lists: opcode -1, length and cycles 255, the form not copied.
    int GetOpcode(int i) const;
    uint8_t GetLength(int i) const;
    uint8_t GetCycles(int i) const;
    void CopyForm(int i, C8051ListingLine& line) const;
    int MatchedIndex() const { return m_matched; }
    void SetMatchedIndex(int i) { m_matched = i; }

    // Fills the placeholders of the line's operands from its code bytes, when it holds exactly
    // the length of the matched registration.
    void FormatOperands(C8051ListingLine& line) const;

private:
    bool InRange(int i) const { return i >= 0 && i < Count(); }

    std::vector<uint8_t> m_opcodes, m_lengths, m_cycles;
    std::vector<OperandForm> m_forms;
    const char* m_mnemonic;
    int m_matched = -1;
};

class C8051InstructionSet {
public:
    C8051InstructionSet();

    // Appends the line of `opcode` (low 8 bits) at `address` (kept as 16 bits) and makes it the
    // current line; 0 (nothing appended, the current line unchanged) for an opcode of no class.
    int Disassemble(uint32_t opcode, uint32_t address);
    uint8_t GetCurrentLength() const { return m_current ? m_current->length : 0; }
    C8051ListingLine* CurrentLine() { return m_current; }
    // The opcode and its operand bytes, in fetch order, into the current line, then its operands
    // formatted; nothing without a current line.
    void AppendCodeBytes(const std::vector<uint8_t>& bytes);
    // Labels the lines at the recorded jump and call targets; labelled lines keep their label.
    void MarkJumpTargets();

    std::vector<std::unique_ptr<C8051ListingLine>>& Lines() { return m_lines; }
    // The instruction object of a mnemonic ("MOVX"), null when there is none.
    C8051Instruction* Find(const char* mnemonic) const;

private:
    C8051Instruction* Lookup(uint8_t opcode, int* index);

    std::vector<std::unique_ptr<C8051Instruction>> m_instructions;
    std::vector<std::unique_ptr<C8051ListingLine>> m_lines;
    C8051ListingLine* m_current = nullptr;
    C8051Instruction* m_currentInstruction = nullptr;
};

// The name of a special-function register at `address`, null when it has none.
const char* SfrName(uint8_t address);
// The name of bit address `bit` ("20H.0", "P1.3", "EA", "0C0H.1" ...).
const CString& BitName(uint8_t bit);
// The mnemonic text of the data-transfer instruction whose bus cycles have no ALE pulse.
inline constexpr char kMovxMnemonic[] = "MOVX";
