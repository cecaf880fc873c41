#include "ItemWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace {

// The letter after the backslash for each byte that is written escaped; 0 for the others.
constexpr std::array<char, 256> kEscapeLetters = [] {
    std::array<char, 256> letters{};
    letters['\t'] = 't';
    letters['\n'] = 'n';
    letters['\r'] = 'r';
    letters['\\'] = '\\';
    return letters;
}();

// The digits of the numbers 0 to 99, two by two.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Whether the sixteen bytes of two words hold one that is written escaped: a control character
// (below 0x20, as tabs and line breaks are) or a backslash. Both words are looked at together, a
// byte at a time in one vector (SSE2, which every x86-64 processor has).
bool HoldsEscapedByte(uint64_t first, uint64_t last)
{
    const __m128i bytes = _mm_set_epi64x(static_cast<long long>(last), static_cast<long long>(first));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
    const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
    return _mm_movemask_epi8(_mm_or_si128(control, backslash)) != 0;
}
bool HoldsEscapedByte(uint64_t word) { return HoldsEscapedByte(word, word); }

// The bytes of the text's leading words of eight bytes in which nothing is to be escaped (the
// rest, from a word that may hold such a byte, is looked at byte by byte). Kept out
// of its caller: its constants would cost every short text a save of registers.
[[gnu::noinline]] size_t PlainWordBytes(const char* text, size_t bytes)
{
    size_t plain = 0;
    for (uint64_t word = 0; plain + 8 <= bytes; plain += 8) {
        std::memcpy(&word, text + plain, 8);
        if (HoldsEscapedByte(word)) break;
    }
    return plain;
}

// The bytes of a text shorter than eight in one word, the rest of the word 'A's (nothing to
// escape): its first and last halves, or first, middle and last bytes, read overlapping.
[[gnu::always_inline]] inline uint64_t ShortTextWord(const char* text, size_t bytes)
{
    constexpr uint64_t kPlain = 0x4141414141414141ULL;
    if (bytes >= 4) {
        uint32_t first = 0;
        uint32_t last = 0;
        std::memcpy(&first, text, 4);
        std::memcpy(&last, text + bytes - 4, 4);
        return first | uint64_t{last} << 32;
    }
    if (bytes == 0) return kPlain;
    const auto byte = [text](size_t at) { return uint64_t{static_cast<unsigned char>(text[at])}; };
    return (kPlain & ~uint64_t{0xFFFFFF}) | byte(0) | byte(bytes / 2) << 8 | byte(bytes - 1) << 16;
}

constexpr size_t kShortText = 16;  // the texts looked at in one or two words

// Whether a text of up to kShortText bytes holds nothing to escape: from eight bytes on its first
// and last eight, read overlapping. Inlined where the line is formed, as its word is: a call would
// cost a short label about as much as the check.
[[gnu::always_inline]] inline bool IsPlainShortText(const char* text, size_t bytes)
{
    if (bytes < 8) return !HoldsEscapedByte(ShortTextWord(text, bytes));
    uint64_t first = 0;
    uint64_t last = 0;
    std::memcpy(&first, text, 8);
    std::memcpy(&last, text + bytes - 8, 8);
    return !HoldsEscapedByte(first, last);
}

// Copies a text of up to kShortText bytes the way IsPlainShortText reads it.
char* CopyShortText(char* at, const char* text, size_t bytes)
{
    if (bytes >= 8) {
        std::memcpy(at, text, 8);
        std::memcpy(at + bytes - 8, text + bytes - 8, 8);
    } else if (bytes >= 4) {
        std::memcpy(at, text, 4);
        std::memcpy(at + bytes - 4, text + bytes - 4, 4);
    } else if (bytes > 0) {
        at[0] = text[0];
        at[bytes / 2] = text[bytes / 2];
        at[bytes - 1] = text[bytes - 1];
    }
    return at + bytes;
}

static_assert(std::endian::native == std::endian::little, "digits are formed in a word, the first in its lowest byte");

// The eight decimal digits of a number below 100000000 (leading zeros too), as byte values 0 to 9
// in one word, the first in its lowest byte: the halves of four digits in two 32-bit lanes, each split
// into two pairs in 16-bit lanes, each pair into its digits in bytes. A lane's division by 100 or
// 10 is a multiplication and a shift, exact for the lane's values.
uint64_t DigitLanes(unsigned number)
{
    uint64_t lanes = number / 10000 | uint64_t{number % 10000} << 32;
    const uint64_t hundreds = (lanes * 10486 >> 20) & 0x0000007F0000007FULL;
    lanes = hundreds | (lanes - hundreds * 100) << 16;
    const uint64_t tens = (lanes * 103 >> 10) & 0x000F000F000F000FULL;
    return tens | (lanes - tens * 10) << 8;
}
constexpr uint64_t kZeroDigits = 0x3030303030303030ULL;  // '0' in every byte

