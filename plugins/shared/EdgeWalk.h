#pragma once
// A walk along one clock line's changes that keeps the whole sample where it stands: the clock's
// level and the data lines' levels at each edge are read from that sample instead of being looked
// up again (a lookup per bit costs as much as the step to the edge). Its operations are those of
// CBusReader and give the same positions and values; a question about any other position than
// the one the walk stands at is looked up, so callers may move the position themselves.
#include "framework/BusReader.h"

class CEdgeWalk {
public:
    CEdgeWalk() = default;
    // Walks `clock` (loaded before the first step, and outliving the walk) over the samples of
    // `context`.
    CEdgeWalk(const CBusReader& clock, const DecodeContext& context);

    // The level of `line` at position (line may be the clock).
    int ValueAt(const CBusReader& line, LONGLONG position) { return line.ComposeValue(SampleAt(position)); }
    // CBusReader's stepping operations on the clock, each leaving the walk at its answer.
    BOOL Next(LONGLONG* position);
    BOOL SeekLow(LONGLONG* position) { return ValueAt(*m_clock, *position) == 0 ? TRUE : Next(position); }
    BOOL SeekHigh(LONGLONG* position) { return ValueAt(*m_clock, *position) != 0 ? TRUE : Next(position); }
    // The first sample leaving 0 / back at 0 after the position.
    BOOL NextHighEdge(LONGLONG* position);
    BOOL NextLowEdge(LONGLONG* position);

private:
    const ChannelMask& SampleAt(LONGLONG position);

    const CBusReader* m_clock = nullptr;
    ISampleSource* m_source = nullptr;
    LONGLONG m_position = -1;  // where m_sample was read; -1: nowhere yet
    ChannelMask m_sample;
};
