#include "UsbDecoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
// Runs up to this many bit times are measured ahead (but no more than kMaxTableRuns).
constexpr double kTableBits = 16.0;
constexpr double kMaxTableRuns = 4096;
constexpr double kMaxRunCount = 2147483647.0;  // the largest int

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
    m_configuredRuns.Build(m_configuredBitTime);
    m_lowRuns.Build(m_lowBitTime);
    UseBitTime(false);
    m_resetLimit = static_cast<LONGLONG>(rate) / 100;  // 10 ms
    m_glitchLimit = static_cast<LONGLONG>(m_configuredBitTime * kGlitchShare);
    m_consumed = 0;
    m_bitCount = 0;
    m_runStart = m_runEnd = m_samplesPerBit = 0;
    m_runs.Start(dataMinus, dataPlus, context, m_glitchLimit);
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

UsbRunBits MeasureUsbRun(LONGLONG length, double bitTime)
{
    const auto samples = static_cast<double>(length);
    const double bits = std::trunc(samples / bitTime + 0.5);
    UsbRunBits run;
    run.bitCount = bits < kMaxRunCount ? static_cast<int>(bits) : std::numeric_limits<int>::max();
    run.samplesPerBit = bits > 1.0 ? static_cast<LONGLONG>(samples / bits) : length;
    return run;
}

void CUsbRunTable::Build(double bitTime)
{
    m_bitTime = bitTime;
    // The runs inside a packet: up to seven bit times, and an EOP or a glitch beside it.
    const double longest = std::min(kTableBits * bitTime, kMaxTableRuns);
    m_runs.resize(static_cast<size_t>(std::max(longest, 0.0)) + 1);
    for (size_t length = 0; length < m_runs.size(); ++length)
        m_runs[length] = MeasureUsbRun(static_cast<LONGLONG>(length), bitTime);
    m_measured = m_runs.size();
}

// Inline: the field reader takes a run at every change.
inline bool CUsbDecoder::ReadLineRun(LONGLONG* position)
{
    const LONGLONG start = *position;
    m_runStart = start;
    CPairRuns::Run run;
    if (!m_runs.Next(start, &run)) [[unlikely]] {
        // The capture ends inside the glitch limit: the walk stops there.
        if (run.end != start) m_runEnd = *position = run.end;
        return false;
    }
    const UsbRunBits bits = m_runTable->Measure(run.end - start);
    m_runState = run.levels;
    m_bitCount = bits.bitCount;
    m_samplesPerBit = bits.samplesPerBit;
    m_runEnd = *position = run.end;
    return true;
}

void CUsbDecoder::AddPending(LONGLONG start, LONGLONG end, int value, int type)
{
    m_pending.push_back({type, value, start, end});
}

// A run too short or single-ended ends the field, its item pending.
inline CUsbDecoder::ReadResult CUsbDecoder::ReadFieldRun(LONGLONG* position)
{
    if (!ReadLineRun(position)) return kReadFailed;
    if (m_bitCount < 1) [[unlikely]] {
        AddPending(m_runStart, m_runEnd, kUsbShortRun, kUsbError);
        return kReadFailed;
    }
    if (m_runState == kSe1) [[unlikely]] {
        AddPending(m_runStart, m_runEnd, kUsbSe1, kUsbError);
        return kReadFailed;
    }
    if (m_runState == kSe0) [[unlikely]] {
        if (m_runEnd - m_runStart > m_resetLimit) {
            AddPending(m_runStart, m_runEnd, 0, kUsbReset);
            return kReadToReset;
        }
        AddPending(m_runStart, m_runEnd, kUsbSe0InField, kUsbError);  // the EOP reader takes it back
        return kReadToEop;
    }
    return kReadAll;
}

CUsbDecoder::ReadResult CUsbDecoder::ReadBits(LONGLONG* position, LONGLONG* fieldStart, int count, bool unstuff)
{
    // The walk's position, the field's bits and the run's use are held in locals while the runs
    // are read (a store through `position` could be any member's): stored back at the end.
    LONGLONG at = *position;
    int remaining = 0;
    if (at >= m_runStart && at <= m_runEnd) {  // the field goes on inside the run
        at = m_runEnd;
        remaining = m_bitCount - m_consumed;
        *fieldStart = m_runStart + m_consumed * m_samplesPerBit;
    } else {
        *fieldStart = at;
    }
    FieldBits bits = m_bits;
    int consumed = m_consumed;
    ReadResult result = kReadAll;
    for (int i = 0; i < count;) {
        if (remaining <= 0) {
            result = ReadFieldRun(&at);
            if (result != kReadAll) break;
            remaining = m_bitCount;
            // After six ones the sender inserts a zero (a change): that first bit is no data.
            if (unstuff && consumed == kMaxRunBits) {
                --remaining;
                consumed = 1;
                if (remaining == 0) continue;
            } else {
                consumed = 0;
            }
        }
        if (consumed == 0) {  // NRZI: the change that starts the run is a 0 ...
            bits.PushZero();
            consumed = 1;
            --remaining;
            ++i;
            if (remaining == 0) continue;  // a change alone
        }
        // ... and every further bit time without a change a 1.
        const int ones = std::min(remaining, count - i);
        bits.PushOnes(static_cast<unsigned>(ones));
        consumed += ones;
        i += ones;
        remaining -= ones;
        if (consumed > kMaxRunBits) {
            AddPending(m_runStart, m_runEnd, kUsbStuffViolation, kUsbError);
            result = kReadFailed;
            break;
        }
    }
    m_bits = bits;
    m_consumed = consumed;
    if (result == kReadAll) at = remaining != 0 ? m_runStart + consumed * m_samplesPerBit : m_runEnd;
    *position = at;
    return result;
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
    m_consumed = m_bitCount;  // the run is used up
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
            UseBitTime(true);
            continue;
        }
        const bool decoded = read && DecodeBody(pid, position);
        m_bitCount = 0;
        m_consumed = 0;
        UseBitTime(false);
        if (!decoded) Recover(position);
        return;
    }
}

bool CUsbDecoder::FindSyncStart(LONGLONG* position)
{
    // The first K state: DATA- high at full speed, DATA+ high at low speed. The line stays where
    // it is high, else goes on to its next change (as CBusReader::SeekHigh would): mostly a few
    // changes on, else the line pair finds it.
    return m_runs.SeekHigh(m_fullSpeed ? CLineChanges::kFirstLine : CLineChanges::kSecondLine, position);
}

bool CUsbDecoder::ReadSync(LONGLONG* position)
{
    if (!FindSyncStart(position)) {
        *position = m_captureEnd;
        return false;
    }
    m_bits.Clear();
    LONGLONG start = *position;
    if (ReadBits(position, &start, 8, true) != kReadAll) return false;
    if (m_bits.value != kSyncValue) {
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
    const int value = static_cast<int>(m_bits.value);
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
    AddPending(start, *position, static_cast<int>(m_bits.value), type);
    return true;
}

bool CUsbDecoder::ReadEop(LONGLONG* position)
{
    m_bits.Clear();
    LONGLONG start = *position;
    const ReadResult result = ReadBits(position, &start, 32, false);
    if (result == kReadFailed) return false;
    if (result == kReadAll || !m_bits.IsEven()) {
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
