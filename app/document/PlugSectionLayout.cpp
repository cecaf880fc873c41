#include "document/PlugSectionLayout.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

namespace {

constexpr BYTE kWordLengthEscape = 0xFF;     // the id's length follows as a 16-bit word
constexpr WORD kLongestWordLength = 0xFFFD;  // above it come forms an id never takes
constexpr size_t kLongestByteLength = 0xFE;
constexpr size_t kSizeBytes = sizeof(std::int32_t);

// An id is text: a control character in one is damage, not part of a name.
bool IsNameByte(BYTE b) { return b >= 0x20 && b != 0x7F; }

// An id and the size written after it, which may be anything.
struct Head {
    size_t idStart = 0;
    size_t idLength = 0;
    std::int32_t writtenSize = 0;
    size_t SettingsStart() const { return idStart + idLength + kSizeBytes; }
};

// The section's bytes with, for every offset, how many whole blocks as written run from there
// exactly to the end of the file.
class SectionScan {
public:
    explicit SectionScan(const std::vector<BYTE>& bytes) : m_bytes(bytes), m_nameRun(bytes.size() + 1, 0)
    {
        const size_t size = bytes.size();
        for (size_t at = size; at-- > 0;)
            m_nameRun[at] =
                IsNameByte(bytes[at]) ? static_cast<std::uint16_t>(std::min(m_nameRun[at + 1] + 1, 0xFFFF)) : 0;
        m_chain.assign(size + 1, -1);
        m_chain[size] = 0;
        for (size_t at = size; at-- > 0;) {
            const std::optional<PlugBlockFrame> frame = FrameAt(at);
            if (frame && m_chain[frame->End()] >= 0) m_chain[at] = m_chain[frame->End()] + 1;
        }
        for (size_t at = 0; at <= size; ++at)
            if (m_chain[at] >= 0) m_chainStarts.emplace_back(m_chain[at], at);
        std::sort(m_chainStarts.begin(), m_chainStarts.end());
    }

    size_t Size() const { return m_bytes.size(); }
    BYTE ByteAt(size_t at) const { return m_bytes[at]; }

    // The id of `idLength` bytes at `idStart` and the size written after it.
    std::optional<Head> HeadWith(size_t idStart, size_t idLength) const
    {
        if (idLength == 0 || idStart + idLength + kSizeBytes > Size() || m_nameRun[idStart] < idLength)
            return std::nullopt;
        Head head{idStart, idLength, 0};
        std::memcpy(&head.writtenSize, m_bytes.data() + idStart + idLength, kSizeBytes);
        return head;
    }

    // The id at `at` with the length its prefix gives.
    std::optional<Head> HeadAt(size_t at) const
    {
        if (at >= Size()) return std::nullopt;
        if (m_bytes[at] != kWordLengthEscape) return HeadWith(at + 1, m_bytes[at]);
        if (at + 3 > Size()) return std::nullopt;
        WORD length = 0;
        std::memcpy(&length, m_bytes.data() + at + 1, sizeof length);
        if (length > kLongestWordLength) return std::nullopt;
        return HeadWith(at + 3, length);
    }

    // The block of `head` with its size as written, when its settings lie inside the section.
    std::optional<PlugBlockFrame> Fit(const Head& head) const
    {
        if (!SizeFits(head)) return std::nullopt;
        return PlugBlockFrame{head.idStart, head.idLength, head.SettingsStart(), static_cast<size_t>(head.writtenSize)};
    }
    bool SizeFits(const Head& head) const
    {
        return head.writtenSize >= 0 && static_cast<size_t>(head.writtenSize) <= Size() - head.SettingsStart();
    }

    std::optional<PlugBlockFrame> FrameAt(size_t at) const
    {
        const std::optional<Head> head = HeadAt(at);
        return head ? Fit(*head) : std::nullopt;
    }

    // Whole blocks as written from `at` exactly to the end; -1 when they do not reach it exactly.
    int ChainFrom(size_t at) const { return m_chain[at]; }

    // The offsets (second), ascending, from which exactly `blocks` whole blocks run to the end.
    std::span<const std::pair<int, size_t>> StartsOfChains(int blocks) const
    {
        const auto first =
            std::lower_bound(m_chainStarts.begin(), m_chainStarts.end(), std::pair<int, size_t>(blocks, 0));
        auto last = first;
        while (last != m_chainStarts.end() && last->first == blocks)
            ++last;
        return {first, last};
    }

    void AppendChain(size_t at, std::vector<PlugBlockFrame>& blocks) const
    {
        while (at < Size()) {
            const PlugBlockFrame frame = *FrameAt(at);
            blocks.push_back(frame);
            at = frame.End();
        }
    }

