#include "ISO7816Decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

const char* const kIsoFieldNames[kIsoFieldCount] = {
    "TS", "T0",   "TA",   "TA1",  "TA2",  "TB",   "TB1",  "TB2", "TC",   "TC1", "TC2", "TD",
    "K",  "TCK",  "PPST", "PPS0", "PPS1", "PPS2", "PPS3", "PCK", "CLA",  "INS", "P1",  "P2",
    "P3", "NULL", "ACK",  "SW1",  "SW2",  "NAD",  "PCB",  "LEN", "DATA", "EDC",
};

namespace {

// Clock-rate conversion and baud-rate adjustment factors, indexed by the nibbles of TA1 / PPS1.
constexpr unsigned kFi[16] = {372, 372, 558, 744, 1116, 1488, 1860, 372, 372, 512, 768, 1024, 1536, 2048, 372, 372};
constexpr unsigned kDi[16] = {1, 1, 2, 4, 8, 16, 32, 1, 12, 20, 1, 1, 1, 1, 1, 1};

constexpr LONGLONG kLongPulseEtu = 12;  // more than a character's idle guard: the line is between packets
constexpr int kMaxBlockData = 255;

}  // namespace

LONGLONG IsoSamplesPerEtu(const CString& baud, double sampleRate)
{
    CString text = baud;
    text.MakeLower();
    if (text.IsEmpty()) return 1;
    const char last = text[text.GetLength() - 1];
    double multiplier = 1;
    int digits = text.GetLength();
    if (last < '0' || last > '9') {
        --digits;  // a unit letter; one that is none of k, m, g counts as 1
        if (last == 'k') multiplier = 1e3;
        if (last == 'm') multiplier = 1e6;
        if (last == 'g') multiplier = 1e9;
    }
    const CString number = text.Left(digits);
    if (number.IsEmpty()) return 1;
    char* stop = nullptr;
    const double rate = std::strtod(number.GetString(), &stop);
    if (stop != number.GetString() + digits || !(rate > 0)) return 1;
    const double samples = sampleRate / (rate * multiplier);
    if (!(samples >= 1) || samples > 9.2e18) return 1;
    return static_cast<LONGLONG>(samples);
}

unsigned IsoEtuFromFiDi(int byte) { return kFi[(byte >> 4) & 0x0F] / kDi[byte & 0x0F]; }

void CISO7816Decoder::ApplySettings(const CISO7816Settings& settings)
{
    clk.busIndex = settings.clkBus;
    io.busIndex = settings.ioBus;
    rst.busIndex = settings.rstBus;
}

BOOL CISO7816Decoder::LoadBuses(const DecodeContext& context)
{
    return CheckBusWidth(clk, 1, context) && CheckBusWidth(io, 1, context) && CheckBusWidth(rst, 1, context);
}

void CISO7816Decoder::PrepareDecode(const DecodeContext& context)
{
    frames.Clear();
    packets.Clear();
    m_fields.clear();
    m_end = context.end;
    m_cycleStart = m_cycleEnd = 0;
    m_protocol = m_settings->protocol;
    m_samplesPerEtu = IsoSamplesPerEtu(m_settings->baud, context.sampleRate);
    m_levelKnownAt = -1;
    m_ioWalk = CChangeWalk(&io);
    m_clockChanges.Start(clk, context);
    ForgetRun();
}

BOOL CISO7816Decoder::Decode(CISO7816Settings& settings, const DecodeContext& context)
{
    m_settings = &settings;
    PrepareDecode(context);
    LONGLONG pos = 0;
    if (rst.IsHighAt(0)) {
        // The card is out of reset at the start: what runs before the first reset is read from
        // the first long idle run on, unless only reset cycles are wanted.
        if (!rst.Next(&pos)) pos = m_end;
        if (!settings.analyseAfterReset) DecodeBeforeReset(0, pos);
    }
    while (pos < m_end) {
        const LONGLONG start = pos;
        // A reset cycle lasts up to the next assertion of RST (its falling edge).
        if (!rst.NextFall(&pos)) pos = m_end;
        DecodeResetCycle(start, pos);
    }
    return TRUE;
}

void CISO7816Decoder::DecodeResetCycle(LONGLONG start, LONGLONG end)
{
    m_cycleStart = start;
    m_cycleEnd = end;
    ForgetRun();
    LONGLONG pos = start;
    if (!ReadAtr(&pos)) EmitPacket(kIsoErrorPacket);
    ReadPackets(&pos);
}

