#include "document/PlugSectionLayout.h"

#include <algorithm>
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

    // Whether the block at `at`, which does not fit, is one that the end of the file cut off: each
    // of its bytes there is what a block's frame may hold. `cut` is given its id when that is whole.
    bool CutOffAt(size_t at, PlugBlockFrame& cut) const
    {
        cut = {};
        if (at >= Size()) return true;
        size_t idStart = at + 1;
        size_t length = m_bytes[at];
        if (m_bytes[at] == kWordLengthEscape) {
            if (at + 3 > Size()) return true;
            WORD word = 0;
            std::memcpy(&word, m_bytes.data() + at + 1, sizeof word);
            if (word > kLongestWordLength) return false;
            idStart = at + 3;
            length = word;
        }
        if (length == 0) return false;
        if (m_nameRun[idStart] < length) return idStart + m_nameRun[idStart] == Size();  // name bytes to the end
        cut = {idStart, length, idStart + length + kSizeBytes, 0};
        if (idStart + length + kSizeBytes > Size()) return true;
        std::int32_t size = 0;
        std::memcpy(&size, m_bytes.data() + idStart + length, kSizeBytes);
        return size >= 0;  // and runs past the end, or the block would fit
    }

private:
    const std::vector<BYTE>& m_bytes;
    std::vector<std::uint16_t> m_nameRun;  // name bytes from each offset on, as far as an id can be long
    std::vector<int> m_chain;
    std::vector<std::pair<int, size_t>> m_chainStarts;  // (blocks to the end, offset), ascending
};

// The blocks as written, one after the other from the start of the section, and how they stop.
struct WrittenRun {
    enum class Stop { AtEnd, CutOff, Malformed };
    std::vector<PlugBlockFrame> blocks;
    std::vector<size_t> heads;  // where each block's frame starts, then where the run stopped
    Stop stop = Stop::AtEnd;
    PlugBlockFrame cut;  // CutOff: the block cut off, with its id when that is whole (idLength 0 if not)
};

WrittenRun ReadAsWritten(const SectionScan& scan)
{
    WrittenRun run;
    size_t at = 0;
    run.heads.push_back(at);
    while (at < scan.Size()) {
        const std::optional<PlugBlockFrame> frame = scan.FrameAt(at);
        if (!frame) {
            run.stop = scan.CutOffAt(at, run.cut) ? WrittenRun::Stop::CutOff : WrittenRun::Stop::Malformed;
            return run;
        }
        run.blocks.push_back(*frame);
        at = frame->End();
        run.heads.push_back(at);
    }
    return run;
}

// What one way that a single damage could have made the section reads: the blocks, the blocks whose
// id is known but whose settings are not, and whether plug-ins are lost that cannot be named.
struct Reading {
    std::vector<PlugBlockFrame> blocks;
    std::vector<PlugBlockFrame> lost;
    bool unnamedLoss = false;
};

// The frame of `frames` (in file order) whose id starts where `like`'s does.
std::vector<PlugBlockFrame>::const_iterator AtIdOf(const std::vector<PlugBlockFrame>& frames,
                                                   const PlugBlockFrame& like)
{
    return std::lower_bound(frames.begin(), frames.end(), like.idStart,
                            [](const PlugBlockFrame& frame, size_t idStart) { return frame.idStart < idStart; });
}

bool HasId(const std::vector<PlugBlockFrame>& frames, const PlugBlockFrame& like)
{
    const auto at = AtIdOf(frames, like);
    return at != frames.end() && at->idStart == like.idStart && at->idLength == like.idLength;
}

bool Reads(const Reading& reading, const PlugBlockFrame& frame)
{
    const auto at = AtIdOf(reading.blocks, frame);
    return at != reading.blocks.end() && *at == frame;
}

bool HoldsId(const Reading& reading, const PlugBlockFrame& frame)
{
    return HasId(reading.blocks, frame) || HasId(reading.lost, frame);
}

// Each way a single damage explains a section that does not read as written, and what they all
// agree on. Past kMostExplanations nothing is taken as agreed: so many ways say nothing certain.
class Explanations {
public:
    static constexpr size_t kMostExplanations = 256;

