#include "document/PlugSectionLayout.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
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
    size_t start = 0;  // the id's length prefix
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
    }

    size_t Size() const { return m_bytes.size(); }
    BYTE ByteAt(size_t at) const { return m_bytes[at]; }

    // `idLength` bytes of any kind at `idStart` (prefixed at `start`) and the size written after them.
    std::optional<Head> AnyHeadWith(size_t start, size_t idStart, size_t idLength) const
    {
        if (idLength == 0 || idStart + idLength + kSizeBytes > Size()) return std::nullopt;
        Head head{start, idStart, idLength, 0};
        std::memcpy(&head.writtenSize, m_bytes.data() + idStart + idLength, kSizeBytes);
        return head;
    }

    // The id of `idLength` bytes at `idStart` and the size written after it.
    std::optional<Head> HeadWith(size_t start, size_t idStart, size_t idLength) const
    {
        const std::optional<Head> head = AnyHeadWith(start, idStart, idLength);
        return head && m_nameRun[idStart] >= idLength ? head : std::nullopt;
    }

    // Where the id whose length prefix is at `at` starts, and the length the prefix gives.
    std::optional<std::pair<size_t, size_t>> IdSpanAt(size_t at) const
    {
        if (at >= Size()) return std::nullopt;
        if (m_bytes[at] != kWordLengthEscape) return std::pair<size_t, size_t>(at + 1, m_bytes[at]);
        if (at + 3 > Size()) return std::nullopt;
        WORD length = 0;
        std::memcpy(&length, m_bytes.data() + at + 1, sizeof length);
        if (length > kLongestWordLength) return std::nullopt;
        return std::pair<size_t, size_t>(at + 3, length);
    }

    // The id at `at` with the length its prefix gives.
    std::optional<Head> HeadAt(size_t at) const
    {
        const auto span = IdSpanAt(at);
        return span ? HeadWith(at, span->first, span->second) : std::nullopt;
    }

    // The head at `at` when exactly one byte of its id is not a name byte: one changed byte of a
    // whole frame.
    std::optional<Head> HeadWithOneDamagedIdByte(size_t at) const
    {
        const auto span = IdSpanAt(at);
        if (!span) return std::nullopt;
        const auto [idStart, length] = *span;
        const std::optional<Head> head = AnyHeadWith(at, idStart, length);
        if (!head) return std::nullopt;
        const size_t damaged = idStart + m_nameRun[idStart];
        if (damaged >= idStart + length) return std::nullopt;  // every byte is a name byte
        const size_t afterDamaged = damaged + 1;
        return afterDamaged + m_nameRun[afterDamaged] >= idStart + length ? head : std::nullopt;
    }

    // The block of `head` with its size as written, when its settings lie inside the section.
    std::optional<PlugBlockFrame> Fit(const Head& head) const
    {
        if (!SizeFits(head)) return std::nullopt;
        return PlugBlockFrame{head.start, head.idStart, head.idLength, head.SettingsStart(),
                              static_cast<size_t>(head.writtenSize)};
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
        cut = {at, idStart, length, idStart + length + kSizeBytes, 0};
        if (idStart + length + kSizeBytes > Size()) return true;
        std::int32_t size = 0;
        std::memcpy(&size, m_bytes.data() + idStart + length, kSizeBytes);
        return size >= 0;  // and runs past the end, or the block would fit
    }

private:
    const std::vector<BYTE>& m_bytes;
    std::vector<std::uint16_t> m_nameRun;  // name bytes from each offset on, as far as an id can be long
    std::vector<int> m_chain;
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

// What an explanation counts for. A cut, one changed bit of a frame field or one changed byte of an
// id can be read by. One byte of a frame field changed in more bits than one happens as well, but
// a guess at such a field cannot be told from a block the file never held: it only casts doubt on
// what the others read.
enum class Weight { Reads, Doubts };

// How an explanation that changes a field by `changed` (the bits that differ) counts.
Weight WeightOfChange(std::uint32_t changed) { return std::has_single_bit(changed) ? Weight::Reads : Weight::Doubts; }