void CISO7816Decoder::DecodeBeforeReset(LONGLONG start, LONGLONG end)
{
    m_cycleStart = start;
    m_cycleEnd = end;
    ForgetRun();
    LONGLONG pos = start;
    const bool found = SeekLongPulse(&pos, m_cycleEnd, kLongPulseEtu, LongPulseStop::kRunEnd, [this](LONGLONG* at) {
        m_runLength = 0;
        ReadLevelRun(at);
        return MeasuredRun{m_runStart, m_runEnd, m_runLength};
    });
    if (!found) return;
    ForgetRun();
    ReadPackets(&pos);
}

void CISO7816Decoder::ReadPackets(LONGLONG* pos)
{
    while (*pos < m_cycleEnd) {
        const bool read = m_protocol == kIsoProtocolT1 ? ReadT1Block(pos) : ReadT0Command(pos);
        // The fields read so far make an error packet; decoding goes on where the reading stopped.
        if (!read) EmitPacket(kIsoErrorPacket);
    }
}

LONGLONG CISO7816Decoder::RunEtu()
{
    const LONGLONG samples = m_runEnd - m_runStart;
    if (m_settings->timingMode == kIsoDefaultBaud) return (samples + m_samplesPerEtu / 2) / m_samplesPerEtu;
    // Clock-counted: the CLK falling edges from the run's start up to the first at or after its
    // end, rounded to whole etu from a third of an etu on.
    const LONGLONG etu = std::max(m_settings->etu, 1);
    const LONGLONG cycles = CountFallsUpTo(m_clockChanges, m_runStart, m_runEnd);
    return (cycles + etu / 3) / etu;
}

bool CISO7816Decoder::ReadLevelRun(LONGLONG* pos)
{
    if (*pos >= m_cycleEnd) return false;
    m_runStart = *pos;
    // Runs usually follow one another: the level at a run's start is then known from the change
    // that ended the run before, without reading the sample.
    m_runLevel = *pos == m_levelKnownAt ? m_knownLevel : io.IsHighAt(*pos) != FALSE;
    auto nextChange = [this](LONGLONG at) {
        int level = 0;
        if (!m_ioWalk.Next(&at, &level) || at > m_cycleEnd) return m_cycleEnd;
        m_levelKnownAt = at;
        m_knownLevel = level != 0;
        return at;
    };
    LONGLONG end = nextChange(*pos);
    if (m_settings->timingMode == kIsoDefaultBaud) {
        // A pulse shorter than a quarter etu is a glitch: the run takes it and the pulse of its own
        // level after it.
        while (end < m_cycleEnd) {
            const LONGLONG glitchEnd = nextChange(end);
            if (glitchEnd - end >= m_samplesPerEtu / 4) break;
            end = nextChange(glitchEnd);
        }
    }
    m_runEnd = end;
    *pos = end;
    m_runLength = RunEtu();
    return m_runLength != 0;
}

void CISO7816Decoder::ForgetRun()
{
    m_runStart = m_runEnd = -1;
    m_runLength = 0;
    m_consumed = 0;
}

bool CISO7816Decoder::ReadBits(LONGLONG* pos, LONGLONG* start, LONGLONG* end, unsigned count)
{
    m_bits.Clear();
    const bool inRun = *pos >= m_runStart && *pos < m_runEnd && m_consumed < m_runLength;
    if (inRun) {
        *start = m_runStart + (m_runEnd - m_runStart) / m_runLength * m_consumed;
        *pos = m_runEnd;
    } else {
        *start = *pos;
        m_consumed = m_runLength;  // a run behind the position gives no bits
    }
    unsigned pushed = 0;
    while (pushed < count) {
        if (m_consumed >= m_runLength) {
            m_consumed = m_runLength = 0;
            if (!ReadLevelRun(pos)) return false;
        }
        const unsigned take = static_cast<unsigned>(std::min<LONGLONG>(count - pushed, m_runLength - m_consumed));
        m_bits.PushBits(m_runLevel, take);
        m_consumed += take;
        pushed += take;
    }
    *end = m_consumed >= m_runLength ? m_runEnd : m_runStart + (m_runEnd - m_runStart) / m_runLength * m_consumed;
    *pos = *end;
    return true;
}

bool CISO7816Decoder::SeekStartBit(LONGLONG* pos)
{
    for (;;) {
        if (!io.SeekLow(pos)) return false;
        ForgetRun();
        if (!ReadBits(pos, &m_startBitStart, &m_startBitEnd, 1)) return false;
        if (!m_bits.TestBit(0)) return true;
    }
}