    Explanations(const SectionScan& scan, const WrittenRun& run, int count) : m_scan(scan), m_run(run), m_count(count)
    {}

    // The count changed: the blocks as written reach the end of the file exactly.
    void CountChanged()
    {
        if (m_run.stop == WrittenRun::Stop::AtEnd) Add({m_run.blocks, {}, false});
    }

    // The file cut short: the blocks before the cut are whole, the one it cut is named when its id
    // is whole, and the count says whether more came after it.
    void CutShort()
    {
        const auto whole = static_cast<long long>(m_run.blocks.size());
        if (m_run.stop == WrittenRun::Stop::Malformed || whole >= m_count) return;
        Reading reading{m_run.blocks, {}, false};
        if (m_run.stop == WrittenRun::Stop::CutOff && m_run.cut.idLength > 0) reading.lost.push_back(m_run.cut);
        reading.unnamedLoss = whole + static_cast<long long>(reading.lost.size()) < m_count;
        Add(std::move(reading));
    }

    // The size written for block `index` changed (in one bit, or to any value): its settings end
    // where as many whole blocks as the count leaves reach the end of the file.
    void SizeChanged(size_t index, bool anyValue)
    {
        const std::optional<Head> head = m_scan.HeadAt(m_run.heads[index]);
        if (!head) return;
        const long long after = BlocksAfter(index);
        auto take = [&](size_t size) {
            if (size > m_scan.Size() - head->SettingsStart()) return;
            const PlugBlockFrame frame{head->idStart, head->idLength, head->SettingsStart(), size};
            if (m_scan.ChainFrom(frame.End()) == after) AddRepaired(index, frame);
        };
        if (!anyValue) {
            for (unsigned bit = 0; bit < 32; ++bit) {
                const std::uint32_t size = static_cast<std::uint32_t>(head->writtenSize) ^ (1u << bit);
                if (size <= static_cast<std::uint32_t>(INT32_MAX)) take(size);
            }
            return;
        }
        if (after < 0 || after > INT32_MAX) return;
        for (const auto& start : m_scan.StartsOfChains(static_cast<int>(after)))
            if (start.second >= head->SettingsStart() && start.second - head->SettingsStart() != Written(*head))
                take(start.second - head->SettingsStart());
    }

    // The one-byte length in front of block `index`'s id changed (in one bit, or to any value):
    // the size after the id it then gives ends the block where the remaining blocks begin. Ids
    // are shorter than 255 bytes, so only one-byte lengths are taken.
    void IdLengthChanged(size_t index, bool anyValue)
    {
        const size_t at = m_run.heads[index];
        if (at >= m_scan.Size()) return;
        const BYTE written = m_scan.ByteAt(at);
        const long long after = BlocksAfter(index);
        auto take = [&](size_t length) {
            if (length == 0 || length > kLongestByteLength || length == written) return;
            const std::optional<Head> head = m_scan.HeadWith(at + 1, length);
            const std::optional<PlugBlockFrame> frame = head ? m_scan.Fit(*head) : std::nullopt;
            if (frame && m_scan.ChainFrom(frame->End()) == after) AddRepaired(index, *frame);
        };
        if (anyValue) {
            for (size_t length = 1; length <= kLongestByteLength; ++length)
                take(length);
        } else {
            for (unsigned bit = 0; bit < 8; ++bit)
                take(written ^ (1u << bit));
        }
    }

    bool Empty() const { return m_readings.empty() && !m_tooMany; }
    size_t Count() const { return m_readings.size(); }

