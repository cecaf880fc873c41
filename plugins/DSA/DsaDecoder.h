#pragma once
// CDsaDecoder: frames of the three-wire handshake bus (STB strobe, ACK acknowledge, DATA), all
// three active low. A frame is a start condition, an 8-bit command, an 8-bit data byte and an
// acknowledge; each bit and the acknowledge are four-phase handshakes of STB and ACK.
#include "DsaSettings.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"

// Item types of the DSA row (0 is the idle filler).
enum DsaItemType { kDsaStart = 1, kDsaCommand = 2, kDsaData = 3, kDsaAck = 4 };

// One classified handshake.
enum DsaEventKind {
    kDsaBit0 = 0,
    kDsaBit1 = 1,
    kDsaStartCondition = 2,
    kDsaAcknowledge = 3,
    kDsaNegativeAcknowledge = 4,
    kDsaNoEvent = 5,
};

struct DSAEvent {
    int kind = kDsaNoEvent;
    LONGLONG start = 0;
    LONGLONG end = 0;
};

// A low pulse of one line: from its falling edge to the following rising edge.
struct LowPulse {
    LONGLONG start = 0;
    LONGLONG end = 0;
    bool found = false;
};

struct ItemStyle;

class CDsaDecoder {
public:
    CBusReader data, stb, ack;
    ResultTimeline items;

    void ApplySettings(const CDSASettings& s);
    BOOL LoadBuses(const DecodeContext& context);
    BOOL Decode(const DecodeContext& context);

    // The items of its one output row.
    const ResultTimeline& OutputTimeline(int) const { return items; }
    // How its item types look (in DsaPlug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();

    // The next low pulse that begins after `from` (one in progress at `from` is passed over).
    LowPulse FindLowPulse(const CBusReader& line, LONGLONG from) const;
    // Classifies the handshake after `position` and moves past it; false at the end of the
    // handshakes (position then at the capture end).
    bool NextEvent(LONGLONG* position, DSAEvent* event) const;

private:
    struct Field {
        int value = 0;
        LONGLONG start = 0;
        LONGLONG end = 0;
    };
    bool ReadByte(LONGLONG* position, Field* field) const;
    bool ReadAck(LONGLONG* position, DSAEvent* ack) const;
    void EmitFrame(const DSAEvent& start, const Field& command, const Field& dataByte, const DSAEvent& ack);

    LONGLONG m_end = 0;
};
