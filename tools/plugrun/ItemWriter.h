#pragma once
// Writes decoded items as plugrun prints them: TSV lines (--items) or "START-END ROW: TEXT" lines.
// A long capture decodes to millions of items, so each line is formed straight into a block of an
// ordered output (OrderedOutput.h), not through printf or a stream's buffer, and written a block
// at a time by the system; several writers, one a thread, may form parts of the listing at once.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DecodedItem.h"
#include "ILogicPlug.h"
#include "OrderedOutput.h"

class CItemWriter {
public:
    // The lines go to `output` as its producer `producer`, a part at a time.
    CItemWriter(COrderedOutput& output, int producer, const PlugRowList& rows, bool tsv);
    CItemWriter(const CItemWriter&) = delete;
    CItemWriter& operator=(const CItemWriter&) = delete;

    // The lines of the part follow; part 0 begins with the TSV header.
    void BeginPart(size_t part);
    // Asked for every item of a long decode: the line goes straight into the block where it fits.
    void Write(const DecodedItemView& item);
    // The part's lines are all there: its last block is handed over.
    void EndPart();

private:
    static constexpr size_t kNumberBytes = 20;  // a LONGLONG's digits and sign

    // The line's numbers and separators fit in this many bytes besides the row name and the text.
    static constexpr size_t kFixedBytes = 5 * (kNumberBytes + 1) + 3;

    // A number's digits (and sign) written in the block.
    struct Digits {
        LONGLONG number = 0;
        const char* at = nullptr;
        size_t bytes = 0;  // 0: none
    };
    // Row names are copied a whole kRowBytes at a time when they fit: the copy needs no call.
    static constexpr size_t kRowBytes = 32;
    static_assert(kRowBytes <= kFixedBytes, "a short row name's copy stays in the line's room");
    struct RowName {
        std::string text;  // padded to kRowBytes
        size_t bytes = 0;
    };

    const RowName& Row(int row) const
    {
        return row >= 0 && static_cast<size_t>(row) < m_rowNames.size() ? m_rowNames[static_cast<size_t>(row)]
                                                                        : m_unknownRow;
    }
    // The room a line may take: its row name, numbers and separators, its text escaped.
    static size_t LineBytes(const RowName& row, size_t textBytes)
    {
        return row.bytes + kFixedBytes + 2 * textBytes + 1;
    }
    // Hands over the block, then forms the line that did not fit in it in the next.
    void WriteInNextBlock(const DecodedItemView& item, const RowName& row, size_t textBytes);
    // Hands over the block (when it holds anything) and takes the next.
    void NextBlock();
    static char* PutRow(char* at, const RowName& row);
    // PutEscaped's, inlined where the line is formed for a short text with nothing to escape.
    [[gnu::always_inline]] static char* PutText(char* at, const char* text, size_t bytes);
    // The text (`bytes` long) with tabs, line breaks and backslashes as \t, \n, \r, \\, so an item
    // stays one line; at most twice its length.
    static char* PutEscaped(char* at, const char* text, size_t bytes);
    // Inlined where a line is formed: the common numbers, below kEightDigits, go without a call.
    [[gnu::always_inline]] static char* PutNumber(char* at, long long number);
    static char* PutLongNumber(char* at, long long number);  // PutNumber's from kEightDigits on, and below 0
    // PutNumber's for 1 to kEightDigits - 1, as positions mostly are (and for up to 16 digits
    // twice): the digits found together, without a loop (room for eight written).
    static constexpr long long kEightDigits = 100000000;
    [[gnu::always_inline]] static char* PutEightDigits(char* at, unsigned number);
    static char* PutDigits(char* at, long long number);  // PutLongNumber's for any other
    // An item's start: mostly where the item before ended, and those digits are copied.
    [[gnu::always_inline]] char* PutPosition(char* at, LONGLONG position) const;
    // An item's start and end, the separator between them.
    [[gnu::always_inline]] char* PutSpan(char* at, LONGLONG start, char separator, LONGLONG end);
    // The item's line from `at` on (room for its bytes given); the end of the line. Inlined in
    // Write, so that a line costs one call and one save of registers.
    [[gnu::always_inline]] char* PutLine(char* at, const DecodedItemView& item, const RowName& row, size_t textBytes);
    // Copies bytes into the blocks, handing over full ones on the way.
    void Put(const char* bytes, size_t count);

    COrderedOutput& m_output;
    int m_producer;
    bool m_tsv;
    std::vector<RowName> m_rowNames;  // escaped for TSV
    RowName m_unknownRow;
    size_t m_part = 0;
    // The block being filled (none between parts and at the start).
    char* m_block = nullptr;
    char* m_at = nullptr;
    char* m_end = nullptr;
    Digits m_lastEnd;  // the last item's end in this block (none in a new block)
};