bool CISO7816Decoder::ReadCharacter(LONGLONG* pos)
{
    if (!SeekStartBit(pos)) return false;
    LONGLONG ignored = 0;
    // Direct convention: the first data bit is the least significant (TS 3F's inverse convention
    // is not applied).
    if (!ReadBits(pos, &ignored, &m_dataEnd, 8)) return false;
    m_byte = static_cast<int>(m_bits.ToUInt() & 0xFF);
    if (!ReadBits(pos, &ignored, &m_parityEnd, 1)) return false;
    m_parity = m_bits.TestBit(0) ? 1 : 0;
    // The guard time: a receiver that found a parity error holds I/O low there.
    LONGLONG guardEnd = 0;
    if (!ReadBits(pos, &ignored, &guardEnd, 1)) return false;
    EmitCharacter(m_bits.TestBit(0));
    return true;
}

void CISO7816Decoder::EmitCharacter(bool accepted)
{
    if (!(m_startBitStart < m_startBitEnd && m_startBitEnd < m_dataEnd && m_dataEnd < m_parityEnd)) return;
    frames.Append(accepted ? kIsoRightFrame : kIsoErrorFrame, 0, m_startBitStart, m_parityEnd);
    frames.Push({kIsoStartBitItem, 0, m_startBitStart, m_startBitEnd});
    frames.Push({kIsoDataItem, m_byte, m_startBitEnd, m_dataEnd});
    frames.Push({kIsoParityItem, m_parity, m_dataEnd, m_parityEnd});
}

bool CISO7816Decoder::ReadField(LONGLONG* pos, IsoField field, int* value)
{
    if (!ReadCharacter(pos)) return false;
    AddField(field, m_byte, m_startBitStart, m_parityEnd);
    if (value != nullptr) *value = m_byte;
    return true;
}

void CISO7816Decoder::AddField(IsoField field, int value, LONGLONG start, LONGLONG end)
{
    m_fields.push_back({IsoFieldType(field), value, start, end});
}

void CISO7816Decoder::EmitPacket(IsoPacketKind kind)
{
    if (m_fields.empty()) return;
    packets.Append(kind, 0, m_fields.front().start, m_fields.back().end);
    for (const ResultItem& field : m_fields)
        packets.Push(field);
    m_fields.clear();
}

void CISO7816Decoder::ModifyTiming(int protocol, int fiDi)
{
    if (!m_settings->autoModify) return;
    // Only the protocols the plug-in decodes are kept, so the record stays one it can load.
    if (protocol == kIsoProtocolT0 || protocol == kIsoProtocolT1) m_settings->protocol = protocol;
    m_settings->etu = static_cast<int>(IsoEtuFromFiDi(fiDi));
}

bool CISO7816Decoder::ReadAtr(LONGLONG* pos)
{
    m_fields.clear();
    if (m_settings->autoModify) m_settings->etu = static_cast<int>(kFi[0]);
    // The card answers once RST is released.
    if (!rst.SeekHigh(pos)) *pos = m_end;
    *pos = std::min(*pos, m_cycleEnd);
    frames.Append(kIsoResetItem, 0, m_cycleStart, *pos);
    int t0 = 0, ta1 = 0, td1 = 0;
    if (!ReadField(pos, kIsoTS) || !ReadField(pos, kIsoT0, &t0)) return false;
    int ta2 = -1;
    if (!ReadInterfaceBytes(pos, t0, &ta1, &td1)) return false;
    for (const ResultItem& field : m_fields)
        if (field.type == IsoFieldType(kIsoTA2)) ta2 = field.value;
    for (int k = 0; k < (t0 & 0x0F); ++k)
        if (!ReadField(pos, kIsoK)) return false;
    if ((td1 & 0x0F) != 0 && !ReadField(pos, kIsoTCK)) return false;
    ModifyTiming(td1 & 0x0F, ta1);
    EmitPacket(kIsoAtrPacket);
    // A TA2 of 0 announces the specific mode's negotiation: a PPS request and its response.
    if ((td1 & 0x10) && ta2 == 0) return ReadPps(pos) && ReadPps(pos);
    return true;
}

bool CISO7816Decoder::ReadInterfaceBytes(LONGLONG* pos, int t0, int* ta1, int* td1)
{
    // Each TDi's high nibble says which of TA, TB, TC and TD follow.
    struct Group {
        IsoField ta, tb, tc;
    };
    const Group groups[] = {{kIsoTA1, kIsoTB1, kIsoTC1}, {kIsoTA2, kIsoTB2, kIsoTC2}, {kIsoTA, kIsoTB, kIsoTC}};
    int indicator = t0;
    for (int i = 0;; ++i) {
        const Group& g = groups[std::min(i, 2)];
        int ta = 0, td = 0;
        if ((indicator & 0x10) && !ReadField(pos, g.ta, &ta)) return false;
        if ((indicator & 0x20) && !ReadField(pos, g.tb)) return false;
        if ((indicator & 0x40) && !ReadField(pos, g.tc)) return false;
        if (i == 0) *ta1 = (indicator & 0x10) ? ta : 0;
        if (!(indicator & 0x80)) return true;
        if (!ReadField(pos, kIsoTD, &td)) return false;
        if (i == 0) *td1 = td;
        if (td == 0) return true;
        indicator = td;
    }
}