// Each way a single damage explains a section that does not read as written, and what they all
// agree on. Past kMostExplanations nothing is taken as agreed: so many ways say nothing certain.
class Explanations {
public:
    static constexpr size_t kMostExplanations = 256;

    Explanations(const SectionScan& scan, const WrittenRun& run, int count) : m_scan(scan), m_run(run), m_count(count)
    {}

    // The section as written, so far as the count goes: it frames exactly, but some plug-in stops
    // short of its block's end; or bytes that are no block follow the blocks counted.
    void AsWritten() { Add({m_run.blocks, {}, false}, Weight::Reads); }
    size_t Count() const { return m_readings.size(); }

    // One byte of the count changed: the blocks as written reach the end of the file exactly.
    void CountChanged()
    {
        const std::uint32_t changed =
            static_cast<std::uint32_t>(m_run.blocks.size()) ^ static_cast<std::uint32_t>(m_count);
        if (m_run.stop != WrittenRun::Stop::AtEnd || changed == 0) return;
        const auto lowestChangedByte = static_cast<unsigned>(std::countr_zero(changed)) / 8;
        if ((changed >> (8 * lowestChangedByte)) <= 0xFF) Add({m_run.blocks, {}, false}, WeightOfChange(changed));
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
        Add(std::move(reading), Weight::Reads);
    }

    // One byte of the size written for block `index` changed: its settings end where as many
    // whole blocks as the count leaves reach the end of the file.
    void SizeChanged(size_t index)
    {
        const std::optional<Head> head = m_scan.HeadAt(m_run.heads[index]);
        if (!head) return;
        const auto written = static_cast<std::uint32_t>(head->writtenSize);
        for (unsigned shift = 0; shift < 8 * kSizeBytes; shift += 8) {
            for (std::uint32_t value = 0; value <= 0xFF; ++value) {
                const std::uint32_t size = (written & ~(0xFFu << shift)) | (value << shift);
                if (size == written || size > static_cast<std::uint32_t>(INT32_MAX) ||
                    size > m_scan.Size() - head->SettingsStart())
                    continue;
                const PlugBlockFrame frame{head->start, head->idStart, head->idLength, head->SettingsStart(), size};
                if (m_scan.ChainFrom(frame.End()) == BlocksAfter(index))
                    AddRepaired(index, frame, WeightOfChange(size ^ written));
            }
        }
    }

    // The one-byte length in front of block `index`'s id changed: the size after the id it then
    // gives ends the block where the remaining blocks begin. Ids are shorter than 255 bytes, so
    // only one-byte lengths are taken.
    void IdLengthChanged(size_t index)
    {
        const size_t at = m_run.heads[index];
        if (at >= m_scan.Size()) return;
        const BYTE written = m_scan.ByteAt(at);
        for (size_t length = 1; length <= kLongestByteLength; ++length) {
            if (length == written) continue;
            const std::optional<Head> head = m_scan.HeadWith(at, at + 1, length);
            const std::optional<PlugBlockFrame> frame = head ? m_scan.Fit(*head) : std::nullopt;
            if (frame && m_scan.ChainFrom(frame->End()) == BlocksAfter(index))
                AddRepaired(index, *frame, WeightOfChange(static_cast<std::uint32_t>(length ^ written)));
        }
    }

    // One byte of the id where the blocks as written stop changed to one no id holds: the block's
    // frame is whole and the blocks after it run to the end, but whose block it is cannot be
    // known, so it is nobody's, and a plug-in is lost that cannot be named.
    void IdByteChanged()
    {
        const size_t index = m_run.blocks.size();
        if (m_run.stop != WrittenRun::Stop::Malformed || static_cast<long long>(index) >= m_count) return;
        const std::optional<Head> head = m_scan.HeadWithOneDamagedIdByte(m_run.heads.back());
        const std::optional<PlugBlockFrame> frame = head ? m_scan.Fit(*head) : std::nullopt;
        if (!frame || m_scan.ChainFrom(frame->End()) != BlocksAfter(index)) return;
        Reading reading{m_run.blocks, {}, true};
        m_scan.AppendChain(frame->End(), reading.blocks);
        Add(std::move(reading), Weight::Reads);
    }

