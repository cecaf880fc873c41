#pragma once
// Decoding of the analyzer's sample memory into a run list.
//
// Uncompressed memory holds one 32-bit sample per word (full channel), or two 16-bit samples,
// the low half first (half channel and high speed). Compressed memory holds value words and run
// words: a run word has bit 31 set and repeats the last value bits 0-29 times (bit 30 unused),
// counting the value word's own sample when it directly follows one. The hardware carries the top
// channel of a compressed value in the compression channel (TRIGINFO word 5); decoding moves it
// back to bit 31 (bit 15 in the 16-bit forms).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ChangeIndex.h"

namespace gen2 {

inline constexpr uint32_t kRunWordBit = 0x80000000u;
inline constexpr uint32_t kRunCountMask = 0x3FFFFFFFu;

class CStreamDecoder {
public:
    // Run words before the first value word: the QXK8322A skips them; the QX8351 counts them
    // into the first run, which then starts at sample 0 and reads as the first value.
    enum class LeadingRuns { Skip, ExtendFirstRun };

    explicit CStreamDecoder(CRunList& runs, LeadingRuns leading = LeadingRuns::Skip) : m_runs(runs), m_leading(leading)
    {}

    // Starts a read: the runs are cleared. triggerWord: the trigger's word index in the read.
    void Begin(uint32_t triggerWord, uint32_t topChannelMask);
    void DecodeRaw32(const uint32_t* words, size_t count);
    void DecodeRaw16(const uint32_t* words, size_t count);
    void DecodeCompressed32(const uint32_t* words, size_t count);
    void DecodeCompressed16(const uint32_t* words, size_t count);
    // Closes the open run.
    void Finish();
    bool Started() const { return m_started; }

    int64_t RunningPosition() const { return m_position; }
    int64_t DecodeTriggerPosition() const { return m_triggerPosition; }
    bool Compressed() const { return m_compressed; }

private:
    void Sample(uint32_t sample);
    void CompressedWord(uint32_t word, bool halves);
    uint32_t Relocate(uint32_t value, bool halves) const;
    void CloseRun(uint32_t value);

    CRunList& m_runs;
    LeadingRuns m_leading;
    bool m_started = false;
    bool m_compressed = false;
    bool m_halves = false;
    bool m_afterValue = true;
    uint32_t m_current = 0;
    int64_t m_position = 0;
    uint64_t m_wordCounter = 0;
    uint32_t m_triggerWord = 0;
    uint32_t m_topMask = 0;
    int64_t m_triggerPosition = 0;
};

// Above 1e9 samples per second the memory is read as one block: neighbouring samples of the two
// interleaved converters may be swapped on channels where they cross; FixSkew puts them back.
void FixSkew(uint32_t* words, size_t count);
// One sample per word, equal neighbours merged.
void DecodeBlock(const uint32_t* words, size_t count, CRunList& runs);
// The compressed form of a block; returns the trigger sample (the position after the word
// before the trigger word, 0 when the read holds none).
int64_t DecodeCompressedBlock(const uint32_t* words, size_t count, uint32_t triggerWord, uint32_t topMask,
                              CRunList& runs);

// Where the trigger lies in a block captured above 1e9 samples per second, from the compiled
// trigger program's first 32 bytes (mask, pattern, flags), searched around the hardware's
// trigger window of samples 2019 to 2060. Returns `current` when there is no program.
int64_t LocateTrigger(const std::vector<uint8_t>& program, CChangeIndex& index, int64_t current);

}  // namespace gen2
