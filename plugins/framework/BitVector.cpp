#include "framework/BitVector.h"

#include <bit>

CBitVector::CBitVector(unsigned capacityBits) : m_words(capacityBits <= 32 ? 1 : (capacityBits + 31) / 32, 0) {}

void CBitVector::WriteBit(unsigned index, bool bit)
{
    // Without a branch: decoders push data bits, which are as good as random.
    const unsigned shift = index % 32;
    DWORD& word = m_words[index / 32];
    word = (word & ~(DWORD{1} << shift)) | (DWORD{bit} << shift);
}

void CBitVector::PushBit(bool bit)
{
    if (m_length == Capacity()) Grow();
    WriteBit(m_length++, bit);
}

void CBitVector::PushBits(bool bit, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        PushBit(bit);
}

void CBitVector::Set(unsigned index)
{
    if (index < m_length) WriteBit(index, true);
}

void CBitVector::Reset(unsigned index)
{
    if (index < m_length) WriteBit(index, false);
}

void CBitVector::SetValue(DWORD value)
{
    const unsigned bits = value == 0 ? 1 : static_cast<unsigned>(std::bit_width(value));
    m_length = 0;
    while (Capacity() < bits)
        Grow();
    m_length = bits;
    for (unsigned s = 0; s < bits; ++s)
        WriteBit(IndexOfSignificance(s), (value >> s) & 1u);
}

void CBitVector::Resize(unsigned length)
{
    // Read the value's bits from the least significant up, then lay them out again.
    std::vector<bool> bySignificance(length, false);
    for (unsigned s = 0; s < length && s < m_length; ++s)
        bySignificance[s] = RawBit(IndexOfSignificance(s));
    while (Capacity() < length)
        Grow();
    m_length = length;
    for (unsigned s = 0; s < length; ++s)
        WriteBit(IndexOfSignificance(s), bySignificance[s]);
}

void CBitVector::ZeroFill()
{
    for (DWORD& word : m_words)
        word = 0;
    m_length = Capacity();
}

DWORD CBitVector::ToUInt() const
{
    if (m_length > 32) return 0;
    DWORD value = 0;
    for (unsigned s = 0; s < m_length; ++s)
        value |= static_cast<DWORD>(RawBit(IndexOfSignificance(s))) << s;
    return value;
}

unsigned CBitVector::CountOnes() const
{
    unsigned ones = 0;
    for (unsigned i = 0; i < m_length; ++i)
        ones += RawBit(i);
    return ones;
}

CBitVector& CBitVector::operator&=(const CBitVector& other)
{
    for (unsigned s = 0; s < m_length; ++s) {
        const bool theirs = s < other.m_length && other.RawBit(other.IndexOfSignificance(s));
        if (!theirs) WriteBit(IndexOfSignificance(s), false);
    }
    return *this;
}
