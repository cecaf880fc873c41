#pragma once
// A simulated analyzer's capture memory: `depth` words written round and round. Each word covers
// some sample positions (0 for a header or trailer word, 1 for a sample, n for a run-length
// count), so a model can tell where in the capture a word lies.
//
//   CRingMemory ring;  ring.Reset(4096);
//   ring.Write(sample, 1);                  // recording
//   ring.LastWritten(), ring.Wrapped()      // the capture pointers a model reports
//   ring.At(address)                        // read-back
#include <cstdint>
#include <vector>

namespace vynsim {

class CRingMemory {
public:
    void Reset(uint32_t words)
    {
        depth = words;
        ring.assign(words, 0);
        next = 0;
        wordsWritten = 0;
        covered = 0;
    }
    void Write(uint32_t word, uint64_t positions)
    {
        ring[next] = word;
        next = (next + 1) % depth;
        ++wordsWritten;
        covered += positions;
    }
    bool Wrapped() const { return wordsWritten > depth; }
    uint32_t LastWritten() const { return (next + depth - 1) % depth; }
    uint32_t Filled() const { return uint32_t(wordsWritten < depth ? wordsWritten : depth); }
    uint32_t At(uint64_t address) const { return ring[address % depth]; }

    uint32_t depth = 0;
    std::vector<uint32_t> ring;
    uint32_t next = 0;  // address of the next word to write
    uint64_t wordsWritten = 0;
    uint64_t covered = 0;  // sample positions covered by the words written
};

}  // namespace vynsim
