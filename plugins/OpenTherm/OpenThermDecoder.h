#pragma once
// The OpenTherm decoder: each line is read one bit cell at a time, a cell being accepted when the
// line's first edge after its start comes about half a bit time later (the mid-cell transition of
// the line code) and carrying the level at its start. A frame is a start bit, a parity bit, three
// message-type bits, four spare bits, eight data-id bits, the data value and a stop bit; each field
// of a well-formed frame becomes one item of the line's timeline.
#include "OpenThermSettings.h"
#include "framework/BitVector.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"

enum OpenThermItem {
    kOtStart = 1,
    kOtParity = 2,
    kOtMsgType = 3,
    kOtSpare = 4,
    kOtDataId = 5,
    kOtData = 6,
    kOtStop = 7,
};

// "READ-DATA" ... "UNKNOWN-DATA-ID" for message types 0 to 7, empty otherwise.
CString MsgTypeName(LONGLONG value);

struct OpenThermLine {
    CBusReader reader;
    ResultTimeline items;
};

struct ItemStyle;

class COpenThermDecoder {
public:
    OpenThermLine lines[2];  // RXD, TXD

    void ApplySettings(const COpenThermSettings& settings);
    BOOL LoadBuses(const COpenThermSettings& settings, const DecodeContext& context);
    // Both lines in use. FALSE (nothing decoded) for settings OpenThermSettingsProblem refuses.
    BOOL Decode(const COpenThermSettings& settings, const DecodeContext& context);

    // The items of output row `output`, counted in the form's output rows.
    const ResultTimeline& OutputTimeline(int output) const { return lines[static_cast<size_t>(output)].items; }
    // How its item types look (in OpenThermPlug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();

private:
    struct Field {
        LONGLONG start = 0, end = 0;
        int value = 0;
    };
    void DecodeLine(OpenThermLine& line);
    BOOL ReadBit(LONGLONG* position, bool* bit);
    BOOL ReadStartBit(LONGLONG* position);
    BOOL ReadFrame(LONGLONG* position);
    // count bits into bits (emptied first) as the field's record; FALSE when a cell fails or a bit
    // has another level than `required` (-1: any).
    BOOL ReadField(LONGLONG* position, int count, CBitVector& bits, Field& field, int required = -1);
    int ParityValue() const;
    void EmitFrame(ResultTimeline& items) const;

    const CBusReader* m_reader = nullptr;
    LONGLONG m_captureEnd = 0;
    double m_bitTime = 1;  // samples per cell
    LONGLONG m_cellStart = 0;
    LONGLONG m_restart = 0;
    int m_dataBits = 8;
    int m_parity = kOpenThermEvenCheck;
    bool m_detail = true;
    CBitVector m_msgType{32}, m_spare{32}, m_dataId{32}, m_data{kOpenThermMaxDataBits}, m_one{32};
    Field m_start, m_parityBit, m_msgTypeField, m_spareField, m_dataIdField, m_dataField, m_stop;
};
