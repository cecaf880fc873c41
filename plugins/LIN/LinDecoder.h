#pragma once
// The LIN decoder: break, sync field, protected identifier and response bytes, the last response
// byte shown as the checksum. Bytes are read by the kit's character reader from the line's runs
// of whole bit times (framework/CharacterReader.h). Parity, sync value and checksum are reported,
// never checked.
#include <array>
#include <vector>

#include "LinSettings.h"
#include "framework/BusReader.h"
#include "framework/CharacterReader.h"
#include "framework/ResultTimeline.h"

enum LinItem {
    kLinBreakItem = 1,
    kLinSyncItem,
    kLinIdItem,
    kLinDataItem,
    kLinCheckItem,  // the identifier's parity bits, or the last response byte
    kLinStartItem,
    kLinStopItem,
};

// One byte field: the falling edge of its start bit, the end of the start bit, the end of the
// data bits, the end of the stop bit, and the data bits (first received least significant).
struct LinByteRecord {
    LONGLONG start = 0;
    LONGLONG dataStart = 0;
    LONGLONG dataEnd = 0;
    LONGLONG stopEnd = 0;
    int value = 0;
};

struct ItemStyle;

class CLinDecoder {
public:
    CBusReader line;
    ResultTimeline items;

    void ApplySettings(const CLinSettings& settings) { line.busIndex = settings.busIndex; }
    BOOL LoadBuses(const DecodeContext& context) { return CheckBusWidth(line, 1, context); }
    // The whole capture; FALSE (traced) when the rate gives no bit time.
    BOOL Decode(const CLinSettings& settings, const DecodeContext& context);

    // The items of its one output row.
    const ResultTimeline& OutputTimeline(int) const { return items; }
    // How its item types look (in LinPlug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();

private:
    // The frames from the capture start on, as items. The steps below read the line through the
    // walk of its runs, which it holds.
    void ReadFrames(double bitSamples);
    // The next break and its delimiter from *pos on, into m_break, or from the low run a byte read
    // found instead of a start bit; false (*pos at the capture end) when there is none.
    bool SeekBreak(LONGLONG* pos, CLevelRuns::RunWalk* walk);
    // The frame's bytes after its break into m_bytes (m_byteCount of them), *pos after the last.
    void ReadFrameBytes(LONGLONG* pos, CLevelRuns::RunWalk* walk);
    // The stop bit of the byte whose bits are c from c.stop on, *pos where c.stop ends, and the byte
    // into *record; false where a low run reaches over the stop bit or the capture ends first.
    bool ReadStopBit(LONGLONG* pos, const CharacterBits& c, LinByteRecord* record, CLevelRuns::RunWalk* walk);
    // The byte of bits c whose stop bit begins `stop`, a high run, into *record.
    void TakeByte(const CharacterBits& c, const LevelRun& stop, LinByteRecord* record) const;
    // A frame longer than its bytes allow is shown whole; the trace says so.
    void TraceOverlongFrame(double bitSamples) const;
    void EmitByteRecord(const LinByteRecord& record, int type);
    void EmitFrameRecords();

    CLevelRuns m_runs;
    LONGLONG m_bit = 0;               // whole samples of one bit
    LONGLONG m_silenceEndsFrame = 0;  // samples of the longest frame's time: a silence this long ends one
    // The frame read last: its break (to the end of its delimiter's first bit) and its bytes, the
    // sync and identifier fields, then up to eight data bytes and the checksum.
    static constexpr size_t kHeaderBytes = 2;
    static constexpr size_t kMaxFrameBytes = kHeaderBytes + 9;
    LinByteRecord m_break;
    std::array<LinByteRecord, kMaxFrameBytes> m_bytes;
    size_t m_byteCount = 0;
    // A low run a byte read found where a start bit was due, for SeekBreak (a search back to it
    // would read it again).
    LevelRun m_breakRun;
    bool m_breakRead = false;
};