// The decimal digits of a number: from its bit length, the power of ten below it or the next.
int DigitCount(unsigned long long number)
{
    static constexpr unsigned long long kPowers[] = {1ULL,
                                                     10ULL,
                                                     100ULL,
                                                     1000ULL,
                                                     10000ULL,
                                                     100000ULL,
                                                     1000000ULL,
                                                     10000000ULL,
                                                     100000000ULL,
                                                     1000000000ULL,
                                                     10000000000ULL,
                                                     100000000000ULL,
                                                     1000000000000ULL,
                                                     10000000000000ULL,
                                                     100000000000000ULL,
                                                     1000000000000000ULL,
                                                     10000000000000000ULL,
                                                     100000000000000000ULL,
                                                     1000000000000000000ULL,
                                                     10000000000000000000ULL};
    const unsigned long long odd = number | 1;                      // 0 has a digit; no power of ten from 10 up is odd
    const int belowLog = (64 - __builtin_clzll(odd)) * 1233 >> 12;  // 1233 / 4096: log10(2) from below
    return belowLog + (odd >= kPowers[belowLog] ? 1 : 0);
}

}  // namespace

CItemWriter::CItemWriter(COrderedOutput& output, int producer, const PlugRowList& rows, bool tsv)
    : m_output(output),
      m_producer(producer),
      m_tsv(tsv)
{
    auto rowName = [](std::string text) {
        const size_t bytes = text.size();
        if (text.size() < kRowBytes) text.resize(kRowBytes, '\0');
        return RowName{std::move(text), bytes};
    };
    for (int row = 0; row < rows.Count; ++row) {
        const char* name = rows.Rows[row].Name;
        std::string text = name;
        if (tsv) {
            std::vector<char> escaped(2 * text.size() + 1);
            text.assign(escaped.data(), PutEscaped(escaped.data(), name, text.size()));
        }
        m_rowNames.push_back(rowName(text));
    }
    m_unknownRow = rowName("?");
}

void CItemWriter::BeginPart(size_t part)
{
    m_part = part;
    m_output.BeginPart(m_producer, part);
    if (part == 0 && m_tsv) Put("row\ttype\tvalue\tstart\tend\ttext\n", 30);
}

void CItemWriter::EndPart()
{
    // The last block goes even when empty: it comes back once the part's turn has come.
    if (m_block != nullptr) m_output.Hand(m_producer, m_part, m_block, static_cast<size_t>(m_at - m_block));
    m_block = m_at = m_end = nullptr;
    m_output.EndPart(m_producer, m_part);
}

void CItemWriter::NextBlock()
{
    if (m_block != nullptr) m_output.Hand(m_producer, m_part, m_block, static_cast<size_t>(m_at - m_block));
    m_block = m_at = m_output.Take(m_producer);
    m_end = m_block + m_output.BlockBytes();
    m_lastEnd.bytes = 0;  // its digits are in the block handed over
}

void CItemWriter::Write(const DecodedItemView& item)
{
    const RowName& row = Row(item.row);
    const size_t textBytes = std::strlen(item.text);
    if (static_cast<size_t>(m_end - m_at) >= LineBytes(row, textBytes))
        m_at = PutLine(m_at, item, row, textBytes);
    else
        WriteInNextBlock(item, row, textBytes);
}

void CItemWriter::WriteInNextBlock(const DecodedItemView& item, const RowName& row, size_t textBytes)
{
    const size_t lineBytes = LineBytes(row, textBytes);
    if (lineBytes <= m_output.BlockBytes()) {
        NextBlock();
        m_at = PutLine(m_at, item, row, textBytes);
        return;
    }
    // A text longer than a block is formed apart.
    std::vector<char> line(lineBytes);
    Put(line.data(), static_cast<size_t>(PutLine(line.data(), item, row, textBytes) - line.data()));
    m_lastEnd.bytes = 0;  // its digits went with the line
}

inline char* CItemWriter::PutLine(char* at, const DecodedItemView& item, const RowName& row, size_t textBytes)
{
    if (m_tsv) {
        at = PutRow(at, row);
        *at++ = '\t';
        at = PutNumber(at, item.type);
        *at++ = '\t';
        at = PutNumber(at, item.value);
        *at++ = '\t';
        at = PutSpan(at, item.start, '\t', item.end);
        *at++ = '\t';
        at = PutText(at, item.text, textBytes);
    } else {
        at = PutSpan(at, item.start, '-', item.end);
        *at++ = ' ';
        at = PutRow(at, row);
        *at++ = ':';
        *at++ = ' ';
        at = static_cast<char*>(std::memcpy(at, item.text, textBytes)) + textBytes;
    }
    *at++ = '\n';
    return at;
}

