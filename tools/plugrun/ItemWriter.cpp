#include "ItemWriter.h"

#include <charconv>

namespace {
constexpr size_t kBlockBytes = 1 << 20;
}

CItemWriter::CItemWriter(std::FILE* out, const PlugRowList& rows, bool tsv) : m_out(out), m_tsv(tsv)
{
    m_buffer.reserve(kBlockBytes + 4096);
    for (int row = 0; row < rows.Count; ++row) {
        m_buffer.clear();
        if (tsv)
            AppendEscaped(rows.Rows[row].Name);
        else
            m_buffer += rows.Rows[row].Name;
        m_rowNames.push_back(m_buffer);
    }
    m_buffer.clear();
    if (tsv) m_buffer += "row\ttype\tvalue\tstart\tend\ttext\n";
}

const std::string& CItemWriter::RowName(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < m_rowNames.size() ? m_rowNames[static_cast<size_t>(row)]
                                                                    : m_unknownRow;
}

void CItemWriter::Write(const DecodedItem& item)
{
    if (m_tsv) {
        m_buffer += RowName(item.row);
        m_buffer += '\t';
        AppendNumber(item.type);
        m_buffer += '\t';
        AppendNumber(item.value);
        m_buffer += '\t';
        AppendNumber(item.start);
        m_buffer += '\t';
        AppendNumber(item.end);
        m_buffer += '\t';
        AppendEscaped(item.text);
    } else {
        AppendNumber(item.start);
        m_buffer += '-';
        AppendNumber(item.end);
        m_buffer += ' ';
        m_buffer += RowName(item.row);
        m_buffer += ": ";
        m_buffer += item.text;
    }
    m_buffer += '\n';
    if (m_buffer.size() >= kBlockBytes) Flush();
}

bool CItemWriter::Flush()
{
    if (!m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_out) != m_buffer.size())
        m_failed = true;
    m_buffer.clear();
    return !m_failed;
}

void CItemWriter::AppendNumber(long long number)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    m_buffer.append(digits, result.ptr);
}

void CItemWriter::AppendEscaped(std::string_view text)
{
    for (size_t from = 0;;) {
        const size_t special = text.find_first_of("\t\n\r\\", from);
        m_buffer.append(text.substr(from, special - from));
        if (special == std::string_view::npos) return;
        const char c = text[special];
        m_buffer += '\\';
        m_buffer += c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\';
        from = special + 1;
    }
}
