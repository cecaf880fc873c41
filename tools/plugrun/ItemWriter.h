#pragma once
// Writes decoded items to a stream as plugrun prints them: TSV lines (--items) or "START-END ROW:
// TEXT" lines. A long capture decodes to millions of items, so each line is formatted straight
// into a block written a block at a time by the system, not through printf or the stream's buffer.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DecodedItem.h"
#include "ILogicPlug.h"
#include "ReservedBytes.h"

class CItemWriter {
public:
    // Whatever the stream holds is written out first.
    CItemWriter(std::FILE* out, const PlugRowList& rows, bool tsv);
    ~CItemWriter() { Flush(); }
    CItemWriter(const CItemWriter&) = delete;
    CItemWriter& operator=(const CItemWriter&) = delete;

    void Write(const DecodedItemView& item);
    // False when the stream refused a block.
    bool Flush();

private:
    // A block is small enough to stay in the processor's caches, large enough that the writes
    // cost little. It lies in a huge page where the system gives one: one fault instead of 64.
    static constexpr size_t kBlockBytes = 256 << 10;
    static constexpr size_t kNumberBytes = 20;  // a LONGLONG's digits and sign

    // The line's numbers and separators fit in this many bytes besides the row name and the text.
    static constexpr size_t kFixedBytes = 5 * (kNumberBytes + 1) + 3;

    const std::string& RowName(int row) const;
    // The text with tabs, line breaks and backslashes as \t, \n, \r, \\, so an item stays one line;
    // at most twice its length.
    static char* PutEscaped(char* at, const char* text);
    static char* PutNumber(char* at, long long number);
    // An item's start and end: lines of a row mostly follow each other, each item starting where
    // the one before ended, and that number is copied from the line before.
    char* PutPosition(char* at, LONGLONG position) const;
    char* PutEnd(char* at, LONGLONG end);
    // The item's line from `at` on (room for its bytes given); the end of the line.
    char* PutLine(char* at, const DecodedItemView& item, const std::string& row, size_t textBytes);
    // Copies bytes into the block, writing out full blocks on the way.
    void Put(const char* bytes, size_t count);
    bool WriteOut(const char* bytes, size_t count);

    std::FILE* m_out;
    int m_descriptor;  // the stream's file, written directly; -1 when it has none
    bool m_tsv;
    bool m_failed = false;
    std::vector<std::string> m_rowNames;  // escaped for TSV
    std::string m_unknownRow = "?";
    ReservedBytes m_reserved;
    std::unique_ptr<char[]> m_heapBlock;  // where the system refused the reservation
    char* m_block;
    char* m_at;
    char* m_end;
    LONGLONG m_lastEnd = 0;             // the last item's end
    const char* m_lastEndAt = nullptr;  // its digits (and sign) in the block, m_lastEndBytes of them
    size_t m_lastEndBytes = 0;          // 0: none in the block
};
