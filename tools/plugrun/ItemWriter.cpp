#include "ItemWriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool IsSpecial(char c) { return c == '\t' || c == '\n' || c == '\r' || c == '\\'; }
char EscapeLetter(char c) { return c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\'; }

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
    for (int row = 0; row < rows.Count; ++row) {
        const char* name = rows.Rows[row].Name;
        std::string text;
        if (tsv) {
            std::vector<char> escaped(2 * std::strlen(name) + 1);
            text.assign(escaped.data(), PutEscaped(escaped.data(), name));
        } else {
            text = name;
        }
        m_rowNames.push_back(text);
    }
    if (tsv) Put("row\ttype\tvalue\tstart\tend\ttext\n", 30);
}

const std::string& CItemWriter::RowName(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < m_rowNames.size() ? m_rowNames[static_cast<size_t>(row)]
                                                                    : m_unknownRow;
}

void CItemWriter::Write(const DecodedItemView& item)
{
    const std::string& row = RowName(item.row);
    const size_t textBytes = std::strlen(item.text);
    const size_t lineBytes = row.size() + kFixedBytes + 2 * textBytes + 1;
    if (static_cast<size_t>(m_end - m_at) < lineBytes) {
        Flush();
        if (lineBytes > kBlockBytes) {  // a text longer than a block is formed apart
            std::vector<char> line(lineBytes);
            Put(line.data(), static_cast<size_t>(PutLine(line.data(), item, row, textBytes) - line.data()));
            m_lastEndBytes = 0;  // its digits went with the line
            return;
        }
    }
    m_at = PutLine(m_at, item, row, textBytes);
}

char* CItemWriter::PutLine(char* at, const DecodedItemView& item, const std::string& row, size_t textBytes)
{
    if (m_tsv) {
        at = static_cast<char*>(std::memcpy(at, row.data(), row.size())) + row.size();
        *at++ = '\t';
        at = PutNumber(at, item.type);
        *at++ = '\t';
        at = PutNumber(at, item.value);
        *at++ = '\t';
        at = PutPosition(at, item.start);
        *at++ = '\t';
        at = PutEnd(at, item.end);
        *at++ = '\t';
        at = PutEscaped(at, item.text);
    } else {
        at = PutPosition(at, item.start);
        *at++ = '-';
        at = PutEnd(at, item.end);
        *at++ = ' ';
        at = static_cast<char*>(std::memcpy(at, row.data(), row.size())) + row.size();
        *at++ = ':';
        *at++ = ' ';
        at = static_cast<char*>(std::memcpy(at, item.text, textBytes)) + textBytes;
    }
    *at++ = '\n';
    return at;
}

char* CItemWriter::PutPosition(char* at, LONGLONG position) const
{
    if (m_lastEndBytes == 0 || position != m_lastEnd) return PutNumber(at, position);
    // A whole number's room at once (the line has it), as memmove: the bytes after the digits may
    // be the ones written here.
    std::memmove(at, m_lastEndAt, kNumberBytes);
    return at + m_lastEndBytes;
}

char* CItemWriter::PutEnd(char* at, LONGLONG end)
{
    char* const after = PutNumber(at, end);
    m_lastEnd = end;
    m_lastEndAt = at;
    m_lastEndBytes = static_cast<size_t>(after - at);
    return after;
}

char* CItemWriter::PutNumber(char* at, long long number)
{
    // Two digits at a time from a table, written from the last digit back, as most numbers here are
    // short (types, values) or of the same length (positions).
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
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

char* CItemWriter::PutEscaped(char* at, const char* text)
{
    for (; *text != '\0'; ++text) {
        if (IsSpecial(*text)) {
            *at++ = '\\';
            *at++ = EscapeLetter(*text);
        } else {
            *at++ = *text;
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
    m_lastEndBytes = 0;  // the block is written over from its start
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