    // What every explanation reads; a block's id that all of them hold but not all can read is lost.
    PlugSectionLayout Agreed() const
    {
        PlugSectionLayout layout;
        layout.damaged = true;
        if (m_readings.empty() || m_tooMany) {
            layout.unaccounted = true;
            return layout;
        }
        auto inAll = [this](auto holds) { return std::all_of(m_readings.begin(), m_readings.end(), holds); };
        const Reading& first = m_readings.front();
        for (const PlugBlockFrame& frame : first.blocks)
            if (inAll([&frame](const Reading& r) { return Reads(r, frame); })) layout.blocks.push_back(frame);
        std::vector<PlugBlockFrame> named = first.blocks;
        named.insert(named.end(), first.lost.begin(), first.lost.end());  // the one cut off comes last
        for (const PlugBlockFrame& frame : named) {
            if (!HasId(layout.blocks, frame) && inAll([&frame](const Reading& r) { return HoldsId(r, frame); }))
                layout.lost.push_back({frame.idStart, frame.idLength, frame.settingsStart, 0});
        }
        const Reading agreed{layout.blocks, layout.lost, false};
        for (const Reading& reading : m_readings) {
            auto unagreed = [&agreed](const PlugBlockFrame& f) { return !HoldsId(agreed, f); };
            layout.unaccounted = layout.unaccounted || reading.unnamedLoss ||
                                 std::any_of(reading.blocks.begin(), reading.blocks.end(), unagreed) ||
                                 std::any_of(reading.lost.begin(), reading.lost.end(), unagreed);
        }
        return layout;
    }

private:
    long long BlocksAfter(size_t index) const
    {
        return static_cast<long long>(m_count) - static_cast<long long>(index) - 1;
    }
    static size_t Written(const Head& head)
    {
        return static_cast<size_t>(static_cast<std::uint32_t>(head.writtenSize));
    }

    // The blocks before `index` as written, `frame` in its place, and the blocks after it to the end.
    void AddRepaired(size_t index, const PlugBlockFrame& frame)
    {
        if (m_readings.size() == kMostExplanations) {
            m_tooMany = true;
            return;
        }
        Reading reading;
        reading.blocks.assign(m_run.blocks.begin(), m_run.blocks.begin() + static_cast<std::ptrdiff_t>(index));
        reading.blocks.push_back(frame);
        m_scan.AppendChain(frame.End(), reading.blocks);
        Add(std::move(reading));
    }

    void Add(Reading reading)
    {
        if (m_readings.size() == kMostExplanations) {
            m_tooMany = true;
            return;
        }
        m_readings.push_back(std::move(reading));
    }

    const SectionScan& m_scan;
    const WrittenRun& m_run;
    int m_count;
    std::vector<Reading> m_readings;
    bool m_tooMany = false;
};

// The blocks a field may have changed in: those the run as written reached, within the count.
size_t DamageableBlocks(const WrittenRun& run, int count)
{
    return static_cast<size_t>(std::clamp<long long>(count, 0, static_cast<long long>(run.heads.size())));
}

PlugSectionLayout Explained(const Explanations& explanations, const char* how)
{
    PlugSectionLayout layout = explanations.Agreed();
    layout.repair = how;
    return layout;
}

}  // namespace

PlugSectionLayout FindPlugBlocks(int count, const std::vector<BYTE>& bytes)
{
    const SectionScan scan(bytes);
    const WrittenRun run = ReadAsWritten(scan);
    if (run.stop == WrittenRun::Stop::AtEnd && static_cast<long long>(run.blocks.size()) == count)
        return PlugSectionLayout{run.blocks, {}, false, false, ""};
    const size_t damageable = DamageableBlocks(run, count);
    // A cut, a changed count or one changed bit of one block's frame first: the damage a file meets.
    Explanations likely(scan, run, count);
    likely.CountChanged();
    likely.CutShort();
    for (size_t index = 0; index < damageable; ++index) {
        likely.SizeChanged(index, false);
        likely.IdLengthChanged(index, false);
    }
    if (!likely.Empty())
        return Explained(likely, likely.Count() == 1 ? "one cut or one changed field explains it"
                                                     : "several cuts or changed fields explain it");
    Explanations wider(scan, run, count);
    for (size_t index = 0; index < damageable; ++index) {
        wider.SizeChanged(index, true);
        wider.IdLengthChanged(index, true);
    }
    return Explained(wider,
                     wider.Empty() ? "no single damage explains it" : "one field changed in many bits explains it");
}
