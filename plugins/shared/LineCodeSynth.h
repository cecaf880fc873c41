#pragma once
// Words on one line in a self-clocking line code, built from the codes' own rules (the generators
// for Manchester and Modified Miller define them): an optional start bit, the word's bits, an
// optional parity bit, and idle time between words.
#include <set>
#include <vector>

#include "plugins/testing/EdgeCapture.h"
#include "plugins/testing/SignalGenerators.h"

struct LineCodeFrames {
    int bits = 8;
    bool msbFirst = false;
    int startBit = 1;  // 0 or 1, or -1 for none
    int parity = -1;   // 0 odd, 1 even, -1 none
    LONGLONG bitSamples = 20;
    LONGLONG gapBits = 4;   // idle bits between words (0: each word follows the last directly)
    LONGLONG leadBits = 4;  // idle bits before the first word
    bool idleHigh = false;
    bool ieee = false;  // Manchester: 0 is a falling and 1 a rising mid-bit transition on an idle-low line
};

// The bits of one frame as sent: start bit, word, parity bit.
std::vector<int> LineCodeFrameBits(const LineCodeFrames& format, unsigned word);
// The first bit of each run of words (a run ends at a gap; with gapBits 0 all words are one run),
// which a decoder needs told where the frames have no start bit.
std::set<int> LineCodeRunFirstBits(const LineCodeFrames& format, const std::vector<unsigned>& words);

// The bits as Manchester half cells from start, nothing before or after; returns their end.
LONGLONG AddManchesterBits(CSignalBuilder& signal, int channel, const LineCodeFrames& format,
                           const std::vector<int>& bits, LONGLONG start);
// Manchester (bi-phase): each bit is two half cells of opposite levels; on an idle-low line a 0
// is low-then-high and a 1 high-then-low (the other way round with ieee, and with an idle-high
// line). Returns the position after the idle that ends the last word.
LONGLONG AddManchesterWords(CSignalBuilder& signal, int channel, const LineCodeFrames& format,
                            const std::vector<unsigned>& words, LONGLONG start);

// Modified Miller: a pause (a quarter bit away from the idle level) in the middle of each 1 and at
// the start of each 0 that does not follow a 1. Words with gapBits 0 run on in one frame; otherwise
// each frame ends with the idle. Returns the position after the idle that ends the last word.
LONGLONG AddMillerWords(CSignalBuilder& signal, int channel, const LineCodeFrames& format,
                        const std::vector<unsigned>& words, LONGLONG start);

// A line-code generator's options (named prefix + "-bits", "-samples", "-start", "-parity",
// "-gap", "-msb") into the format, and its value, the words, checked against the word length.
// startFallback and parityFallback: 0, 1 or 2 for none. False with the reason.
bool LineCodeWordsFromOptions(const std::string& prefix, const std::string& value, const GeneratorArguments& options,
                              int startFallback, int parityFallback, LineCodeFrames* format,
                              std::vector<unsigned>* words, std::string* why);
// The plug-in's settings for a generated format: the bit time in microseconds at the sample rate
// the signal is made at.
std::vector<std::pair<std::string, std::string>> LineCodeSettings(const LineCodeFrames& format, double sampleRate,
                                                                  const char* bitTimeField, const char* lengthField);
