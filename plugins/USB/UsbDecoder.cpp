#include "UsbDecoder.h"

#include <algorithm>
#include <cmath>

namespace {

// The bit times as the single-precision constants 6.6666666e-7 s (1.5 Mbit/s) and 8.333333e-8 s
// (12 Mbit/s) give them.
constexpr double kLowSpeedBitSeconds = 6.666666649834951e-07;
constexpr double kFullSpeedBitSeconds = 8.333333312293689e-08;
constexpr double kGlitchShare = 0.3;  // a line segment this much of a bit time long is absorbed
constexpr int kMaxRunBits = 7;        // six ones after a change; a seventh is a stuffing violation
constexpr double kMaxEopBits = 3.0;
constexpr double kIdleBits = 7.0;  // more bit times without a change is an idle line
constexpr int kSyncValue = 0x80;   // seven zeros, then a one
constexpr int kPre = 12;

enum Pid {
    kPidOut = 1,
    kPidAck = 2,
    kPidData0 = 3,
    kPidPing = 4,
    kPidSof = 5,
    kPidNyet = 6,
    kPidData2 = 7,
    kPidIn = 9,
    kPidNak = 10,
    kPidData1 = 11,
    kPidSetup = 13,
    kPidStall = 14,
    kPidMdata = 15,
};

}  // namespace

void CUsbDecoder::ApplySettings(const CUsbSettings& settings)
{
    dataMinus.busIndex = settings.dataMinusBus;
    dataPlus.busIndex = settings.dataPlusBus;
}

BOOL CUsbDecoder::LoadBuses(const CUsbSettings&, const DecodeContext& context)
{
    return CheckBusWidth(dataMinus, 1, context) && CheckBusWidth(dataPlus, 1, context);
}

void CUsbDecoder::InitDecode(const CUsbSettings& settings, const DecodeContext& context)
{
    items.Clear();
    m_pending.clear();
    m_captureEnd = context.end;
    m_fullSpeed = settings.speed == kUsbFullSpeed;
    m_ignoreSof = settings.ignoreSof != 0;
    const float rate = static_cast<float>(context.sampleRate);
    m_lowBitTime = rate * kLowSpeedBitSeconds;
    m_configuredBitTime = m_fullSpeed ? rate * kFullSpeedBitSeconds : m_lowBitTime;
    m_bitTime = m_configuredBitTime;
    m_resetLimit = static_cast<LONGLONG>(rate) / 100;  // 10 ms
    m_glitchLimit = static_cast<LONGLONG>(m_configuredBitTime * kGlitchShare);
    m_consumed = 0;
    m_bitCount = 0;
    m_runStart = m_runEnd = m_samplesPerBit = 0;
    m_lines = LineCursor{};
    m_changes.StartPair(dataMinus, dataPlus, context);
}

BOOL CUsbDecoder::Decode(const CUsbSettings& settings, const DecodeContext& context)
{
    InitDecode(settings, context);
    if (m_configuredBitTime <= 0) return TRUE;  // no sample rate (external clock): no bit time
    LONGLONG position = 0;
    if (!FindIdle(&position)) return TRUE;
    while (position < m_captureEnd) {
        const LONGLONG before = position;
        ReadPacket(&position);
        if (position <= before) break;  // nothing left that moves on
    }
    return TRUE;
}

void CUsbDecoder::SeekLines(LONGLONG position)
{
    LineCursor& c = m_lines;
    if (position == c.at) return;
    c.at = position;
    SetLevels(m_changes.LevelsAt(position));
}

void CUsbDecoder::StepLines()
{
    LineCursor& c = m_lines;
    // The walk does not go back: the changes behind it go now and then.
    m_changes.ForgetBefore(c.at);
    const size_t next = m_changes.FirstAfter(c.at);
    if (!m_changes.Has(next)) {
        c.at = m_captureEnd;
        return;
    }
    c.at = m_changes.Position(next);
    if (c.at < m_captureEnd) SetLevels(m_changes.LevelsAfter(next));
}

void CUsbDecoder::SetLevels(int levels)
{
    m_lines.minus = (levels & CLineChanges::kFirstLine) != 0 ? 1 : 0;
    m_lines.plus = (levels & CLineChanges::kSecondLine) != 0 ? 1 : 0;
}

bool CUsbDecoder::ReadLineRun(LONGLONG* position)
{
    m_runStart = *position;
    int minus = 0, plus = 0;
    SeekLines(*position);
    for (;;) {
        if (*position >= m_captureEnd) return false;
        minus = m_lines.minus;
        plus = m_lines.plus;
        StepLines();
        *position = m_lines.at;
        m_runEnd = *position;
        // A segment within the glitch limit of the run's start is absorbed; the run takes the
        // levels of its last segment.
        if (m_runEnd - m_runStart > m_glitchLimit) break;
    }
    if (minus == plus)
        m_runState = minus == 0 ? kSe0 : kSe1;
    else
        m_runState = minus != 0 ? kState0 : kState1;
    const double length = static_cast<double>(m_runEnd - m_runStart);
    m_bitCount = std::trunc(length / m_bitTime + 0.5);
    m_samplesPerBit = m_bitCount > 1.0 ? static_cast<LONGLONG>(length / m_bitCount) : m_runEnd - m_runStart;
    return true;
}

