#pragma once
// Output formed in parts on several threads (producers) and written in the parts' order. Each
// producer fills blocks of its own and writes its blocks itself, when the turn is its part's:
// a block then goes out right after it was filled, while its bytes are still in that processor's
// caches (a copy from another processor's cache costs the system's write several times as much).
// A producer whose part is not the turn yet keeps its blocks until it is; it has a few blocks, so
// the memory stays bounded, and one that runs out waits for the turn. Parts are begun in
// increasing order (whichever producer begins them), so the part whose turn it is always has a
// producer that forms or writes it, and no wait lasts for ever.
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "ReservedBytes.h"

class COrderedOutput {
public:
    static constexpr size_t kBlockBytes = 256 << 10;  // a write of the system's: its cost is mostly the bytes
    // A producer's: a whole part and most of the next one ahead of the turn (ItemListing.h's parts
    // are about five blocks of lines), and so one huge page (ReservedBytes.h). The producers of a
    // long listing fill them all: each block of theirs is memory at the run's peak.
    static constexpr size_t kBlocksEach = 8;

    // Whatever the stream holds is written out before; `parts` parts, each begun and ended once,
    // by `producers` producers numbered from 0.
    COrderedOutput(std::FILE* out, size_t parts, int producers, size_t blockBytes = kBlockBytes,
                   size_t blocksEach = kBlocksEach);
    COrderedOutput(const COrderedOutput&) = delete;
    COrderedOutput& operator=(const COrderedOutput&) = delete;

    size_t BlockBytes() const { return m_blockBytes; }
    // The producer's blocks for the part follow.
    void BeginPart(int producer, size_t part);
    // A free block of the producer's: while it has none, it writes its parts as their turns come.
    char* Take(int producer);
    // The block's first `bytes` follow what was handed for the part before.
    void Hand(int producer, size_t part, char* block, size_t bytes);
    // Nothing more comes for the part.
    void EndPart(int producer, size_t part);
    // The producer's parts are all ended: it writes them as their turns come, then returns.
    void Close(int producer);
    // The stream refused a block: what follows is dropped, so the producers may stop forming.
    bool Failed() const;
    // After every producer closed: false when the stream refused a block.
    bool Finish() const { return !Failed(); }

private:
    struct Handed {
        char* block;
        size_t bytes;
    };
    struct Part {
        int producer = -1;  // none yet
        std::vector<Handed> blocks;
        size_t next = 0;  // the first not written yet
        bool ended = false;
    };

    // Writes the blocks of the part whose turn it is while that part is the producer's, passing
    // the turn on at each ended one. The lock is released while a block is written.
    void WriteTurns(int producer, std::unique_lock<std::mutex>& lock);
    bool WriteOut(const char* bytes, size_t count);

    std::FILE* m_out;
    int m_descriptor;  // the stream's file, written directly; -1 when it has none
    size_t m_blockBytes;
    ReservedBytes m_reserved;
    std::unique_ptr<char[]> m_heapBlocks;  // where the system refused the reservation
    mutable std::mutex m_mutex;
    std::condition_variable m_turnPassed;
    std::vector<Part> m_parts;
    size_t m_turn = 0;
    std::vector<std::vector<char*>> m_free;  // per producer
    std::vector<size_t> m_lastBegun;         // per producer: the last part it began, plus 1 (0: none)
    bool m_failed = false;
};
