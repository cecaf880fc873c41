#pragma once
// The FlexRay decoder: one channel from its transmit-data line and its transmit-enable line
// (TxEN, active low). Each stretch of TxEN low is a frame, a CAS/MTS symbol, a wake-up symbol or
// nothing; a frame is read bit by bit (TSS, FSS, a BSS before each byte, five header bytes, the
// payload, three trailer bytes, FES and in the dynamic segment a DTS) into a bit timeline and a
// frame timeline. Neither CRC is checked: both are shown as received.
#include "FlexRaySettings.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"

enum FlexRayBitItem { kFrTss = 1, kFrFss, kFrBss, kFrData, kFrFes, kFrDts, kFrCasMts, kFrWus };
enum FlexRayFrameItem { kFrRb = 1, kFrPp, kFrNf, kFrSy, kFrSf, kFrId, kFrPl, kFrCrcH, kFrCc, kFrDataL, kFrCrcT };

// The sample counts of one bit rate: the bit and the symbol bounds.
struct FlexRayTiming {
    LONGLONG bit = 0;
    LONGLONG tssMin = 0, tssMax = 0;
    LONGLONG casMin = 0, casMax = 0;
    LONGLONG wakeupLowMin = 0, wakeupLowMax = 0;
    LONGLONG wakeupIdle = 0;    // the idle between the wake-up's low phases lasts at least this
    LONGLONG wakeupWindow = 0;  // from the first fall to the third at most this
};

// The timing of a rate choice (0 to 2) at a sample rate; the bit is 0 when the rate is too low.
FlexRayTiming FlexRayTimingFor(int rate, float sampleRate);
// The rate choice (0 to 2) that the shortest run of the data line (3 samples or more) suggests.
int DetectFlexRayRate(const CBusReader& data, float sampleRate, LONGLONG end);

class CFlexRayDecoder {
public:
    ResultTimeline bits;
    ResultTimeline frames;

    // The readers on the settings' buses; FALSE with the reason when a bus is missing, has no
    // channel or one above channel 31, or a bit would last less than a sample.
    BOOL Prepare(const CFlexRaySettings& settings, const DecodeContext& context, float sampleRate, CString* why);
    // The walk over the capture; FALSE once the data line had no fall after a TxEN fall.
    BOOL Decode();
    const FlexRayTiming& Timing() const { return m_timing; }

private:
    void Gap(LONGLONG start, LONGLONG end);
    bool LineHigh(const CBusReader& reader, LONGLONG pos) const;
    // The reader's search from *pos; the position stays where it was when there is nothing.
    static bool Step(BOOL (CBusReader::*search)(LONGLONG*) const, const CBusReader& reader, LONGLONG* pos);
    // The edge in the middle of a two-bit sequence (BSS, FES): the next change when the line is
    // at the sequence's first level at *pos, else the change after the next.
    void SeekSequenceEdge(LONGLONG* pos, bool firstLevelHigh) const;
    // A byte from *pos into *value (its BSS and eight bits); false, with nothing added and *pos
    // where it was, when it would end after the end of transmission (TxEN's rise).
    bool ReadByte(LONGLONG* pos, LONGLONG txenRise, int* value);
    void DecodeFrame(LONGLONG txenRise);
    bool IsWakeup(LONGLONG n, LONGLONG q, LONGLONG s, LONGLONG u) const;

    CBusReader m_data;
    CBusReader m_txen;
    FlexRayTiming m_timing;
    LONGLONG m_end = 0;
    LONGLONG m_mark = 0;  // where the last item appended ends (M)
    LONGLONG m_p = 0;     // the data cursor
    LONGLONG m_pos = 0;   // the TxEN cursor
    LONGLONG m_tssEnd = 0;
};
