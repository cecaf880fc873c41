/*
 * Turns a plug-in's items into lines, on one thread or several. With row counts, the rows are cut
 * into parts, each thread takes the next free part and forms it with a writer of its own, and the
 * shared output keeps the parts in order. Without counts, one writer forms everything as part 0.
 */
#include "ItemListing.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "ItemWriter.h"

namespace {

// The threads that form and write lines.
int FormingThreads(const ListingShape& shape, size_t parts)
{
    // hardware_concurrency may return 0, which the clamp below raises to 1; a count set in shape
    // is not held to kMostThreads.
    const int processors = static_cast<int>(std::thread::hardware_concurrency());
    const int threads = shape.threads > 0 ? shape.threads : std::clamp(processors, 1, ListingShape::kMostThreads);
    return static_cast<int>(std::min(static_cast<size_t>(threads), parts));
}

// The whole listing on this thread, from the plug-in's own list (its blocks written as they fill).
bool WriteWholeListing(CPlugHost& host, std::FILE* out, bool tsv, const ListingShape& shape)
{
    COrderedOutput output(out, 1, 1, shape.blockBytes);
    CItemWriter writer(output, 0, host.Rows(), tsv);
    auto write = [&writer](const DecodedItemView& item) { writer.Write(item); };
    writer.BeginPart(0);
    host.ForEachItem(write);
    writer.EndPart();
    output.Close(0);
    return output.Finish();
}

}  // namespace

// Counts {5, 0, 3} with most 2 give row 0 as 0-2, 2-4, 4-5 and row 2 as 0-2, 2-3. The value of
// most must be above 0, or first would not advance.
std::vector<RowPart> CutRows(const std::vector<LONGLONG>& counts, LONGLONG most)
{
    std::vector<RowPart> parts;
    for (size_t row = 0; row < counts.size(); ++row)
        for (LONGLONG first = 0; first < counts[row]; first += most)
            parts.push_back({static_cast<int>(row), first, std::min(counts[row], first + most)});
    return parts;
}

bool WriteItemListing(CPlugHost& host, std::FILE* out, bool tsv, const ListingShape& shape)
{
    const std::optional<std::vector<LONGLONG>> counts = host.RowItemCounts();
    if (!counts) return WriteWholeListing(host, out, tsv, shape);
    std::vector<RowPart> parts = CutRows(*counts, std::max<LONGLONG>(shape.partItems, 1));
    if (parts.empty()) parts.push_back({});  // the header's
    const int threads = FormingThreads(shape, parts.size());
    COrderedOutput output(out, parts.size(), threads, shape.blockBytes);
    // Parts are taken in order, whichever thread takes them (as the output needs).
    std::atomic<size_t> nextPart{0};
    auto form = [&](int producer) {
        CItemWriter writer(output, producer, host.Rows(), tsv);
        auto write = [&writer](const DecodedItemView& item) { writer.Write(item); };
        for (size_t k; (k = nextPart++) < parts.size();) {
            writer.BeginPart(k);
            // Once the output has failed, the remaining parts are still begun and ended, only
            // without forming their items.
            if (!output.Failed()) host.ForEachItemOfPart(parts[k].row, parts[k].first, parts[k].last, write);
            writer.EndPart();
        }
        output.Close(producer);
    };
    std::vector<std::thread> helpers;
    for (int producer = 1; producer < threads; ++producer)
        helpers.emplace_back(form, producer);
    // This thread is producer 0. The helpers use this function's locals by reference, so they are
    // joined before it returns.
    form(0);
    for (std::thread& helper : helpers)
        helper.join();
    return output.Finish();
}
