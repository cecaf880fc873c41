#pragma once
// The HDQ decoder: a host break, seven address bits and the read/write bit sent by the host, then
// eight data bits sent by the host (write) or the device (read), all least significant bit first
// and told apart by their low times. Each transaction becomes a frame item followed by its Break,
// Address, R/W and DATA items. Anything that does not fit is skipped edge by edge.
#include "HdqSettings.h"
#include "framework/BitVector.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"

enum HdqItemType { kHdqFrame = 1, kHdqBreak = 2, kHdqAddress = 3, kHdqDirection = 4, kHdqData = 5 };

// The time limits in samples.
struct HdqLimits {
    LONGLONG breakLow, recovery;
    LONGLONG hostOneMin, hostZeroMin, hostOneMax, hostZeroMax;
    LONGLONG deviceOneMin, deviceOneMax, deviceZeroMin, deviceZeroMax;
    LONGLONG bitCycleMin, deviceCycleMax, responseMin, responseMax, startDetectMin;
};
// The limits at a rate (samples per second) from the settings' texts.
HdqLimits ComputeHdqLimits(const CHDQSettings& settings, double sampleRate);

class CHDQDecoder {
public:
    CBusReader data;
    ResultTimeline items;

    // The whole capture at the rate given.
    void Decode(const CHDQSettings& settings, const DecodeContext& context, double sampleRate);

private:
    struct Span {
        LONGLONG start = 0, end = 0;
    };
    bool ReadBreak(LONGLONG* position);
    bool ReadAddress(LONGLONG* position);
    bool ReadDirection(LONGLONG* position);
    bool ReadData(LONGLONG* position);
    void EmitFrame();

    HdqLimits m_limits{};
    bool m_startDetect = false;
    LONGLONG m_end = 0;
    CBitVector m_bits{8};
    Span m_break, m_address, m_direction, m_data;
    int m_addressValue = 0, m_dataValue = 0, m_write = 0;
};
