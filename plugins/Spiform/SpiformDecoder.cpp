#include "SpiformDecoder.h"

#include "SelectWindow.h"

const char* SpiformCodeName(int code)
{
    switch (code) {
    case kSpiformWren: return "WREN";
    case kSpiformWrdi: return "WRDI";
    case kSpiformRdsr: return "RDSR";
    case kSpiformWrsr: return "WRSR";
    case kSpiformRead: return "READ";
    case kSpiformProgram: return "PROGRAM";
    case kSpiformSectorErase: return "SECERASE";
    case kSpiformChipErase: return "CHIPERASE";
    case kSpiformRdid: return "RDID";
    case kSpiformStatusValue: return "SRVAL";
    case kSpiformAddress: return "ADDR";
    case kSpiformData: return "DATA";
    case kSpiformDeviceCode: return "DEVICODE";
    case kSpiformError: return "ERR";
    default: return nullptr;
    }
}

void CSpiformDecoder::ApplySettings(const CSpiformSettings& settings)
{
    chipSelect.busIndex = settings.chipSelectBus;
    clock.busIndex = settings.clockBus;
    hold.busIndex = settings.holdBus;
    si.busIndex = settings.siBus;
    so.busIndex = settings.soBus;
}

BOOL CSpiformDecoder::LoadBuses(const DecodeContext& context)
{
    for (CBusReader* reader : {&chipSelect, &clock, &hold, &si, &so})
        if (!CheckBusWidth(*reader, 1, context)) return FALSE;
    return TRUE;
}

BOOL CSpiformDecoder::Decode(const DecodeContext& context)
{
    siItems.Clear();
    soItems.Clear();
    m_captureEnd = context.end;
    LONGLONG position = 0;
    // A capture that begins inside a frame skips it: its opcode is lost.
    if (chipSelect.IsLowAt(0) && !chipSelect.SeekHigh(&position)) return TRUE;
    while (position < m_captureEnd)
        DecodeCommandFrame(&position);
    return TRUE;
}

bool CSpiformDecoder::ReadBits(LONGLONG* position, LONGLONG limit, const CBusReader& line, int count, int* value) const
{
    *value = 0;
    // The bits are sampled on rising clock edges, where the clock then stands high: after the
    // first, the next rise is two changes on. The position is at the capture end on failure.
    if (!clock.SeekLow(position)) return false;
    for (int bit = 0; bit < count; ++bit) {
        ChannelMask levels;  // every line at the rising edge
        if ((bit > 0 && !clock.Next(position)) || !clock.NextSample(position, &levels)) return false;
        if (*position > limit) {
            *position = limit;
            return false;
        }
        *value = (*value << 1) | (line.ComposeValue(levels) != 0 ? 1 : 0);
    }
    return true;
}

bool CSpiformDecoder::ReadField(LONGLONG* position, LONGLONG frameEnd, bool fromSo, int count, int code)
{
    const LONGLONG start = *position;
    int value = 0;
    if (!ReadBits(position, frameEnd, fromSo ? so : si, count, &value)) return false;
    (fromSo ? soItems : siItems).Append(code, value, start, *position);
    return true;
}

bool CSpiformDecoder::DecodeCommandFrame(LONGLONG* position)
{
    // A frame: chip select low up to its rising edge; a frame still open at the capture end is not
    // decoded.
    LONGLONG frameEnd = 0;
    if (!NextSelectWindow(chipSelect, position, m_captureEnd, &frameEnd)) return false;
    const LONGLONG frameStart = *position;
    int opcode = 0;
    if (!ReadBits(position, frameEnd, si, 8, &opcode)) return false;
    opcode &= 0xF7;  // bit 3 does not tell the opcodes apart: 0x0B reads as READ
    const bool known = opcode < kSpiformStatusValue && SpiformCodeName(opcode) != nullptr;
    if (known) siItems.Append(opcode, opcode, frameStart, *position);
    bool whole = true;
    switch (opcode) {
    case kSpiformWrsr:
    case kSpiformRdsr: whole = ReadField(position, frameEnd, opcode == kSpiformRdsr, 8, kSpiformStatusValue); break;
    case kSpiformProgram:
    case kSpiformRead:
        whole = ReadField(position, frameEnd, false, 24, kSpiformAddress);
        // Data bytes up to the frame end; a trailing partial byte is not shown.
        while (whole && *position < frameEnd &&
               ReadField(position, frameEnd, opcode == kSpiformRead, 8, kSpiformData)) {}
        break;
    case kSpiformSectorErase: whole = ReadField(position, frameEnd, false, 24, kSpiformAddress); break;
    case kSpiformWrdi:
    case kSpiformWren:
    case kSpiformChipErase:
    case kSpiformRdid: break;
    default: siItems.Append(kSpiformError, 0, *position, frameEnd); break;
    }
    *position = frameEnd;
    return whole;
}
