#include "ItemWriter.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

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

CItemWriter::CItemWriter(std::FILE* out, const PlugRowList& rows, bool tsv)
    : m_out(out),
      m_descriptor(-1),
      m_tsv(tsv),
      m_reserved(ReserveBytes(kBlockBytes)),
      m_heapBlock(m_reserved ? nullptr : new char[kBlockBytes]),
      m_block(m_reserved ? reinterpret_cast<char*>(m_reserved.get()) : m_heapBlock.get()),
      m_at(m_block),
      m_end(m_block + kBlockBytes)
{
    if (std::fflush(out) != 0) m_failed = true;
    m_descriptor = fileno(out);
    auto rowName = [](std::string text) {
        const size_t bytes = text.size();
        if (text.size() < kRowBytes) text.resize(kRowBytes, '\0');
        return RowName{std::move(text), bytes};
    };
    for (int row = 0; row < rows.Count; ++row) {
        const char* name = rows.Rows[row].Name;
        const size_t bytes = std::strlen(name);
        std::vector<char> escaped(2 * bytes + 1);
        m_rowNames.push_back(
            rowName(tsv ? std::string(escaped.data(), PutEscaped(escaped.data(), name, bytes)) : name));
    }
    m_unknownRow = rowName("?");
    if (tsv) Put("row\ttype\tvalue\tstart\tend\ttext\n", 30);
}

const CItemWriter::RowName& CItemWriter::Row(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < m_rowNames.size() ? m_rowNames[static_cast<size_t>(row)]
                                                                    : m_unknownRow;
}

void CItemWriter::Write(const DecodedItemView& item)
{
    const RowName& row = Row(item.row);
    const size_t textBytes = std::strlen(item.text);
    const size_t lineBytes = row.bytes + kFixedBytes + 2 * textBytes + 1;
    if (static_cast<size_t>(m_end - m_at) < lineBytes) {
        Flush();
        if (lineBytes > kBlockBytes) {  // a text longer than a block is formed apart
            std::vector<char> line(lineBytes);
            Put(line.data(), static_cast<size_t>(PutLine(line.data(), item, row, textBytes) - line.data()));
            m_lastEnd.bytes = 0;  // its digits went with the line
            return;
        }
    }
    m_at = PutLine(m_at, item, row, textBytes);
}

char* CItemWriter::PutLine(char* at, const DecodedItemView& item, const RowName& row, size_t textBytes)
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
        at = PutEscaped(at, item.text, textBytes);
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

char* CItemWriter::PutSpan(char* at, LONGLONG start, char separator, LONGLONG end)
{
    at = PutPosition(at, start);
    *at++ = separator;
    char* const afterEnd = PutNumber(at, end);
    m_lastEnd = {end, at, static_cast<size_t>(afterEnd - at)};
    return afterEnd;
}

char* CItemWriter::PutPosition(char* at, LONGLONG position) const
{
    if (m_lastEnd.bytes == 0 || position != m_lastEnd.number) return PutNumber(at, position);
    // A whole number's room at once (the line has it), all read before any is written: the bytes
    // after the digits may be the ones written here. A copy of fixed length needs no call.
    char digits[kNumberBytes];
    std::memcpy(digits, m_lastEnd.at, kNumberBytes);
    std::memcpy(at, digits, kNumberBytes);
    return at + m_lastEnd.bytes;
}

char* CItemWriter::PutNumber(char* at, long long number)
{
    if (number >= 0 && number < 10) {  // most types and many values
        *at = static_cast<char>('0' + number);
        return at + 1;
    }
    if (number >= 0 && number < kEightDigits) return PutEightDigits(at, static_cast<unsigned>(number));
    return PutDigits(at, number);
}

char* CItemWriter::PutEightDigits(char* at, unsigned number)
{
    // The four pairs at once, then as many of them as the number has digits, copied from the
    // end of the eight (the copy is of fixed length: the bytes after the digits are written over).
    char digits[16] = {};
    const unsigned high = number / 10000;
    const unsigned low = number % 10000;
    std::memcpy(digits, kPairs + 2 * (high / 100), 2);
    std::memcpy(digits + 2, kPairs + 2 * (high % 100), 2);
    std::memcpy(digits + 4, kPairs + 2 * (low / 100), 2);
    std::memcpy(digits + 6, kPairs + 2 * (low % 100), 2);
    const int count = DigitCount(number);
    std::memcpy(at, digits + 8 - count, 8);
    return at + count;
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

char* CItemWriter::PutEscaped(char* at, const char* text, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i) {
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
        if (m_at == m_end) Flush();
        const size_t part = std::min(count, static_cast<size_t>(m_end - m_at));
        m_at = static_cast<char*>(std::memcpy(m_at, bytes, part)) + part;
        bytes += part;
        count -= part;
    }
}

bool CItemWriter::Flush()
{
    if (m_at != m_block && !WriteOut(m_block, static_cast<size_t>(m_at - m_block))) m_failed = true;
    m_at = m_block;
    m_lastEnd.bytes = 0;  // the block is written over from its start
    return !m_failed;
}

bool CItemWriter::WriteOut(const char* bytes, size_t count)
{
    if (m_descriptor < 0) return std::fwrite(bytes, 1, count, m_out) == count;
    while (count > 0) {
        const ssize_t written = ::write(m_descriptor, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}