char* CItemWriter::PutRow(char* at, const RowName& row)
{
    // The padding copied with a short name is written over by what follows it.
    if (row.bytes <= kRowBytes)
        std::memcpy(at, row.text.data(), kRowBytes);
    else
        std::memcpy(at, row.text.data(), row.bytes);
    return at + row.bytes;
}

inline char* CItemWriter::PutSpan(char* at, LONGLONG start, char separator, LONGLONG end)
{
    at = PutPosition(at, start);
    *at++ = separator;
    char* const afterEnd = PutNumber(at, end);
    m_lastEnd = {end, at, static_cast<size_t>(afterEnd - at)};
    return afterEnd;
}

inline char* CItemWriter::PutPosition(char* at, LONGLONG position) const
{
    if (m_lastEnd.bytes == 0 || position != m_lastEnd.number) return PutNumber(at, position);
    // A whole number's room at once (the line has it), all read before any is written: the bytes
    // after the digits may be the ones written here. A copy of fixed length needs no call.
    char digits[kNumberBytes];
    std::memcpy(digits, m_lastEnd.at, kNumberBytes);
    std::memcpy(at, digits, kNumberBytes);
    return at + m_lastEnd.bytes;
}

inline char* CItemWriter::PutNumber(char* at, long long number)
{
    if (static_cast<unsigned long long>(number) < 10) {  // most types and many values
        *at = static_cast<char>('0' + number);
        return at + 1;
    }
    if (static_cast<unsigned long long>(number) < kEightDigits)
        return PutEightDigits(at, static_cast<unsigned>(number));
    return PutLongNumber(at, number);
}

char* CItemWriter::PutLongNumber(char* at, long long number)
{
    if (number >= 0 && number < kEightDigits * kEightDigits) {
        // The first digits, then the last eight with their zeros. Below 10^10 (an int's values,
        // the positions of a capture of up to ten billion samples) the first are one or two.
        const auto first = static_cast<unsigned>(number / kEightDigits);
        if (first < 10) {
            *at++ = static_cast<char>('0' + first);
        } else if (first < 100) {
            std::memcpy(at, kPairs + 2 * first, 2);
            at += 2;
        } else {
            at = PutEightDigits(at, first);
        }
        const uint64_t low = DigitLanes(static_cast<unsigned>(number % kEightDigits)) + kZeroDigits;
        std::memcpy(at, &low, 8);
        return at + 8;
    }
    return PutDigits(at, number);
}

inline char* CItemWriter::PutEightDigits(char* at, unsigned number)
{
    const uint64_t lanes = DigitLanes(number);
    // The leading zeros are the lowest bytes: the digits start after them (number >= 1).
    const int zeros = std::countr_zero(lanes) / 8;
    const uint64_t digits = (lanes + kZeroDigits) >> (8 * zeros);
    std::memcpy(at, &digits, 8);
    return at + 8 - zeros;
}

char* CItemWriter::PutDigits(char* at, long long number)
{
    // Two digits at a time, written from the last digit back.
    unsigned long long rest = static_cast<unsigned long long>(number);
    if (number < 0) {
        *at++ = '-';
        rest = 0 - rest;
    }
    char* end = at + DigitCount(rest);
    for (char* p = end; rest >= 10; rest /= 100) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * (rest % 100), 2);
        if (rest < 100) return end;
    }
    *at = static_cast<char>('0' + rest);
    return end;
}

inline char* CItemWriter::PutText(char* at, const char* text, size_t bytes)
{
    // Labels are short and mostly have nothing to escape: that is seen in a word or two, and the
    // text copied whole, here where the line is formed (a call would cost about as much again).
    if (bytes <= kShortText && IsPlainShortText(text, bytes)) return CopyShortText(at, text, bytes);
    return PutEscaped(at, text, bytes);
}

char* CItemWriter::PutEscaped(char* at, const char* text, size_t bytes)
{
    size_t i = 0;
    if (bytes >= 8) {
        i = PlainWordBytes(text, bytes);
        uint64_t last = 0;
        std::memcpy(&last, text + bytes - 8, 8);
        if (i + 8 > bytes && !HoldsEscapedByte(last)) i = bytes;  // the words left none or a part of one
        at = static_cast<char*>(std::memcpy(at, text, i)) + i;
    }
    for (; i < bytes; ++i) {
        const char letter = kEscapeLetters[static_cast<unsigned char>(text[i])];
        if (letter != 0) {
            *at++ = '\\';
            *at++ = letter;
        } else {
            *at++ = text[i];
        }
    }
    return at;
}

void CItemWriter::Put(const char* bytes, size_t count)
{
    while (count > 0) {
        if (m_at == m_end) NextBlock();
        const size_t part = std::min(count, static_cast<size_t>(m_end - m_at));
        m_at = static_cast<char*>(std::memcpy(m_at, bytes, part)) + part;
        bytes += part;
        count -= part;
    }
}
