#pragma once
// The Wiegand decoder: every bit is a low pulse on Data0 (a 0) or Data1 (a 1). Bits are read one by
// one, a frame is given up when the next pulse comes later than the inter-bit timeout, and each
// frame is cut by its format into a leading even parity bit, the OEM, FC and CC fields (or DATA
// blocks of the "other" format) and a trailing odd parity bit. Both lines are read change by change.
#include <vector>

#include "WiegandSettings.h"
#include "framework/BitVector.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"

enum WiegandItem {
    kWiegandFrameItem = 1,
    kWiegandEvenItem = 2,
    kWiegandOemItem = 3,
    kWiegandFcItem = 4,
    kWiegandCcItem = 5,
    kWiegandDataItem = 6,
    kWiegandOddItem = 7,
};

// The bit counts of a format; the fixed formats write theirs into the record.
void ApplyWiegandFormat(CWiegandSettings& settings);

struct ItemStyle;

class CWiegandDecoder {
public:
    CBusReader data0, data1;
    ResultTimeline frames;

    void ApplySettings(const CWiegandSettings& settings)
    {
        data0.busIndex = settings.data0Bus;
        data1.busIndex = settings.data1Bus;
    }
    BOOL LoadBuses(const DecodeContext& context)
    {
        return CheckBusWidth(data0, 1, context) && CheckBusWidth(data1, 1, context);
    }
    // The whole capture into frames; the fixed formats' bit counts go into the record.
    BOOL Decode(CWiegandSettings& settings, const DecodeContext& context);

    // The items of its one output row.
    const ResultTimeline& OutputTimeline(int) const { return frames; }
    // How its item types look (in WiegandPlug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();

private:
    struct Field {
        LONGLONG start = 0;
        LONGLONG end = 0;
        DWORD value = 0;
    };
    // The next low pulse of at least 3 samples on a line from pos: its start and end.
    void NextPulse(const CBusReader& line, LONGLONG pos, LONGLONG* start, LONGLONG* end) const;
    BOOL ReadBit(LONGLONG* pos, int* bit, LONGLONG* start, LONGLONG* end);
    BOOL ReadField(LONGLONG* pos, int bits, Field* field);
    BOOL ReadParity(LONGLONG* pos, Field* parity);
    BOOL ReadDataBlocks(LONGLONG* pos);
    void EmitFrame();

    LONGLONG m_end = 0;
    LONGLONG m_timeout = 0;
    bool m_blocks = false;
    int m_totalBits = 0;
    int m_blockBits = 1;
    int m_oemBits = 0, m_fcBits = 0, m_ccBits = 0;
    unsigned m_firstHalfBits = 0;
    Field m_even, m_oem, m_fc, m_cc, m_odd;
    std::vector<Field> m_data;
    CBitVector m_field{32}, m_firstHalf{32}, m_secondHalf{32};
};
