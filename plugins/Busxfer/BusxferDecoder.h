#pragma once
// The battery-charger message decoder: CAN data and remote frames read with the shared CAN bit
// layer, a run at a time, and one level up the fifteen messages a battery management system and
// an off-board charger exchange, recognised by their 29-bit identifiers, split into the J1939
// identifier sub-fields and their data bytes into named parameters.
#include "BusxferSettings.h"
#include "CanBits.h"
#include "framework/ResultTimeline.h"

// Item types of the Busxfer row; 22..56 are the message parameters, 58..72 the messages.
enum BusxferItem {
    kBxSof = 1,
    kBxSrr,
    kBxIde,
    kBxRtr,
    kBxR1,
    kBxR0,
    kBxAck,
    kBxEnd,
    kBxReserve,
    kBxIdBasic,
    kBxIdExtend,
    kBxId,
    kBxPriority,
    kBxDataPage,
    kBxPfHigh,
    kBxPfLow,
    kBxPduSpecific,
    kBxSourceAddress,
    kBxDlc,
    kBxData,
    kBxCrc,
    kBxFirstParameter = 22,
    kBxChargeCount = 22,
    kBxBatteryId = 23,
    kBxCellsInSeries = 24,
    kBxPlugNumber = 25,
    kBxChargerNumber = 26,
    kBxMaker = 27,
    kBxProtocolVersion = 28,
    kBxVin = 29,
    kBxBatteryType = 30,
    kBxDay = 31,
    kBxYear = 33,
    kBxLastParameter = 56,
    kBxOtherFrame = 57,
    kBxFirstMessage = 58,
    kBxBrm = 58,
    kBxCmtc = 61,
    kBxLastMessage = 72,
    kBxRemoteFrame = 73,
    kBxActiveError = 74,
    kBxPassiveError = 75,
    kBxOverload = 76,
};
inline constexpr int kBxMessageCount = kBxLastMessage - kBxFirstMessage + 1;
inline bool IsBusxferFieldItem(int type) { return type >= kBxSof && type <= kBxLastParameter; }

// The 29-bit identifier of message kind 58 + i.
extern const unsigned kBusxferMessageIds[kBxMessageCount];

struct ItemStyle;

class CBusxferDecoder {
public:
    CBusReader line;
    // Per frame: the whole-frame item, then its fields and parameters inside it; or one error or
    // overload item. Always ends with an item reaching the capture end.
    ResultTimeline frames;

    void ApplySettings(const CBusxferSettings& settings) { line.busIndex = settings.busIndex; }
    BOOL LoadBuses(const DecodeContext& context);
    // FALSE (traced) when no bit time follows from the sample rate and the bus frequency.
    BOOL Decode(const CBusxferSettings& settings, const DecodeContext& context);

    // The items of its one output row.
    const ResultTimeline& OutputTimeline(int) const { return frames; }
    // How its item types look (in BusxferPlug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();
    // The message kind (58..72) of a 29-bit identifier, 0 for any other.
    static int ClassifyIdentifier(unsigned identifier);

    // The frame walk reads its fields through these (see ReadCanFrame): count bits into the field
    // a run at a time; with stuffing a run of five equal bits makes the next run's first bit a
    // stuff bit and a longer run is a violation (the error frame is read).
    bool ReadBits(LONGLONG* pos, int field, int count, bool stuffing);
    // The frame's head, or withTail the whole frame, from the runs the bit layer's walk holds
    // (ReadHeldCanFrame), where they give it, with the decoder's run state left as ReadBits
    // leaves it; false, nothing moved, where they do not.
    bool ReadHeldFrame(LONGLONG* pos, int* kind, bool* extended, bool withTail);
    void SaveFrameStart() { m_atSof = {m_runBits, m_stuffPending}; }
    void RestoreFrameStart()
    {
        m_runBits = m_atSof.runBits;
        m_stuffPending = m_atSof.stuffPending;
    }

private:
    bool NextRun(LONGLONG* pos);
    bool SeekFrameStart(LONGLONG* pos);
    bool ReadErrorFrame(LONGLONG* pos, int field);
    void EmitFrameRecords(bool detail);
    void AppendField(int field, int type);
    void Push(int type, int value, LONGLONG start, LONGLONG end) { frames.Push({type, value, start, end}); }
    void SplitBaseIdentifier();
    void SplitIdentifierExtension();
    // The data items of one message; false when the DLC is below the bytes it needs.
    bool ParseMessage(int kind);

    CCanBitLayer m_bits;
    int m_runBits = 0;  // the whole bit count of the current run
    bool m_stuffPending = false;
    struct {
        int runBits;
        bool stuffPending;
    } m_atSof{};  // the two above at the SOF of the frame being read
    int m_kind = kCanDataFrame;
    bool m_extended = false;
};
