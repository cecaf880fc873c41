#pragma once
// Run-length recording into a ring memory, the way the first-generation analyzers compress: a
// sample word when the value changes, and a count word (marker bit | samples of the run before)
// when a run of more than one sample ends. The pair form records two samples at a time (200 MHz):
// a pair of two equal samples that repeats becomes a pair of count words.
//
//   CRunLengthRecorder runs(ring, 0x80000000);
//   bool wroteSample = runs.Record(word);     // or RecordPair(first, second)
//   runs.Flush();                             // at the end of the capture
#include <cstdint>

#include "RingMemory.h"

namespace vynsim {

class CRunLengthRecorder {
public:
    CRunLengthRecorder(CRingMemory& ring, uint32_t marker) : m_ring(ring), m_marker(marker) {}

    // True when a sample word was written (false: the sample lengthened the open run).
    bool Record(uint32_t word)
    {
        if (m_open && word == m_value) {
            if (m_length == MaxCount()) WriteCount();
            ++m_length;
            return false;
        }
        WriteCount();
        m_ring.Write(word, 1);
        m_open = true;
        m_value = word;
        return true;
    }

    // True when the pair was written as samples.
    bool RecordPair(uint32_t first, uint32_t second)
    {
        if (m_open && m_pairEqual && first == second && first == m_value && m_pairRepeats + 1 < MaxCount()) {
            ++m_pairRepeats;
            return false;
        }
        WritePairCounts();
        m_ring.Write(first, 1);
        m_ring.Write(second, 1);
        m_open = true;
        m_pairEqual = first == second;
        m_value = second;
        return true;
    }

    // Writes what is still open (the count of the last run or of the repeated pairs).
    void Flush()
    {
        WriteCount();
        WritePairCounts();
    }

private:
    uint64_t MaxCount() const { return m_marker - 1; }
    void WriteCount()
    {
        if (m_open && m_length > 1) m_ring.Write(m_marker | uint32_t(m_length), m_length - 1);
        m_length = 1;
    }
    void WritePairCounts()
    {
        if (!m_pairRepeats) return;
        const uint32_t count = m_marker | uint32_t(m_pairRepeats + 1);
        m_ring.Write(count, m_pairRepeats);
        m_ring.Write(count, m_pairRepeats);
        m_pairRepeats = 0;
    }

    CRingMemory& m_ring;
    const uint32_t m_marker;
    bool m_open = false;
    uint32_t m_value = 0;
    uint64_t m_length = 0;
    bool m_pairEqual = false;
    uint64_t m_pairRepeats = 0;
};

}  // namespace vynsim