    // Why the blocks are not as written, for the trace.
    const char* Repair() const
    {
        if (m_tooMany) return "too many single damages explain it";
        if (!m_readable)
            return m_readings.empty() ? "no single damage explains it"
                                      : "only fields changed in more than one bit explain it";
        return m_readings.size() == 1 ? "one cut or one changed field explains it"
                                      : "several cuts or changed fields explain it";
    }

    // What every explanation reads; a block's id that all of them hold but not all can read is lost.
    PlugSectionLayout Agreed() const
    {
        PlugSectionLayout layout;
        layout.damaged = true;
        if (!m_readable || m_tooMany) {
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
                layout.lost.push_back({frame.start, frame.idStart, frame.idLength, frame.settingsStart, 0});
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

    // Every block and lost block any explanation holds.
    void AddHeld(std::vector<PlugBlockFrame>& held) const
    {
        for (const Reading& reading : m_readings) {
            held.insert(held.end(), reading.blocks.begin(), reading.blocks.end());
            held.insert(held.end(), reading.lost.begin(), reading.lost.end());
        }
    }

private:
    long long BlocksAfter(size_t index) const
    {
        return static_cast<long long>(m_count) - static_cast<long long>(index) - 1;
    }

    // The blocks before `index` as written, `frame` in its place, and the blocks after it to the end.
    void AddRepaired(size_t index, const PlugBlockFrame& frame, Weight weight)
    {
        if (m_readings.size() == kMostExplanations) {
            m_tooMany = true;
            return;
        }
        Reading reading;
        reading.blocks.assign(m_run.blocks.begin(), m_run.blocks.begin() + static_cast<std::ptrdiff_t>(index));
        reading.blocks.push_back(frame);
        m_scan.AppendChain(frame.End(), reading.blocks);
        Add(std::move(reading), weight);
    }

    void Add(Reading reading, Weight weight)
    {
        if (m_readings.size() == kMostExplanations) {
            m_tooMany = true;
            return;
        }
        m_readings.push_back(std::move(reading));
        m_readable = m_readable || weight == Weight::Reads;
    }

    const SectionScan& m_scan;
    const WrittenRun& m_run;
    int m_count;
    std::vector<Reading> m_readings;
    bool m_readable = false;  // some explanation can be read by
    bool m_tooMany = false;
};

// The blocks a field may have changed in: those the run as written reached, within the count.
size_t DamageableBlocks(const WrittenRun& run, int count)
{
    return static_cast<size_t>(std::clamp<long long>(count, 0, static_cast<long long>(run.heads.size())));
}

// Adds to `explanations` one changed byte of each block's size where that frames the section as
// well and its plug-in reads the block as a changed size would have it (`inDoubt`).
void AddSizesInDoubt(Explanations& explanations, const SectionScan& scan, const WrittenRun& run, int count,
                     const HowBlockReads& howReads, bool (*inDoubt)(SettingsRead))
{
    for (size_t index = 0; index < run.blocks.size(); ++index) {
        // The plug-in is asked only where a changed size could explain the section at all, which
        // is seldom: asking means reading its settings.
        Explanations sizeAlone(scan, run, count);
        sizeAlone.SizeChanged(index);
        if (sizeAlone.Count() > 0 && inDoubt(howReads(run.blocks[index]))) explanations.SizeChanged(index);
    }
}

// A section that frames exactly: read as written unless a block its plug-in stops short in could
// have been made longer by one changed byte of its size.
PlugSectionLayout ExactSection(const SectionScan& scan, const WrittenRun& run, int count, const HowBlockReads& howReads,
                               std::vector<PlugBlockFrame>& held)
{
    const PlugSectionLayout asWritten{run.blocks, {}, false, false, ""};
    if (!howReads) return asWritten;
    Explanations explanations(scan, run, count);
    explanations.AsWritten();
    AddSizesInDoubt(explanations, scan, run, count, howReads,
                    [](SettingsRead read) { return read == SettingsRead::StopsShort; });
    if (explanations.Count() == 1) return asWritten;
    explanations.AddHeld(held);
    PlugSectionLayout layout = explanations.Agreed();
    layout.repair = "a plug-in stops short of its block, whose size one changed byte explains";
    return layout;
}

// The blocks the count names, whole as written, and bytes after them that are no block: bytes put
// after the section, unless a block was made shorter by one changed byte of its size (its plug-in
// then does not read it whole) or of its id's length. The counted blocks are read where those agree.
PlugSectionLayout BytesAfterTheBlocks(const SectionScan& scan, const WrittenRun& run, int count,
                                      const HowBlockReads& howReads, std::vector<PlugBlockFrame>& held)
{
    Explanations explanations(scan, run, count);
    explanations.AsWritten();
    for (size_t index = 0; index < run.blocks.size(); ++index)
        explanations.IdLengthChanged(index);
    if (howReads)
        AddSizesInDoubt(explanations, scan, run, count, howReads,
                        [](SettingsRead read) { return read != SettingsRead::Whole; });
    else
        for (size_t index = 0; index < run.blocks.size(); ++index)
            explanations.SizeChanged(index);
    explanations.AddHeld(held);
    PlugSectionLayout layout = explanations.Agreed();
    layout.repair = "bytes that are no block follow the blocks counted";
    return layout;
}

bool Overlap(const PlugBlockFrame& a, const PlugBlockFrame& b) { return a.start < b.End() && b.start < a.End(); }

bool SameIdBytes(const std::vector<BYTE>& bytes, const PlugBlockFrame& a, const PlugBlockFrame& b)
{
    const auto idOf = [&bytes](const PlugBlockFrame& f) {
        return bytes.begin() + static_cast<std::ptrdiff_t>(f.idStart);
    };
    return a.idLength == b.idLength && std::equal(idOf(a), idOf(a) + static_cast<std::ptrdiff_t>(a.idLength), idOf(b));
}

// The blocks of the run as written from the section's start that their installed plug-ins read
// whole are read, whatever the count says or the bytes after them hold: what an explanation took
// in their place (a size that swallows one of them) gives way to them.
void ReadIntactBlocks(PlugSectionLayout& layout, const WrittenRun& run, const HowBlockReads& howReads)
{
    if (!howReads) return;
    for (const PlugBlockFrame& frame : run.blocks) {
        if (std::find(layout.blocks.begin(), layout.blocks.end(), frame) != layout.blocks.end() ||
            howReads(frame) != SettingsRead::Whole)
            continue;
        std::erase_if(layout.blocks, [&frame](const PlugBlockFrame& other) { return Overlap(frame, other); });
        std::erase_if(layout.lost, [&frame](const PlugBlockFrame& other) { return Overlap(frame, other); });
        layout.blocks.insert(AtIdOf(layout.blocks, frame), frame);
    }
}

// A block whose plug-in does not read it whole is kept only where its start is certain: the run as
// written reached it through blocks read whole. Past a block read short, refused or of no plug-in
// here, the start of the next is a guess at a damaged size, right or wrong, and past a damage the
// blocks an explanation finds are guesses too: such a block is named instead, so that a save never
// writes a guess back as a block.
void DropGuessesNotReadWhole(PlugSectionLayout& layout, const WrittenRun& run, const HowBlockReads& howReads)
{
    if (!howReads) return;
    std::vector<size_t> certainStarts;
    for (size_t index = 0; index < run.heads.size(); ++index) {
        certainStarts.push_back(run.heads[index]);
        if (index == run.blocks.size() || howReads(run.blocks[index]) != SettingsRead::Whole) break;
    }
    std::erase_if(layout.blocks, [&](const PlugBlockFrame& block) {
        return std::find(certainStarts.begin(), certainStarts.end(), block.start) == certainStarts.end() &&
               howReads(block) != SettingsRead::Whole;
    });
}

// Where the run as written stops at a block it cannot frame: that block as its id's bytes give it,
// with the length prefix as written, or with any other one-byte length where the block then fits
// and whole blocks run from its end to the end of the file. Its id, one byte of which may be
// damage, names it.
void AddBlockWhereTheRunStops(const SectionScan& scan, const WrittenRun& run, std::vector<PlugBlockFrame>& held)
{
    if (run.stop == WrittenRun::Stop::AtEnd) return;
    const size_t at = run.heads.back();
    if (run.stop == WrittenRun::Stop::CutOff && run.cut.idLength > 0) held.push_back(run.cut);
    for (const std::optional<Head>& head : {scan.HeadAt(at), scan.HeadWithOneDamagedIdByte(at)})
        if (head) held.push_back({head->start, head->idStart, head->idLength, head->SettingsStart(), 0});
    for (size_t length = 1; length <= kLongestByteLength; ++length) {
        const std::optional<Head> head = scan.HeadWith(at, at + 1, length);
        const std::optional<PlugBlockFrame> frame = head ? scan.Fit(*head) : std::nullopt;
        if (frame && scan.ChainFrom(frame->End()) >= 0) held.push_back(*frame);
    }
}

// Runs of whole blocks that reach the end of the file, where the run as written does not: the
// blocks after a damage that no explanation accounts for. (Those inside a block read whole are
// parts of its settings, and NameTheRest passes them over.)
void AddWholeRunsToTheEnd(const SectionScan& scan, const WrittenRun& run, std::vector<PlugBlockFrame>& held)
{
    if (run.stop == WrittenRun::Stop::AtEnd) return;
    std::vector<bool> met(scan.Size() + 1, false);
    for (size_t at = 0; at < scan.Size(); ++at) {
        if (met[at] || scan.ChainFrom(at) <= 0) continue;
        for (size_t next = at; next < scan.Size() && !met[next];) {
            met[next] = true;
            const PlugBlockFrame frame = *scan.FrameAt(next);
            held.push_back(frame);
            next = frame.End();
        }
    }
}

// The blocks of `layout` that their plug-ins read whole.
std::vector<PlugBlockFrame> BlocksReadWhole(const PlugSectionLayout& layout, const HowBlockReads& howReads)
{
    std::vector<PlugBlockFrame> whole;
    for (const PlugBlockFrame& block : layout.blocks)
        if (!howReads || howReads(block) == SettingsRead::Whole) whole.push_back(block);
    return whole;
}

bool InsideSettings(const PlugBlockFrame& frame, const PlugBlockFrame& block)
{
    return block.settingsStart <= frame.start && frame.End() <= block.End();
}

// Every id as a block's frame holds one (a length, then as many bytes of text, then four bytes)
// outside the blocks read whole: where damage to two fields leaves no explanation and breaks the
// runs to the end, a block's id is still there to name it by.
void AddIdsOutsideTheBlocksRead(const SectionScan& scan, const std::vector<PlugBlockFrame>& readWhole,
                                std::vector<PlugBlockFrame>& held)
{
    for (size_t at = 0; at < scan.Size(); ++at) {
        const std::optional<Head> head = scan.HeadAt(at);
        if (!head) continue;
        const PlugBlockFrame frame{head->start, head->idStart, head->idLength, head->SettingsStart(), 0};
        const auto inRead = [&frame](const PlugBlockFrame& block) {
            return block.start < frame.start && frame.start < block.End();
        };
        if (std::none_of(readWhole.begin(), readWhole.end(), inRead)) held.push_back(frame);
    }
}

// Every block held is named as lost, once for each id, in file order, unless a block read or kept
// holds its id or starts where it does (another framing of that block), or the settings of a block
// its plug-in reads whole hold all of it.
void NameTheRest(PlugSectionLayout& layout, const std::vector<BYTE>& bytes,
                 const std::vector<PlugBlockFrame>& readWhole, std::vector<PlugBlockFrame> held)
{
    std::sort(held.begin(), held.end(),
              [](const PlugBlockFrame& a, const PlugBlockFrame& b) { return a.idStart < b.idStart; });
    for (const PlugBlockFrame& frame : held) {
        auto taken = [&](const PlugBlockFrame& other) { return SameIdBytes(bytes, frame, other); };
        auto there = [&](const PlugBlockFrame& block) { return block.start == frame.start || taken(block); };
        auto inside = [&](const PlugBlockFrame& block) { return InsideSettings(frame, block); };
        if (std::any_of(layout.blocks.begin(), layout.blocks.end(), there) ||
            std::any_of(readWhole.begin(), readWhole.end(), inside) ||
            std::any_of(layout.lost.begin(), layout.lost.end(), taken))
            continue;
        layout.lost.push_back({frame.start, frame.idStart, frame.idLength, frame.settingsStart, 0});
    }
    std::sort(layout.lost.begin(), layout.lost.end(),
              [](const PlugBlockFrame& a, const PlugBlockFrame& b) { return a.idStart < b.idStart; });
}

// What the user is told of the count and of bytes after the blocks.
void TellTheCount(PlugSectionLayout& layout, const SectionScan& scan, const WrittenRun& run, int count)
{
    const auto found = static_cast<long long>(run.blocks.size());
    if (run.stop == WrittenRun::Stop::AtEnd && found != count) layout.blocksFound = found;
    if (run.stop != WrittenRun::Stop::AtEnd && count > 0 && found >= count)
        layout.bytesAfterBlocks = scan.Size() - run.heads.back();
}

// The explanations of a section that does not read as written: a cut, or one changed byte of the
// count, of an id, of its length or of a size.
PlugSectionLayout ExplainedSection(const SectionScan& scan, const WrittenRun& run, int count,
                                   std::vector<PlugBlockFrame>& held)
{
    Explanations explanations(scan, run, count);
    explanations.CountChanged();
    explanations.CutShort();
    explanations.IdByteChanged();
    for (size_t index = 0; index < DamageableBlocks(run, count); ++index) {
        explanations.SizeChanged(index);
        explanations.IdLengthChanged(index);
    }
    explanations.AddHeld(held);
    PlugSectionLayout layout = explanations.Agreed();
    layout.repair = explanations.Repair();
    return layout;
}

}  // namespace

PlugSectionLayout FindPlugBlocks(int count, const std::vector<BYTE>& bytes, const HowBlockReads& howReads)
{
    const SectionScan scan(bytes);
    const WrittenRun run = ReadAsWritten(scan);
    const bool countedBlocksWhole = static_cast<long long>(run.blocks.size()) == count;
    std::vector<PlugBlockFrame> held;
    PlugSectionLayout layout;
    if (countedBlocksWhole && run.stop == WrittenRun::Stop::AtEnd)
        layout = ExactSection(scan, run, count, howReads, held);
    else if (countedBlocksWhole && count > 0)
        layout = BytesAfterTheBlocks(scan, run, count, howReads, held);
    else
        layout = ExplainedSection(scan, run, count, held);
    if (!layout.damaged) return layout;
    ReadIntactBlocks(layout, run, howReads);
    DropGuessesNotReadWhole(layout, run, howReads);
    held.insert(held.end(), run.blocks.begin(), run.blocks.end());
    AddBlockWhereTheRunStops(scan, run, held);
    AddWholeRunsToTheEnd(scan, run, held);
    const std::vector<PlugBlockFrame> readWhole = BlocksReadWhole(layout, howReads);
    AddIdsOutsideTheBlocksRead(scan, readWhole, held);
    NameTheRest(layout, bytes, readWhole, std::move(held));
    TellTheCount(layout, scan, run, count);
    return layout;
}

std::vector<PlugBlockFrame> WholeBlocksIn(const std::vector<BYTE>& bytes, size_t from, size_t end)
{
    if (from >= end || end > bytes.size()) return {};
    const std::vector<BYTE> part(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(end));
    const SectionScan scan(part);
    const WrittenRun run = ReadAsWritten(scan);
    if (run.stop != WrittenRun::Stop::AtEnd) return {};
    std::vector<PlugBlockFrame> blocks = run.blocks;
    for (PlugBlockFrame& frame : blocks)
        for (size_t* place : {&frame.start, &frame.idStart, &frame.settingsStart})
            *place += from;
    return blocks;
}
