#pragma once
// Which channels of a group change within each block of its entries (runs or samples), and within
// each super-block of kSuper blocks: a search under a mask that seldom changes passes over whole
// blocks, and a line that stays put through the capture costs a look per super-block.
//
// A window reading a file's zones ahead summarises their blocks on its own thread while a search
// reads the summary: each entry is read and written whole (relaxed, a plain move on the
// processor; through std::atomic_ref, so that the entries are plain words an array of huge pages
// holds). An entry not set yet says every channel may change, which holds too; the samples
// themselves are handed over by the window before a search reads them.
#include <algorithm>
#include <atomic>
#include <cstddef>

#include "platform/core/GrowingArray.h"
#include "platform/core/Types.h"

template <size_t kBlock>  // entries a block
class CChangeSummary {
public:
    static constexpr size_t kSuper = 64;  // blocks a super-block

    // Room for the blocks of `entries` entries; no channel changes yet, or with `unknown` (every
    // channel), every channel may change anywhere until the blocks are Set (none is passed over).
    // Made before any other thread reads it: its entries are written plainly.
    explicit CChangeSummary(size_t entries, DWORD unknown = 0)
    {
        const size_t blocks = (entries + kBlock - 1) / kBlock;
        std::fill_n(m_blocks.Extend(blocks), blocks, unknown);
        const size_t supers = (blocks + kSuper - 1) / kSuper;
        std::fill_n(m_supers.Extend(supers), supers, unknown);
    }
    size_t Blocks() const { return m_blocks.size(); }
    // The channels that change into any entry.
    DWORD Changes() const
    {
        DWORD changes = 0;
        for (const auto& super : m_supers)
            changes |= Get(super);
        return changes;
    }
    // The channels that change into any entry of the block (from the entry before it).
    void Set(size_t block, DWORD changes)
    {
        Put(m_blocks[block], changes);
        Put(m_supers[block / kSuper], Get(m_supers[block / kSuper]) | changes);  // one thread sets
    }

    // The super-blocks of blocks first to last again from their blocks: where blocks were Set over
    // an unknown summary.
    void SetSupers(size_t first, size_t last)
    {
        for (size_t super = first / kSuper; super <= last / kSuper && super < m_supers.size(); ++super) {
            DWORD changes = 0;
            for (size_t block = super * kSuper; block < std::min((super + 1) * kSuper, m_blocks.size()); ++block)
                changes |= Get(m_blocks[block]);
            Put(m_supers[super], changes);
        }
    }

    // The channels that change into any entry of the block.
    DWORD ChangesIn(size_t block) const { return Get(m_blocks[block]); }
    // At entry *at, the first of a block: moves *at past the block, or past the super-block it
    // begins, when no channel of mask changes there. False when one does or *at begins no block.
    bool PassForward(size_t* at, DWORD mask) const
    {
        if (*at % kBlock != 0) return false;
        const size_t block = *at / kBlock;
        if (block % kSuper == 0 && (Get(m_supers[block / kSuper]) & mask) == 0) {
            *at += kBlock * kSuper;
            return true;
        }
        if ((Get(m_blocks[block]) & mask) == 0) {
            *at += kBlock;
            return true;
        }
        return false;
    }
    // The same backwards: `*end` is one past the entries still to search; at a block's end it moves
    // back before the block, or the super-block it ends, when no channel of mask changes there.
    bool PassBackward(size_t* end, DWORD mask) const
    {
        if (*end % kBlock != 0 || *end == 0) return false;
        const size_t block = *end / kBlock - 1;
        if (block % kSuper == kSuper - 1 && (Get(m_supers[block / kSuper]) & mask) == 0) {
            *end -= kBlock * kSuper;
            return true;
        }
        if ((Get(m_blocks[block]) & mask) == 0) {
            *end -= kBlock;
            return true;
        }
        return false;
    }

private:
    // An entry is only read through a reference that could write it: a relaxed load changes nothing.
    static DWORD Get(const DWORD& entry)
    {
        return std::atomic_ref<DWORD>(const_cast<DWORD&>(entry)).load(std::memory_order_relaxed);
    }
    static void Put(DWORD& entry, DWORD changes)
    {
        std::atomic_ref<DWORD>(entry).store(changes, std::memory_order_relaxed);
    }

    // A capture of a billion samples has megabytes of blocks, all written at once: in huge pages
    // (GrowingArray), a few faults fill them, where small pages took one each, a thousand faults
    // that cost the load more than the summary's own work.
    vyn::GrowingArray<DWORD, vyn::ArrayPages::HugeOnceFull> m_blocks;
    vyn::GrowingArray<DWORD, vyn::ArrayPages::HugeOnceFull> m_supers;
};
