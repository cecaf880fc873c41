#pragma once
// The USB 1.1 decoder: reads the line states of DATA- and DATA+ run by run, undoes the NRZI code
// and the bit stuffing, and turns low-speed and full-speed packets (SYNC, PID, token, SOF, data
// and handshake bodies, EOP), bus resets and PRE packets into packet items with their fields.
// CRC fields are shown as received, not checked.
#include <cstdint>
#include <vector>

#include "UsbSettings.h"
#include "framework/BusReader.h"
#include "framework/LineChanges.h"
#include "framework/ResultTimeline.h"

// Item types: fields 1 to 11, packets 12 to 18.
enum UsbItem {
    kUsbSync = 1,
    kUsbPid,
    kUsbAddr,
    kUsbEndp,
    kUsbFrameNumber,
    kUsbData,
    kUsbCrc,
    kUsbEop,
    kUsbPreField,
    kUsbError,
    kUsbReset,
    kUsbTokenPacket,
    kUsbSofPacket,
    kUsbDataPacket,
    kUsbHandshakePacket,
    kUsbPrePacket,
    kUsbErrorPacket,
    kUsbResetPacket,
};

// The values of error items.
enum UsbError {
    kUsbBadSync = 0,     // the SYNC bits are not seven zeros and a one
    kUsbBadPid,          // the check nibble is not the PID's complement
    kUsbNoEop,           // no SE0 within 32 bits, or mixed bits before it
    kUsbLongEop,         // an SE0 over 3 bit times (or a reset) where the EOP belongs
    kUsbShortRun,        // a line run shorter than half a bit time
    kUsbSe1,             // both lines high
    kUsbSe0InField,      // SE0 while a field was read
    kUsbStuffViolation,  // more than six ones in a row inside a field
};

struct ItemStyle;

class CUsbDecoder {
public:
    CBusReader dataMinus, dataPlus;
    ResultTimeline items;

    void ApplySettings(const CUsbSettings& settings);
    BOOL LoadBuses(const CUsbSettings& settings, const DecodeContext& context);
    BOOL Decode(const CUsbSettings& settings, const DecodeContext& context);

    // The items of its one output row.
    const ResultTimeline& OutputTimeline(int) const { return items; }
    // How its item types look (in UsbPlug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();

private:
    // The states numbered as the lines' levels (DATA- in bit 0, DATA+ in bit 1): 0 is D- high D+
    // low, 1 D- low D+ high.
    enum LineState { kSe0 = 0, kState0, kState1, kSe1 };
    enum ReadResult { kReadFailed = 0, kReadAll, kReadToEop, kReadToReset };

    void InitDecode(const CUsbSettings& settings, const DecodeContext& context);
    // The line run from *position on into m_run, *position to its end; false at the capture end.
    bool ReadLineRun(LONGLONG* position) { return m_runs.Next(position, &m_run); }
    bool FindSyncStart(LONGLONG* position);
    void UseBitTime(bool low) { m_runs.MeasureBy(low ? m_lowRuns : m_configuredRuns); }
    ReadResult ReadBits(LONGLONG* position, LONGLONG* fieldStart, int count, bool unstuff);
    // ReadLineRun for a field: kReadAll for a run of bits, else what ends the field.
    ReadResult ReadFieldRun(LONGLONG* position);
    ReadResult EndField();  // the same for a run that is no bits
    void AddPending(LONGLONG start, LONGLONG end, int value, int type);
    void FlushPacket(int packetType);
    bool FindIdle(LONGLONG* position);
    void ReadPacket(LONGLONG* position);
    bool ReadSync(LONGLONG* position);
    bool ReadPid(LONGLONG* position, int* pid);
    bool ReadField(LONGLONG* position, int bits, int type);
    bool ReadEop(LONGLONG* position);
    bool DecodeBody(int pid, LONGLONG* position);
    bool DecodeData(LONGLONG* position);
    void Recover(LONGLONG* position);

    // The line pair's runs, measured at the bit time being read (UseBitTime).
    CPairRuns m_runs;                   // DATA- is the first line, DATA+ the second
    std::vector<ResultItem> m_pending;  // the packet being read
    // The bits of the field being read, the first one read in bit 0 (at most 32).
    struct FieldBits {
        uint64_t value = 0;
        unsigned length = 0;
        void Clear() { value = length = 0; }
        void PushZero() { ++length; }
        void PushOnes(unsigned count)
        {
            value |= ((uint64_t{1} << count) - 1) << length;
            length += count;
        }
        // All zeros (or none) or all ones.
        bool IsEven() const { return value == 0 || value == (uint64_t{1} << length) - 1; }
    } m_bits;
    bool m_fullSpeed = true;
    bool m_ignoreSof = true;
    LONGLONG m_captureEnd = 0;
    double m_lowBitTime = 0;
    double m_configuredBitTime = 0;
    CRunBitTable m_configuredRuns, m_lowRuns;  // the runs measured at each bit time
    LONGLONG m_resetLimit = 0;
    LONGLONG m_glitchLimit = 0;
    CPairRuns::BitRun m_run;  // the last line run read (its levels a LineState) ...
    int m_consumed = 0;       // ... and how many of its bits are used
};
