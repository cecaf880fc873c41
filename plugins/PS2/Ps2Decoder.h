#pragma once
// The PS/2 decoder: frames in both directions on CLK and DATA. A device-to-host frame (start bit,
// 8 data bits LSB first, odd parity, stop bit) is read at the falling clock edges; a host-to-device
// frame follows the host's request to send (CLK held low for 100 us or more, DATA low) and is
// read at the rising edges, with the device's acknowledge pulse after the stop bit.
#include "Ps2Settings.h"
#include "framework/BusReader.h"
#include "framework/LineChanges.h"
#include "framework/ResultTimeline.h"

enum Ps2Item {
    kPs2Start = 1,
    kPs2Data,
    kPs2Parity,  // 1: odd parity holds, 0: parity error
    kPs2Stop,
    kPs2Ack,
    kPs2ToDevice,  // a host-to-device frame
    kPs2ToHost,    // a device-to-host frame
};

struct ItemStyle;

class CPs2Decoder {
public:
    CBusReader clock, data;
    ResultTimeline items;

    void ApplySettings(const CPs2Settings& settings)
    {
        clock.busIndex = settings.clockBus;
        data.busIndex = settings.dataBus;
    }
    BOOL LoadBuses(const DecodeContext& context)
    {
        return CheckBusWidth(clock, 1, context) && CheckBusWidth(data, 1, context);
    }
    BOOL Decode(const DecodeContext& context);

    // The items of its one output row.
    const ResultTimeline& OutputTimeline(int) const { return items; }
    // How its item types look (in Ps2Plug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();

    // The clock-phase limits of 7, 50, 100 and 500 us in samples at the sample rate.
    struct Limits {
        DWORD t7, t50, t100, t500;
    };
    static Limits LimitsFor(double sampleRate);

private:
    enum Wait { kWaitLow = 0, kWaitHigh = 1, kWaitChange = 2 };

    bool WaitClock(Wait kind, LONGLONG* position, LONGLONG* run);
    // The lines' levels at a position: from the sample of the clock's last change when the
    // position is that change, read from the capture otherwise.
    int ClockAt(LONGLONG position);
    int DataAt(LONGLONG position) const;
    // To the clock's next change, keeping its sample; false at the capture end.
    bool NextClockChange(LONGLONG* position);
    bool InBounds(LONGLONG run, DWORD low, DWORD high) const;
    bool ReadBit(LONGLONG* position, bool* bit);
    bool FindFrameStart(LONGLONG* position);
    bool ReadDataBits(LONGLONG* position);
    bool ReadStopBit(LONGLONG* position);
    void ReadAck(LONGLONG* position);
    void EmitFrame();

    int m_byte = 0;  // the data bits read so far, the first in bit 0
    Limits m_limits{};
    LONGLONG m_captureEnd = 0;
    bool m_toDevice = false;
    bool m_synced = false;
    int m_parity = 0;
    CLineChanges m_clockChanges;  // with DATA's level at each
    LONGLONG m_changeAt = -1;     // the clock's last change read, with both lines' levels there
    int m_clockAtChange = 0;
    int m_dataAtChange = 0;
    LONGLONG m_startBegin = 0, m_startEnd = 0, m_dataEnd = 0, m_parityEnd = 0, m_stopEnd = 0, m_ackEnd = 0;
};
