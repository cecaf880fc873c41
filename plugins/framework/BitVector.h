#pragma once
// CBitVector: a growable string of bits, bit i in word i / 32 at bit i % 32. The order flag says
// how the bits read as a number: lsbFirst, the first bit pushed is bit 0; otherwise the first bit
// pushed is the most significant of the length.
#include <vector>

#include "platform/core/Types.h"

class CBitVector {
public:
    explicit CBitVector(unsigned capacityBits = 32);

    bool lsbFirst = true;

    unsigned Length() const { return m_length; }
    unsigned Capacity() const { return static_cast<unsigned>(m_words.size()) * 32; }
    void Clear() { m_length = 0; }
    // Inline: decoders push a bit at every clock edge.
    void PushBit(bool bit)
    {
        if (m_length == Capacity()) Grow();
        WriteBit(m_length++, bit);
    }
    void PushBits(bool bit, unsigned count);
    bool TestBit(unsigned index) const { return index < m_length && RawBit(index); }
    void Set(unsigned index);
    void Reset(unsigned index);
    // Its significant bits in the vector's order (length 1 for 0).
    void AssignInt(DWORD value);
    // The value times 2^n: n zero bits come in at the least significant end, the length grows by n.
    void ShiftLeft(unsigned count);
    // The value divided by 2^n: the n least significant bits go, the length shrinks by n (to 0).
    void ShiftRight(unsigned count);
    // Removes the last n bits pushed and returns them as a number in the vector's order (in an
    // LSB-first vector the earliest of them is bit 0, otherwise the last one is); 0 and nothing
    // removed when n is above 32 or above the length.
    DWORD TakeLast(unsigned count);
    // Length n keeping the low-order bits: extends or cuts at the most significant end.
    void Resize(unsigned length);
    void ZeroFill();  // every bit 0, length = capacity
    // The bits as a number; 0 when longer than 32 bits.
    DWORD ToUInt() const;
    unsigned CountOnes() const;
    // Bitwise AND over the shorter length, aligned at the low end of the value.
    CBitVector& operator&=(const CBitVector& other);

private:
    bool RawBit(unsigned index) const { return (m_words[index / 32] >> (index % 32)) & 1u; }
    void WriteBit(unsigned index, bool bit)
    {
        // Without a branch: decoders push data bits, which are as good as random.
        const unsigned shift = index % 32;
        DWORD& word = m_words[index / 32];
        word = (word & ~(DWORD{1} << shift)) | (DWORD{bit} << shift);
    }
    // Index of the value's bit `significance` (0 = least significant) in the vector.
    unsigned IndexOfSignificance(unsigned significance) const
    {
        return lsbFirst ? significance : m_length - 1 - significance;
    }
    void Grow() { m_words.push_back(0); }
    // The bits ordered from the least significant up, and back into the vector's order.
    std::vector<bool> BitsBySignificance() const;
    void AssignBySignificance(const std::vector<bool>& bits);

    std::vector<DWORD> m_words;
    unsigned m_length = 0;
};
