#pragma once
// Writes decoded items to a stream as plugrun prints them: TSV lines (--items) or "START-END ROW:
// TEXT" lines. A long capture decodes to millions of items, so each line is formatted straight
// into a buffer written a block at a time, not through printf.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "DecodedItem.h"
#include "ILogicPlug.h"

class CItemWriter {
public:
    CItemWriter(std::FILE* out, const PlugRowList& rows, bool tsv);
    ~CItemWriter() { Flush(); }
    CItemWriter(const CItemWriter&) = delete;
    CItemWriter& operator=(const CItemWriter&) = delete;

    void Write(const DecodedItem& item);
    // False when the stream refused a block.
    bool Flush();

private:
    void AppendNumber(long long number);
    // The text with tabs, line breaks and backslashes as \t, \n, \r, \\, so an item stays one line.
    void AppendEscaped(std::string_view text);
    const std::string& RowName(int row) const;

    std::FILE* m_out;
    bool m_tsv;
    bool m_failed = false;
    std::vector<std::string> m_rowNames;  // escaped for TSV
    std::string m_unknownRow = "?";
    std::string m_buffer;
};
