#pragma once
// A plug-in's whole listing of decoded items written as lines (ItemWriter.h) to a stream. Where
// the plug-in lists a part of a row at a time, the rows are cut into parts whose lines several
// threads form and write at once, the parts in order (OrderedOutput.h); otherwise this thread
// forms and writes the lines of the whole listing.
#include <cstdio>
#include <vector>

#include "OrderedOutput.h"
#include "PlugHost.h"

// A part of the listing: a row's items from index first to before last.
struct RowPart {
    int row = 0;
    LONGLONG first = 0, last = 0;
    bool operator==(const RowPart&) const = default;
};
// The rows (their item counts) cut into parts of at most `most` items, in the listing's order;
// rows without items give none.
std::vector<RowPart> CutRows(const std::vector<LONGLONG>& counts, LONGLONG most);

struct ListingShape {
    // A few blocks of lines (some 35 bytes an item), so that a producer's blocks hold a whole part
    // ahead of the turn (OrderedOutput.h); each part forms its labels anew.
    static constexpr LONGLONG kPartItems = 32768;
    static constexpr int kMostThreads = 4;  // more wait for their turns to write
    int threads = 0;                        // forming lines; 0: as the processors allow
    LONGLONG partItems = kPartItems;
    size_t blockBytes = COrderedOutput::kBlockBytes;
};
// False when the stream refused the lines.
bool WriteItemListing(CPlugHost& host, std::FILE* out, bool tsv, const ListingShape& shape = {});