    // The first `count` blocks as written (each is known to be whole).
    void AppendWritten(int count, std::vector<PlugBlockFrame>& blocks) const
    {
        size_t at = 0;
        for (int i = 0; i < count; ++i) {
            blocks.push_back(*FrameAt(at));
            at = blocks.back().End();
        }
    }

private:
    const std::vector<BYTE>& m_bytes;
    std::vector<std::uint16_t> m_nameRun;  // name bytes from each offset on, as far as an id can be long
    std::vector<int> m_chain;
    std::vector<std::pair<int, size_t>> m_chainStarts;  // (blocks to the end, offset), ascending
};

// One block whose frame is taken to hold one wrong field, the blocks before it as written and
// those after it as written to the end. `changedBits` says how far the field read is from the one
// taken: damage that changes fewer bits is the likelier.
struct Repair {
    int index = 0;
    PlugBlockFrame frame;
    int changedBits = 0;
};

// The id's length taken wrong: another length makes the size written after the id end the block
// where the remaining `after` blocks begin. Only one-byte lengths: ids are shorter than 255 bytes.
void FindLengthRepairs(const SectionScan& scan, size_t at, int index, int after, std::vector<Repair>& repairs)
{
    const BYTE written = scan.ByteAt(at);
    for (size_t length = 1; length <= kLongestByteLength; ++length) {
        const std::optional<Head> head = scan.HeadWith(at + 1, length);
        if (!head) break;  // a longer id runs out of name bytes or of the section as well
        const std::optional<PlugBlockFrame> frame = scan.Fit(*head);
        if (length == written || !frame || scan.ChainFrom(frame->End()) != after) continue;
        repairs.push_back({index, *frame, std::popcount(static_cast<unsigned>(written ^ length))});
    }
}

// The size taken wrong: the settings run up to a place from which the remaining `after` blocks
// reach the end. The last block's size is not repaired when it runs past the end of the file: a
// file cut short there looks the same, and its plug-in is named as lost rather than read from a
// guess. Before other blocks, the blocks that follow and the count bear the repair out.
void FindSizeRepairs(const SectionScan& scan, size_t at, int index, int after, std::vector<Repair>& repairs)
{
    const std::optional<Head> head = scan.HeadAt(at);
    if (!head || (after == 0 && !scan.SizeFits(*head))) return;
    for (const auto& start : scan.StartsOfChains(after)) {
        const size_t next = start.second;
        if (next < head->SettingsStart()) continue;
        const size_t size = next - head->SettingsStart();
        if (size > static_cast<size_t>(INT32_MAX)) break;
        const auto taken = static_cast<std::uint32_t>(size);
        const int changed = std::popcount(static_cast<std::uint32_t>(head->writtenSize) ^ taken);
        repairs.push_back({index, PlugBlockFrame{head->idStart, head->idLength, head->SettingsStart(), size}, changed});
    }
}

std::optional<PlugSectionLayout> RepairOneFrame(const SectionScan& scan, int count)
{
    std::vector<Repair> repairs;
    size_t at = 0;
    for (int index = 0; index < count && at < scan.Size(); ++index) {
        const int after = count - index - 1;
        FindLengthRepairs(scan, at, index, after, repairs);
        FindSizeRepairs(scan, at, index, after, repairs);
        const std::optional<PlugBlockFrame> asWritten = scan.FrameAt(at);
        if (!asWritten) break;
        at = asWritten->End();
    }
    const Repair* best = nullptr;
    bool tie = false;
    for (const Repair& repair : repairs) {
        if (best && repair.changedBits == best->changedBits) tie = true;
        if (!best || repair.changedBits < best->changedBits) {
            best = &repair;
            tie = false;
        }
    }
    if (!best || tie) return std::nullopt;
    PlugSectionLayout layout;
    layout.repair = "one block's id length or settings size disagreed with the count and the end of the file";
    scan.AppendWritten(best->index, layout.blocks);
    layout.blocks.push_back(best->frame);
    scan.AppendChain(best->frame.End(), layout.blocks);
    return layout;
}

// No single wrong field explains the section: the blocks as written up to the first that cannot be
// right are read, that block is named when its id can be read, and the blocks after it are read
// when as many whole blocks as the count leaves reach the end.
PlugSectionLayout ReadUpToDamage(const SectionScan& scan, int count)
{
    PlugSectionLayout layout;
    size_t at = 0;
    while (const std::optional<PlugBlockFrame> frame = scan.FrameAt(at)) {
        layout.blocks.push_back(*frame);
        at = frame->End();
    }
    const std::optional<Head> damaged = scan.HeadAt(at);
    size_t resume = at + 1;
    if (damaged) {
        layout.lost.push_back({damaged->idStart, damaged->idLength, damaged->SettingsStart(), 0});
        resume = damaged->SettingsStart();
    }
    // Wide enough for any count the file holds, negative ones included.
    const long long after = static_cast<long long>(count) - static_cast<long long>(layout.blocks.size()) - 1;
    bool restFound = after == 0;
    if (after > 0) {
        for (const auto& start : scan.StartsOfChains(static_cast<int>(after))) {
            const size_t next = start.second;
            if (next < resume) continue;
            scan.AppendChain(next, layout.blocks);
            restFound = true;
            break;
        }
    }
    layout.unaccounted = !damaged || !restFound;
    return layout;
}

}  // namespace

PlugSectionLayout FindPlugBlocks(int count, const std::vector<BYTE>& bytes)
{
    const SectionScan scan(bytes);
    const int asWritten = scan.ChainFrom(0);
    PlugSectionLayout layout;
    if (asWritten >= 0 && asWritten >= count) {
        // More whole blocks reach the end than the count names: the count is what is wrong.
        if (asWritten != count) layout.repair = "the count is lower than the blocks that reach the end of the file";
        scan.AppendChain(0, layout.blocks);
        return layout;
    }
    if (std::optional<PlugSectionLayout> repaired = RepairOneFrame(scan, count)) return *repaired;
    if (asWritten >= 0) {
        // Fewer blocks than the count: a damaged count, or a file cut short after a block. Both
        // read the same; the user is told that plug-ins may be missing.
        scan.AppendChain(0, layout.blocks);
        layout.unaccounted = true;
        return layout;
    }
    return ReadUpToDamage(scan, count);
}
