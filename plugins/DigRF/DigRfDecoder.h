#pragma once
// The DigRF decoder: three one-channel lines (enable, clock, data). "Ctrl" decodes control
// frames (read/write bit, address, for reads a wait, data word); "RxTx" decodes sample packets
// (4-bit transmit words, or received I and Q words in three packings). It walks the capture
// edge by edge through the bus readers and appends the fields to the main and the Q timelines.
#include "DigRfSettings.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"

// Item types.
enum DigRfItem {
    kDigRfReadWriteItem = 1,  // 0 write, 1 read
    kDigRfAddressItem = 2,
    kDigRfWaitItem = 3,
    kDigRfDataItem = 4,
    kDigRfTxItem = 5,
    kDigRfIItem = 6,
    kDigRfQItem = 7,  // in the Q timeline
};

struct ItemStyle;

class CDigRfDecoder {
public:
    CBusReader clock, enable, data;
    ResultTimeline mainItems, qItems;

    void ApplySettings(const CDigRfSettings& settings);
    BOOL LoadBuses(const DecodeContext& context);
    BOOL Decode(const CDigRfSettings& settings, const DecodeContext& context);

    // The items of output row `output`, counted in the form's output rows.
    const ResultTimeline& OutputTimeline(int output) const { return output == 0 ? mainItems : qItems; }
    // How its item types look (in DigRfPlug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();

private:
    struct Field {
        LONGLONG start = 0, end = 0;
        int value = 0, bits = 0;
        void Push(bool bit)
        {
            value = (value << 1) | (bit ? 1 : 0);  // the first bit received is the most significant
            ++bits;
        }
    };
    // One frame (Ctrl) or one packet (RxTx) from position, emitted when it reads whole.
    void RunStep(LONGLONG* position);

    bool CtrlFrame(LONGLONG* position);
    bool CtrlRead(LONGLONG* position);
    bool ReadReadWriteBit(LONGLONG* position);
    bool ReadAddress(LONGLONG* position);
    bool ReadWait(LONGLONG* position);
    bool ReadCtrlData(LONGLONG* position);
    void CtrlEmit();

    bool RxTxFrame(LONGLONG* position);
    bool RxTxStart(LONGLONG* position);
    bool TxRead(LONGLONG* position);
    bool RxPairRead(LONGLONG* position);
    bool Rx16Read(LONGLONG* position);
    void RxTxEmit();

    // The clock's next change with the lines' levels there; false at the capture end.
    bool NextEdge(LONGLONG* position, ChannelMask* levels) const { return clock.NextSample(position, levels) != 0; }
    bool Bit(const CBusReader& line, const ChannelMask& levels) const { return line.ComposeValue(levels) == 1; }
    // The clock low (or high) from position on; false, the position at the capture end, when it never is.
    bool SeekClockLow(LONGLONG* position);

    const CDigRfSettings* m_settings = nullptr;
    LONGLONG m_captureEnd = 0;
    LONGLONG m_frameEnd = 0;
    LONGLONG m_period = 0;  // the clock period, from the capture's first two clock changes
    Field m_readWrite, m_address, m_wait, m_data, m_q;
};
