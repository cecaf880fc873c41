/*
 * Stores bits in the order they are pushed and does its arithmetic by significance, so the same
 * code serves both bit orders. Shifts and Resize copy the bits out from the least significant up,
 * edit that list and write it back. In an MSB-first vector a bit's index depends on the length, so
 * the length must be final before any bit is placed by significance.
 */
#include "framework/BitVector.h"

#include <algorithm>
#include <bit>

// Rounds up to whole words and keeps at least one: 33 bits take (33 + 31) / 32 = 2.
CBitVector::CBitVector(unsigned capacityBits) : m_words(capacityBits <= 32 ? 1 : (capacityBits + 31) / 32, 0) {}

void CBitVector::PushBits(bool bit, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        PushBit(bit);
}

// An index past the length is ignored; it does not extend the vector.
void CBitVector::Set(unsigned index)
{
    if (index < m_length) WriteBit(index, true);
}

void CBitVector::Reset(unsigned index)
{
    if (index < m_length) WriteBit(index, false);
}

void CBitVector::AssignInt(DWORD value)
{
    const unsigned bits = value == 0 ? 1 : static_cast<unsigned>(std::bit_width(value));
    m_length = 0;
    while (Capacity() < bits)
        Grow();
    // Set before the loop, since IndexOfSignificance counts from the length in MSB-first order.
    // The value 5 has three significant bits.
    m_length = bits;
    for (unsigned s = 0; s < bits; ++s)
        WriteBit(IndexOfSignificance(s), (value >> s) & 1u);
}

std::vector<bool> CBitVector::BitsBySignificance() const
{
    std::vector<bool> bits(m_length);
    for (unsigned s = 0; s < m_length; ++s)
        bits[s] = RawBit(IndexOfSignificance(s));
    return bits;
}

// Every bit up to the new length is written, so leftovers from earlier contents cannot show
// through.
void CBitVector::AssignBySignificance(const std::vector<bool>& bits)
{
    const auto length = static_cast<unsigned>(bits.size());
    while (Capacity() < length)
        Grow();
    m_length = length;
    for (unsigned s = 0; s < length; ++s)
        WriteBit(IndexOfSignificance(s), bits[s]);
}

void CBitVector::ShiftLeft(unsigned count)
{
    std::vector<bool> bits = BitsBySignificance();
    // The list's front is the least significant end: 5 shifted by 2 becomes 10100, which is 20.
    bits.insert(bits.begin(), count, false);
    AssignBySignificance(bits);
}

void CBitVector::ShiftRight(unsigned count)
{
    std::vector<bool> bits = BitsBySignificance();
    // Capped at the length, so shifting by more than that leaves an empty vector.
    bits.erase(bits.begin(), bits.begin() + std::min<std::size_t>(count, bits.size()));
    AssignBySignificance(bits);
}

void CBitVector::Resize(unsigned length)
{
    std::vector<bool> bits = BitsBySignificance();
    bits.resize(length, false);
    AssignBySignificance(bits);
}

void CBitVector::ZeroFill()
{
    for (DWORD& word : m_words)
        word = 0;
    m_length = Capacity();
}

static DWORD ReverseBits(DWORD word)
{
    word = ((word >> 1) & 0x55555555u) | ((word & 0x55555555u) << 1);
    word = ((word >> 2) & 0x33333333u) | ((word & 0x33333333u) << 2);
    word = ((word >> 4) & 0x0F0F0F0Fu) | ((word & 0x0F0F0F0Fu) << 4);
    word = ((word >> 8) & 0x00FF00FFu) | ((word & 0x00FF00FFu) << 8);
    return (word >> 16) | (word << 16);
}

DWORD CBitVector::ToUInt() const
{
    // A value of up to 32 bits lies in the first word: as it stands when the first bit pushed is
    // the least significant, mirrored over the length otherwise.
    if (m_length == 0 || m_length > 32) return 0;
    // Length 32 is a case of its own because shifting a 32-bit word by 32 is undefined. The mask
    // drops stale bits that Clear or TakeLast left above the length.
    const DWORD word = m_words[0] & (m_length == 32 ? ~DWORD{0} : (DWORD{1} << m_length) - 1);
    // Pushing 1, 1, 0 MSB-first leaves 3 in the word; mirrored and moved down by 29 it reads 6.
    return lsbFirst ? word : ReverseBits(word) >> (32 - m_length);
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
    // Bits above the other vector's length are cleared, and this vector's length does not change.
    for (unsigned s = 0; s < m_length; ++s) {
        const bool theirs = s < other.m_length && other.RawBit(other.IndexOfSignificance(s));
        if (!theirs) WriteBit(IndexOfSignificance(s), false);
    }
    return *this;
}

DWORD CBitVector::TakeLast(unsigned count)
{
    if (count > 32 || count > m_length) return 0;
    const unsigned first = m_length - count;
    DWORD value = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned significance = lsbFirst ? i : count - 1 - i;
        value |= DWORD{RawBit(first + i)} << significance;
    }
    // Shortening is enough, as the next pushes overwrite the bits left behind.
    m_length = first;
    return value;
}
