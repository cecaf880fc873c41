#pragma once
// The Epp decoder: frames on one asynchronous line, read as runs of constant level counted in
// bit times. A data frame is a frame head (low for 10 bit times), a buffer bit (high for one), the
// information characters and two CRC characters (start bit, 8 data bits LSB first, stop bit) and
// a frame tail (high for at least 10); an acknowledge frame is a head and a tail. CRCs are shown
// as received.
#include <vector>

#include "EppSettings.h"
#include "framework/BitVector.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"

enum EppItem {
    kEppDataFrame = 1,
    kEppAckFrame,
    kEppHead,
    kEppTail,
    kEppBufferBit,
    kEppStartBit,  // in the frame being read only
    kEppDataBits,  // in the frame being read only
    kEppInfo,
    kEppStopBit,  // in the frame being read only
    kEppCrc,
};

struct ItemStyle;

class CEppDecoder {
public:
    CBusReader line;
    ResultTimeline items;

    void ApplySettings(const CEppSettings& settings) { line.busIndex = settings.bus; }
    BOOL LoadBuses(const DecodeContext& context) { return CheckBusWidth(line, 1, context); }
    BOOL Decode(const CEppSettings& settings, const DecodeContext& context);

    // The items of its one output row.
    const ResultTimeline& OutputTimeline(int) const { return items; }
    // How its item types look (in EppPlug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();

private:
    bool ReadRun(LONGLONG* position);
    bool ReadFrameHead(LONGLONG* position);
    bool ReadAfterHead(LONGLONG* position);
    bool ReadStartBit(LONGLONG* position);
    bool ReadDataBits(LONGLONG* position);
    bool ReadStopBit(LONGLONG* position);
    bool ReadCharacters(LONGLONG* position, int count);
    bool ReadTail(LONGLONG* position);
    // One bit time of the current run as an item of the frame being read.
    void ConsumeBit(int type, int value);
    LONGLONG BitTimes(double count) const { return static_cast<LONGLONG>(count * m_samplesPerBit); }
    void EmitFrame();

    std::vector<ResultItem> m_pending;  // the frame being read
    CBitVector m_bits{32};
    LONGLONG m_captureEnd = 0;
    double m_samplesPerBit = 0;
    // The current run: where its unread part starts, where it ends, its level and bit times left.
    LONGLONG m_runStart = 0;
    LONGLONG m_runEnd = 0;
    int m_level = 0;
    LONGLONG m_bitsLeft = 0;
    bool m_acknowledge = false;
};