void CUsbDecoder::AddPending(LONGLONG start, LONGLONG end, int value, int type)
{
    m_pending.push_back({type, value, start, end});
}

CUsbDecoder::ReadResult CUsbDecoder::ReadBits(LONGLONG* position, LONGLONG* fieldStart, int count, bool unstuff)
{
    int remaining = 0;
    if (*position >= m_runStart && *position <= m_runEnd) {  // the field goes on inside the run
        *position = m_runEnd;
        remaining = static_cast<int>(m_bitCount - m_consumed);
        *fieldStart = m_runStart + m_consumed * m_samplesPerBit;
    } else {
        *fieldStart = *position;
    }
    for (int i = 0; i < count;) {
        if (remaining <= 0) {
            const int previousConsumed = m_consumed;
            if (!ReadLineRun(position)) return kReadFailed;
            if (m_bitCount < 1.0) {
                AddPending(m_runStart, m_runEnd, kUsbShortRun, kUsbError);
                return kReadFailed;
            }
            if (m_runState == kSe1) {
                AddPending(m_runStart, m_runEnd, kUsbSe1, kUsbError);
                return kReadFailed;
            }
            if (m_runState == kSe0) {
                if (m_runEnd - m_runStart > m_resetLimit) {
                    AddPending(m_runStart, m_runEnd, 0, kUsbReset);
                    return kReadToReset;
                }
                AddPending(m_runStart, m_runEnd, kUsbSe0InField, kUsbError);  // the EOP reader takes it back
                return kReadToEop;
            }
            remaining = static_cast<int>(m_bitCount);
            // After six ones the sender inserts a zero (a change): that first bit is no data.
            if (unstuff && previousConsumed == kMaxRunBits) {
                --remaining;
                m_consumed = 1;
            } else {
                m_consumed = 0;
            }
            if (remaining == 0) continue;
        }
        if (m_bitCount == 1.0) {  // a change alone: one 0
            m_bits.PushBit(false);
            ++m_consumed;
            remaining = 0;
            ++i;
            continue;
        }
        if (m_consumed == 0) {  // NRZI: the change that starts the run is a 0
            m_bits.PushBit(false);
            m_consumed = 1;
            --remaining;
            ++i;
        }
        // ... and every further bit time without a change a 1.
        const int ones = std::min(remaining, count - i);
        m_bits.PushBits(true, static_cast<unsigned>(ones));
        m_consumed += ones;
        i += ones;
        remaining -= ones;
        if (m_consumed > kMaxRunBits) {
            AddPending(m_runStart, m_runEnd, kUsbStuffViolation, kUsbError);
            return kReadFailed;
        }
    }
    *position = remaining != 0 ? m_runStart + m_consumed * m_samplesPerBit : m_runEnd;
    return kReadAll;
}

void CUsbDecoder::FlushPacket(int packetType)
{
    if (m_ignoreSof && packetType == kUsbSofPacket) {
        m_pending.clear();
        return;
    }
    if (m_pending.empty()) return;
    items.Append(packetType, 0, m_pending.front().start, m_pending.back().end);
    items.Push(m_pending.data(), m_pending.size());
    m_pending.clear();
}

bool CUsbDecoder::FindIdle(LONGLONG* position)
{
    for (;;) {
        if (!ReadLineRun(position)) return false;
        if (m_runState == kSe1) {
            AddPending(m_runStart, m_runEnd, kUsbSe1, kUsbError);
            FlushPacket(kUsbErrorPacket);
            continue;
        }
        if (m_runState == kSe0 && m_runEnd - m_runStart > m_resetLimit) {
            AddPending(m_runStart, m_runEnd, 0, kUsbReset);
            FlushPacket(kUsbResetPacket);
            continue;
        }
        if (m_runState == kSe0 || m_bitCount > kIdleBits) break;  // an end of packet or an idle line
    }
    m_consumed = static_cast<int>(m_bitCount);  // the run is used up
    return true;
}

void CUsbDecoder::ReadPacket(LONGLONG* position)
{
    // A PRE packet announces a low-speed packet: the packets are read in turn (a loop, so that a
    // capture full of PREs cannot run the stack out) until one that is not a PRE.
    for (;;) {
        int pid = 0;
        const bool read = ReadSync(position) && ReadPid(position, &pid);
        if (read && pid == kPre) {
            FlushPacket(kUsbPrePacket);
            m_bitTime = m_lowBitTime;
            continue;
        }
        const bool decoded = read && DecodeBody(pid, position);
        m_bitCount = 0;
        m_consumed = 0;
        m_bitTime = m_configuredBitTime;
        if (!decoded) Recover(position);
        return;
    }
}

