#include "framework/LevelRuns.h"

#include <algorithm>

#include "framework/QuickDivide.h"

namespace {
// A run longer than this many bits is idle time; capping it keeps the counters in range.
constexpr double kMaxRunBits = 1 << 28;
// Runs of up to CLevelRuns::kShortRunBits bit times, and this many samples, are measured from a
// table: their bits and bit samples then fit its small fields.
constexpr double kMaxShortRun = 4096;
}  // namespace

BOOL CLevelRuns::ResetBitLength(double samplesPerBit, LONGLONG end)
{
    captureEnd = end;
    runStart = runEnd = runBitSamples = 0;
    sameBits = bitsLeft = runLevel = 0;
    m_knownPosition = -1;
    ForgetHeld();
    bitSamples = samplesPerBit;
    const bool usable = bitSamples > 0;
    // No table without a bit length: every run is then measured the long way.
    const size_t shortRuns = usable ? static_cast<size_t>(std::min(bitSamples * kShortRunBits, kMaxShortRun)) + 1 : 0;
    auto table = std::make_shared<std::vector<ShortRun>>(shortRuns);
    for (size_t samples = 0; samples < shortRuns; ++samples) {
        const LevelRunBits up = MeasureLongRun(static_cast<LONGLONG>(samples), bitSamples, false);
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

LevelRunBits CLevelRuns::MeasureLongRun(LONGLONG samples, double bitSamples, bool halfWayDown)
{
    const double bits = std::min(static_cast<double>(samples) / bitSamples + 0.5, kMaxRunBits);
    LevelRunBits run;
    run.bits = static_cast<int>(bits);
    run.halfWay = bits == static_cast<double>(run.bits);
    if (run.halfWay && halfWayDown) --run.bits;
    if (run.bits > 0) run.bitSamples = QuickDivide(samples, run.bits);
    return run;
}

bool CLevelRuns::ReadLevelRunRead(LONGLONG* pos)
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

bool CLevelRuns::StepRead(LONGLONG* pos, int* value)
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

bool CLevelRuns::StepBack(LONGLONG position)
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

bool CLevelRuns::TakeMeasuredRun(LONGLONG samples)
{
    const LevelRunBits run = m_sync.on ? MeasureSyncedRun() : MeasureRun(samples);
    bitsLeft = run.bits;
    if (run.halfWay) ++halfWayRuns;
    if (bitsLeft == 0) {
        if (run.halfWay) ++halfWayDrops;  // a half-way count rounded down to nothing
        return false;
    }
    runBitSamples = run.bitSamples;
    return true;
}

LevelRunBits CLevelRuns::MeasureSyncedRun()
{
    // A dominant run begins at a sync edge (a recessive run before the first one counts alone).
    if (runLevel == 0 || m_syncEdge < 0) {
        m_syncEdge = runStart;
        m_syncBits = 0;
    }
    const bool down = runLevel == 0 ? m_sync.dominantDown : m_sync.recessiveDown;
    const LevelRunBits span = MeasureLongRun(runEnd - m_syncEdge, bitSamples, down);
    LevelRunBits run;
    run.bits = span.bits - m_syncBits;  // never below 0: the span only grows, its half-way rule aside
    run.halfWay = span.halfWay;
    m_syncBits = span.bits;
    if (run.bits > 0) run.bitSamples = QuickDivide(runEnd - runStart, run.bits);
    return run;
}
