#pragma once
// A search's work on a chunk of 64 samples kept back to back, for processors with wide vectors:
// one channel's levels read (a compare's mask a sample, 32 or 64 samples an instruction, where
// SSE2 takes a shift and a pack for 16), and the changes found handed out, each change's position
// and its sample. On a busy clock handing out is most of a search's work (a change every few
// samples): processors that can pack a vector's chosen lanes together (x86's AVX-512 compress)
// write eight positions and sixteen samples an instruction, where the plain loop takes one change
// at a time. The wide forms are chosen at run time (VYN_NO_WIDE=1 in the environment turns them
// off, as on a processor without them); the plain ones serve every processor.
#include <cstddef>
#include <cstdint>

#include "platform/core/Types.h"

// Writes, for each set bit i of `changes` in order, position chunk + i and that sample's word
// (samples of kBytes bytes, 1, 2 or 4, from `samples`, the chunk's first) under `channels`;
// returns how many. The output has room for 64.
template <size_t kBytes>
using ChunkChangesPut = size_t (*)(const unsigned char* samples, size_t chunk, uint64_t changes, DWORD channels,
                                   LONGLONG* positions, DWORD* words);

// The plain loop.
template <size_t kBytes>
size_t PutChunkChangesOneByOne(const unsigned char* samples, size_t chunk, uint64_t changes, DWORD channels,
                               LONGLONG* positions, DWORD* words);
// The packing one, where this processor has it; null where not (a caller's own loop, inlined,
// costs less than the plain one's call).
template <size_t kBytes>
ChunkChangesPut<kBytes> PackedChunkChangesPut();

// Bit i set where sample i of the 64 from `samples` (kBytes bytes each, 1, 2 or 4, the one before
// the first readable too) differs under `mask` from the sample before it.
template <size_t kBytes>
using ChunkChangesRead = uint64_t (*)(const unsigned char* samples, DWORD mask);
// The wide one, where this processor has it; null where not (CChangeFinder compares with SSE2).
template <size_t kBytes>
ChunkChangesRead<kBytes> WideChunkChangesRead();

// Bit i the level of channel `channel` (below kBytes * 8) in sample i of the 64 from `samples`
// (kBytes bytes each, 1, 2 or 4).
template <size_t kBytes>
using ChunkLevelsRead = uint64_t (*)(const unsigned char* samples, int channel);
// The wide one, where this processor has it; null where not (CChannelLevels reads them with SSE2).
template <size_t kBytes>
ChunkLevelsRead<kBytes> WideChunkLevelsRead();
