#include "CanBits.h"

#include <algorithm>

#include "platform/core/Trace.h"
#include "shared/QuickDivide.h"

namespace {
// A run longer than this many bits is idle time; capping it keeps the counters in range.
constexpr double kMaxRunBits = 1 << 28;
// Runs of up to CCanBitLayer::kShortRunBits bit times, and this many samples, are measured from a
// table: their bits and bit samples then fit its small fields.
constexpr double kMaxShortRun = 4096;
constexpr unsigned kCrcPolynomial = 0x4599;  // x^15 + x^14 + x^10 + x^8 + x^7 + x^4 + x^3 + 1

// The CRC-15 register after one more bit (bit 0 of `bit`) came in. The polynomial goes in through
// a mask, not a branch: GCC 12 at -O2 with -fsanitize=null or alignment made the branch on the
// two bits' difference one bit test of the incoming bit alone (x86's bit-test jump), leaving the
// register's top bit out, and frames read right failed their CRC in such builds.
unsigned CrcStep(unsigned crc, unsigned bit)
{
    const unsigned feedback = ((crc >> 14) ^ bit) & 1u;
    return ((crc << 1) & 0x7FFFu) ^ (kCrcPolynomial & (0u - feedback));
}
}  // namespace

BOOL CCanBitLayer::Reset(double sampleRate, int kbitPerSecond, LONGLONG end)
{
    const double samplesPerBit = kbitPerSecond > 0 ? sampleRate / (static_cast<double>(kbitPerSecond) * 1000.0) : 0;
    if (!ResetBitLength(samplesPerBit, end)) {
        VYN_TRACE("can", "no bit time: sample rate %g, bus frequency %d kbit/s", sampleRate, kbitPerSecond);
        return FALSE;
    }
    return TRUE;
}

BOOL CCanBitLayer::ResetBitLength(double samplesPerBit, LONGLONG end)
{
    captureEnd = end;
    runStart = runEnd = runBitSamples = 0;
    sameBits = bitsLeft = runLevel = 0;
    m_knownPosition = -1;
    heldHeadRefusedAt = -1;
    ForgetHeld();
    bitSamples = samplesPerBit;
    const bool usable = bitSamples > 0;
    // No table without a bit length: every run is then measured the long way.
    const size_t shortRuns = usable ? static_cast<size_t>(std::min(bitSamples * kShortRunBits, kMaxShortRun)) + 1 : 0;
    auto table = std::make_shared<std::vector<ShortRun>>(shortRuns);
    for (size_t samples = 0; samples < shortRuns; ++samples) {
        const CanRunBits up = MeasureLongRun(static_cast<LONGLONG>(samples), bitSamples, false);
        ShortRun& run = (*table)[samples];
        run.bits = static_cast<uint8_t>(up.bits);
        run.halfWay = up.halfWay;
        run.wholeBits = up.halfWay ? 0 : run.bits;
        run.bitSamples = static_cast<uint16_t>(up.bitSamples);
        if (up.bits > 1)
            run.bitSamplesDown = static_cast<uint16_t>(QuickDivide(static_cast<LONGLONG>(samples), up.bits - 1));
    }
    m_shortRunData = table->data();
    m_shortRunCount = table->size();
    SetEdgeSync({});
    m_shortRuns = std::move(table);
    return usable ? TRUE : FALSE;
}

CanRunBits CCanBitLayer::MeasureLongRun(LONGLONG samples, double bitSamples, bool halfWayDown)
{
    const double bits = std::min(static_cast<double>(samples) / bitSamples + 0.5, kMaxRunBits);
    CanRunBits run;
    run.bits = static_cast<int>(bits);
    run.halfWay = bits == static_cast<double>(run.bits);
    if (run.halfWay && halfWayDown) --run.bits;
    if (run.bits > 0) run.bitSamples = QuickDivide(samples, run.bits);
    return run;
}

void CCanBitLayer::ResetFieldRecords()
{
    for (CanFieldRecord& field : fields)
        field.value = 0;
}

