#pragma once
// The DALI decoder: Manchester frames at 1200 bit/s on one line that idles high. A frame is a
// start bit (low, then high), data bits most significant first (the level after the mid-bit edge
// is the bit) and two stop bits of idle line. Forward frames carry the address byte (Y bit, 6-bit
// address, S bit) and command bytes; a backward frame carries one data byte.
#include <vector>

#include "DaliSettings.h"
#include "OneLineFrameForm.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"

enum DaliItem {
    kDaliBit = 1,
    kDaliStart = 2,
    kDaliY = 3,
    kDaliAddress = 4,
    kDaliS = 5,
    kDaliData = 6,     // a backward frame's byte
    kDaliCommand = 7,  // a forward frame's command byte
    kDaliStop = 8,
    kDaliFrame = 9,  // the whole frame, drawn as a box
};

struct ItemStyle;

class CDaliDecoder {
public:
    CBusReader line;
    ResultTimeline bits;    // the bit row
    ResultTimeline frames;  // the frame row

    BOOL ApplySettings(const CDaliSettings& settings) { return ApplyLineBus(line, settings.bus); }
    BOOL LoadBuses(const DecodeContext& context) { return CheckBusWidth(line, 1, context); }
    BOOL Decode(const CDaliSettings& settings, const DecodeContext& context);

    // The items of output row `output`, counted in the form's output rows.
    const ResultTimeline& OutputTimeline(int output) const { return output == 0 ? bits : frames; }
    // How its item types look (in DaliPlug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();
    // -1, 0 or 1: a duration shorter than, within or longer than the reference's tolerance band,
    // which is a fraction of the half-bit length whatever the reference.
    int CompareDuration(LONGLONG duration, LONGLONG reference) const;
    void SetTiming(double sampleRate, float tolerance);
    LONGLONG HalfBit() const { return m_half; }

private:
    // Outcome of a search: found, not here (go on from the position), or no further change.
    enum class Step { kFound, kRetry, kEnd };
    Step FindStartBit(LONGLONG* pos);
    Step ReadBits(LONGLONG* pos);
    // The next change after *pos and the line's level there; the capture end (level unchanged)
    // when there is none.
    bool NextChange(LONGLONG* pos, int* level) const;
    void EmitFrame();

    LONGLONG m_half = 0;
    float m_tolerance = 0.1f;
    LONGLONG m_end = 0;
    std::vector<ResultItem> m_frame;  // the start bit, the data bits and the stop
};
