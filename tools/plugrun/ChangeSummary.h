#pragma once
// Which channels of a group change within each block of its entries (runs or samples), and within
// each super-block of kSuper blocks: a search under a mask that seldom changes passes over whole
// blocks, and a line that stays put through the capture costs a look per super-block.
//
// A window reading a file's zones ahead summarises their blocks on its own thread while a search
// reads the summary: each entry is read and written whole (relaxed, a plain move on the
// processor). An entry not set yet says every channel may change, which holds too; the samples
// themselves are handed over by the window before a search reads them.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

#include "platform/core/Types.h"

template <size_t kBlock>  // entries a block
class CChangeSummary {
public:
    static constexpr size_t kSuper = 64;  // blocks a super-block

    // Room for the blocks of `entries` entries; no channel changes yet, or with `unknown` (every
    // channel), every channel may change anywhere until the blocks are Set (none is passed over).
    explicit CChangeSummary(size_t entries, DWORD unknown = 0)
        : m_blocks((entries + kBlock - 1) / kBlock),
          m_supers((m_blocks.size() + kSuper - 1) / kSuper)
    {
        for (auto& block : m_blocks)
            Put(block, unknown);
        for (auto& super : m_supers)
            Put(super, unknown);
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
    static DWORD Get(const std::atomic<DWORD>& entry) { return entry.load(std::memory_order_relaxed); }
    static void Put(std::atomic<DWORD>& entry, DWORD changes) { entry.store(changes, std::memory_order_relaxed); }

    std::vector<std::atomic<DWORD>> m_blocks;
    std::vector<std::atomic<DWORD>> m_supers;
};