bool CCanBitLayer::ReadLevelRunRead(LONGLONG* pos)
{
    for (;;) {
        runStart = runEnd = *pos;
        if (*pos >= captureEnd - 1) {
            *pos = captureEnd;
            return false;
        }
        const LONGLONG start = *pos;
        bool high = m_knownHigh;
        if (start != m_knownPosition) {
            high = m_line->ValueAt(start) != 0;
            if (m_heldRead != m_line->ReadCount()) ForgetHeld();
        }
        LONGLONG next = start;
        bool before = false;
        if (!StepHeld(start, &next, &before)) {
            int value = 0;
            if (StepRead(&next, &value) && next > start) {
                m_knownPosition = next;
                m_knownHigh = value != 0;
            } else {
                next = captureEnd;
            }
        }
        *pos = next;
        if (TakeRun(start, high, next)) return true;
    }
}

bool CCanBitLayer::StepRead(LONGLONG* pos, int* value)
{
    ForgetHeld();
    if (!m_line->NextValue(pos, value)) return false;
    const CBusReader::HeldChanges held = m_line->HeldAfterLastStep();
    m_heldPositions = held.positions;
    m_heldValues = held.values;
    m_heldRead = held.read;
    // Only the changes before the capture end (all of them but near the end).
    const LONGLONG* end = held.positions + held.count;
    if (held.count > 0 && end[-1] >= captureEnd) end = std::lower_bound(held.positions, end, captureEnd);
    m_heldCount = static_cast<int>(end - held.positions);
    return true;
}

bool CCanBitLayer::StepBack(LONGLONG position)
{
    if (position > m_knownPosition || m_heldNext == 0 || m_heldRead != m_line->ReadCount()) return false;
    const LONGLONG* passed = m_heldPositions + m_heldNext;
    const LONGLONG* at = std::lower_bound(m_heldPositions, passed, position);
    if (at == passed || *at != position) return false;
    const int k = static_cast<int>(at - m_heldPositions);
    m_heldNext = k + 1;
    m_knownPosition = position;
    m_knownHigh = m_heldValues[k] != 0;
    return true;
}

bool CCanBitLayer::TakeMeasuredRun(LONGLONG samples)
{
    const CanRunBits run = m_sync.on ? MeasureSyncedRun() : MeasureRun(samples);
    bitsLeft = run.bits;
    if (run.halfWay) ++halfWayRuns;
    if (bitsLeft == 0) {
        if (run.halfWay) ++halfWayDrops;  // a half-way count rounded down to nothing
        return false;
    }
    runBitSamples = run.bitSamples;
    return true;
}

CanRunBits CCanBitLayer::MeasureSyncedRun()
{
    // A dominant run begins at a sync edge (a recessive run before the first one counts alone).
    if (runLevel == 0 || m_syncEdge < 0) {
        m_syncEdge = runStart;
        m_syncBits = 0;
    }
    const bool down = runLevel == 0 ? m_sync.dominantDown : m_sync.recessiveDown;
    const CanRunBits span = MeasureLongRun(runEnd - m_syncEdge, bitSamples, down);
    CanRunBits run;
    run.bits = span.bits - m_syncBits;  // never below 0: the span only grows, its half-way rule aside
    run.halfWay = span.halfWay;
    m_syncBits = span.bits;
    if (run.bits > 0) run.bitSamples = QuickDivide(runEnd - runStart, run.bits);
    return run;
}

bool CanCrcMatches(const CCanBitLayer& bits, int kind, bool extended)
{
    if (kind != kCanDataFrame && kind != kCanRemoteFrame) return false;
    const std::array<CanFieldRecord, kCanFieldCount>& f = bits.fields;
    // The sender's CRC over the unstuffed bits from the SOF to the last data bit.
    unsigned crc = 0;
    auto shift = [&crc](int value, int count) {
        for (int i = count - 1; i >= 0; --i)
            crc = CrcStep(crc, static_cast<unsigned>(value) >> i);
    };
    shift(f[kCanSof].value, 1);
    shift(f[kCanId].value, 11);
    if (extended) {
        shift(f[kCanAfterId].value, 1);  // SRR
        shift(f[kCanIde].value, 1);
        shift(f[kCanIdExtension].value, 18);
        shift(f[kCanRtr].value, 1);
        shift(f[kCanR1].value, 1);
    } else {
        shift(f[kCanRtr].value, 1);
        shift(f[kCanIde].value, 1);
    }
    shift(f[kCanR0].value, 1);
    shift(f[kCanDlc].value, 4);
    if (kind == kCanDataFrame)
        for (int i = 0; i < std::min(f[kCanDlc].value, kCanMaxDataBytes); ++i)
            shift(f[static_cast<size_t>(kCanData0 + i)].value, 8);
    return crc == static_cast<unsigned>(f[kCanCrc].value);
}