bool CUsbDecoder::ReadSync(LONGLONG* position)
{
    // The first K state: DATA- high at full speed, DATA+ high at low speed. The line stays where
    // it is high, else goes on to its next change (as CBusReader::SeekHigh would).
    const int line = m_fullSpeed ? CLineChanges::kFirstLine : CLineChanges::kSecondLine;
    const bool found = (m_changes.LevelsAt(*position) & line) != 0 || m_changes.NextOf(line, position);
    if (!found) {
        *position = m_captureEnd;
        return false;
    }
    m_bits.Clear();
    LONGLONG start = *position;
    if (ReadBits(position, &start, 8, true) != kReadAll) return false;
    if (m_bits.ToUInt() != kSyncValue) {
        AddPending(start, *position, kUsbBadSync, kUsbError);
        return false;
    }
    AddPending(start, *position, 0, kUsbSync);
    return true;
}

bool CUsbDecoder::ReadPid(LONGLONG* position, int* pid)
{
    m_bits.Clear();
    LONGLONG start = *position;
    if (ReadBits(position, &start, 8, true) != kReadAll) return false;
    const int value = static_cast<int>(m_bits.ToUInt());
    *pid = value & 0xF;
    if ((*pid ^ ((value >> 4) & 0xF)) != 0xF) {
        AddPending(start, *position, kUsbBadPid, kUsbError);
        return false;
    }
    AddPending(start, *position, *pid, kUsbPid);
    return true;
}

bool CUsbDecoder::ReadField(LONGLONG* position, int bits, int type)
{
    m_bits.Clear();
    LONGLONG start = *position;
    if (ReadBits(position, &start, bits, true) != kReadAll) return false;
    AddPending(start, *position, static_cast<int>(m_bits.ToUInt()), type);
    return true;
}

bool CUsbDecoder::ReadEop(LONGLONG* position)
{
    m_bits.Clear();
    LONGLONG start = *position;
    const ReadResult result = ReadBits(position, &start, 32, false);
    if (result == kReadFailed) return false;
    const unsigned ones = m_bits.CountOnes();
    const bool even = ones == 0 || ones == m_bits.Length();  // all zeros (or none) or all ones
    if (result == kReadAll || !even) {
        AddPending(start, *position, kUsbNoEop, kUsbError);
        return false;
    }
    if (result == kReadToEop && m_bitCount <= kMaxEopBits) {
        m_pending.pop_back();  // the SE0 marker: this SE0 is the end of the packet
        AddPending(start, *position, 0, kUsbEop);
        return true;
    }
    AddPending(start, *position, kUsbLongEop, kUsbError);
    return false;
}

bool CUsbDecoder::DecodeBody(int pid, LONGLONG* position)
{
    switch (pid) {
    case kPidOut:
    case kPidIn:
    case kPidSetup:
    case kPidPing:
        if (!ReadField(position, 7, kUsbAddr) || !ReadField(position, 4, kUsbEndp) ||
            !ReadField(position, 5, kUsbCrc) || !ReadEop(position))
            return false;
        FlushPacket(kUsbTokenPacket);
        return true;
    case kPidSof:
        if (!ReadField(position, 11, kUsbFrameNumber) || !ReadField(position, 5, kUsbCrc) || !ReadEop(position))
            return false;
        FlushPacket(kUsbSofPacket);
        return true;
    case kPidAck:
    case kPidNak:
    case kPidStall:
    case kPidNyet:
        if (!ReadEop(position)) return false;
        FlushPacket(kUsbHandshakePacket);
        return true;
    case kPidData0:
    case kPidData1:
    case kPidData2:
    case kPidMdata: return DecodeData(position);
    default: return false;  // reserved (0) and SPLIT (8)
    }
}

bool CUsbDecoder::DecodeData(LONGLONG* position)
{
    while (ReadField(position, 8, kUsbData)) {}
    // The bytes run up to the SE0; the last two are the CRC16, low byte first.
    while (!m_pending.empty() && m_pending.back().type != kUsbData)
        m_pending.pop_back();
    if (m_pending.size() < 2 || m_pending[m_pending.size() - 2].type != kUsbData) return false;
    const ResultItem high = m_pending.back();
    m_pending.pop_back();
    const ResultItem low = m_pending.back();
    m_pending.pop_back();
    AddPending(low.start, high.end - 1, high.value * 256 + low.value, kUsbCrc);
    *position = high.end - 1;
    if (!ReadEop(position)) return false;
    FlushPacket(kUsbDataPacket);
    return true;
}

void CUsbDecoder::Recover(LONGLONG* position)
{
    if (m_pending.empty()) return;
    if (m_pending.back().type == kUsbReset) {
        FlushPacket(kUsbResetPacket);
        return;
    }
    FlushPacket(kUsbErrorPacket);
    FindIdle(position);
}