bool CISO7816Decoder::ReadPps(LONGLONG* pos) { return ReadField(pos, kIsoPPST) && ReadPpsAfterPpst(pos); }

bool CISO7816Decoder::ReadPpsAfterPpst(LONGLONG* pos)
{
    int pps0 = 0, pps1 = 0;
    if (!ReadField(pos, kIsoPPS0, &pps0)) return false;
    if ((pps0 & 0x10) && !ReadField(pos, kIsoPPS1, &pps1)) return false;
    if ((pps0 & 0x20) && !ReadField(pos, kIsoPPS2)) return false;
    if ((pps0 & 0x40) && !ReadField(pos, kIsoPPS3)) return false;
    if (!ReadField(pos, kIsoPCK)) return false;
    ModifyTiming(pps0 & 0x0F, pps1);
    EmitPacket(kIsoPpsPacket);
    return true;
}

bool CISO7816Decoder::ReadT0Command(LONGLONG* pos)
{
    if (!ReadCharacter(pos)) return false;
    if (m_byte == 0xFF) {
        // PPSS: the terminal asks for a PPS exchange; the character read is its first byte.
        AddField(kIsoPPST, m_byte, m_startBitStart, m_parityEnd);
        return ReadPpsAfterPpst(pos);
    }
    AddField(kIsoCLA, m_byte, m_startBitStart, m_parityEnd);
    int ins = 0, p3 = 0;
    if (!ReadField(pos, kIsoINS, &ins) || !ReadField(pos, kIsoP1) || !ReadField(pos, kIsoP2) ||
        !ReadField(pos, kIsoP3, &p3))
        return false;
    int transferred = 0;
    for (;;) {
        if (!ReadCharacter(pos)) return false;
        const int procedure = m_byte;
        const int versusIns = (procedure ^ ins) & 0xFE;
        if (procedure == 0x60) {
            AddField(kIsoNULL, procedure, m_startBitStart, m_parityEnd);  // the card asks for more time
        } else if (versusIns == 0) {
            // ACK: all remaining data bytes follow.
            AddField(kIsoACK, procedure, m_startBitStart, m_parityEnd);
            for (; transferred < p3; ++transferred)
                if (!ReadField(pos, kIsoDATA)) return false;
        } else if (versusIns == 0xFE) {
            // The complement of INS: one data byte follows.
            AddField(kIsoACK, procedure, m_startBitStart, m_parityEnd);
            if (!ReadField(pos, kIsoDATA)) return false;
            ++transferred;
        } else if ((procedure & 0xF0) == 0x60 || (procedure & 0xF0) == 0x90) {
            AddField(kIsoSW1, procedure, m_startBitStart, m_parityEnd);
            if (!ReadField(pos, kIsoSW2)) return false;
            EmitPacket(kIsoCommandPacket);
            return true;
        }
        // Any other byte is not a procedure byte and is passed over.
    }
}

bool CISO7816Decoder::ReadEdc(LONGLONG* pos)
{
    int first = 0;
    if (!ReadCharacter(pos)) return false;
    first = m_byte;
    const LONGLONG start = m_startBitStart;
    int value = first;
    if (m_settings->blockEnd == kIsoCrc) {
        // A CRC is two characters, the high byte first.
        if (!ReadCharacter(pos)) return false;
        value = first * 256 + m_byte;
    }
    AddField(kIsoEDC, value, start, m_parityEnd);
    return true;
}

bool CISO7816Decoder::ReadT1Block(LONGLONG* pos)
{
    int pcb = 0, length = 0;
    if (!ReadField(pos, kIsoNAD) || !ReadField(pos, kIsoPCB, &pcb)) return false;
    if (!ReadField(pos, kIsoLEN, &length)) return false;
    const bool rBlock = (pcb & 0xC0) == 0x80;
    if (!rBlock)
        for (int i = 0; i < std::min(length, kMaxBlockData); ++i)
            if (!ReadField(pos, kIsoDATA)) return false;
    if (!ReadEdc(pos)) return false;
    EmitPacket(rBlock ? kIsoRBlock : (pcb & 0xC0) == 0xC0 ? kIsoSBlock : kIsoIBlock);
    return true;
}
