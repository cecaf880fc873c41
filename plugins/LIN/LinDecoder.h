#pragma once
// The LIN decoder: break, sync field, protected identifier and response bytes, the last response
// byte shown as the checksum. Bytes are read from runs of whole bit times like CAN's, at the level
// each run starts with. Parity, sync value and checksum are reported, never checked.
#include <vector>

#include "CanBits.h"
#include "LinSettings.h"
#include "framework/BusReader.h"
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

// What reading a byte field found.
enum LinByteResult { kLinNoByte = 0, kLinByte = 1, kLinBreakInstead = 2 };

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
    // bit layer's walk, which it holds.
    void ReadFrames(double bitSamples);
    // The next break and its delimiter from *pos on, into m_break, or from the low run a byte read
    // found instead of a start bit; false (*pos at the capture end) when there is none.
    bool SeekBreak(LONGLONG* pos, CCanBitLayer::RunWalk* walk);
    // The sync and identifier fields after a break; false when they are not both there.
    bool ReadHeader(LONGLONG* pos, CCanBitLayer::RunWalk* walk);
    // ReadByteField within a frame whose last byte ended at previousEnd: kLinByte for a byte of the
    // frame, idle after it or not; kLinNoByte (*pos back where it began) for one after a silence
    // that ends the frame.
    LinByteResult ReadFrameByte(LONGLONG* pos, LinByteRecord* record, LONGLONG previousEnd,
                                CCanBitLayer::RunWalk* walk);
    // One byte field from *pos on.
    LinByteResult ReadByteField(LONGLONG* pos, LinByteRecord* record, CCanBitLayer::RunWalk* walk);
    // Its start and data bits into *record when the walk holds their runs, each a short run of
    // whole bits (most bytes), with *stop the run the stop bit is due in; false, nothing moved,
    // where it does not.
    bool ReadHeldByteBits(LONGLONG* pos, LinByteRecord* record, LevelRun* stop, CCanBitLayer::RunWalk* walk);
    // The same run by run, for any runs: kLinNoByte (*pos anywhere) where the capture ends or a
    // low run reaches over the stop bit; kLinBreakInstead, *pos after it, for a low run too long
    // for a start bit, which the next SeekBreak takes up.
    LinByteResult ReadByteBits(LONGLONG* pos, LinByteRecord* record, LevelRun* stop, CCanBitLayer::RunWalk* walk);
    // A frame longer than its bytes allow is shown whole; the trace says so.
    void TraceOverlongFrame(double bitSamples) const;
    void EmitByteRecord(const LinByteRecord& record, int type);
    void EmitFrameRecords();

    CCanBitLayer m_runs;
    LONGLONG m_bit = 0;  // whole samples of one bit
    LinByteRecord m_break, m_sync, m_id;
    LONGLONG m_silenceEndsFrame = 0;  // samples of the longest frame's time: a silence this long ends one
    std::vector<LinByteRecord> m_response;
    // A low run a byte read found where a start bit was due, for SeekBreak (a search back to it
    // would read it again).
    LevelRun m_breakRun;
    bool m_breakRead = false;
};
