/*
 * Turns words, bytes and bit lists into level changes on the channels of a CSignalBuilder. The
 * adding functions take a start position in samples and write forward from it; those that return a
 * position give the point where the next signal can follow. SPI words go through AddWord, which
 * places data and clock edges for one word while AddSerialWords adds the gaps and chip select
 * around it. CanFrameBits touches no builder: it returns levels, one per bit time, in the form
 * AddLineBits takes.
 */
#include "SignalSynth.h"

namespace {

// Maps the k-th bit sent to its place in the word: with 8 bits, k = 0 reads bit 7 when the most
// significant goes first, else bit 0.
bool BitOnWire(unsigned word, int k, const SerialTiming& t)
{
    const int index = t.msbFirst ? t.bits - 1 - k : k;
    return ((word >> index) & 1u) != 0;
}

void SetData(CSignalBuilder& s, const SerialLines& lines, const SerialTiming& t, const SerialWord& w, int k,
             LONGLONG at)
{
    s.Set(lines.mosi, at, BitOnWire(w.mosi, k, t));
    if (lines.miso >= 0) s.Set(lines.miso, at, BitOnWire(w.miso, k, t));
}

// One word from `at`; returns where the clock is back at idle after its last bit.
LONGLONG AddWord(CSignalBuilder& s, const SerialLines& lines, const SerialTiming& t, const SerialWord& w, LONGLONG at)
{
    // Modes 2 and 3 idle high, so their leading edge falls; in modes 0 and 1 it rises.
    const bool idle = t.mode >= 2;
    const bool changeOnLeading = t.mode % 2 == 1;  // CPHA 1: data change on the leading edge
    for (int k = 0; k < t.bits; ++k) {
        // CPHA 0: data is set up half a period before the leading (sampling) edge.
        if (!changeOnLeading) SetData(s, lines, t, w, k, at);
        // In mode 0 with a half period of 4 and `at` 0, data is set at 0, the clock rises at 4 and
        // falls at 8, where the next bit's data is set.
        s.Set(lines.clock, at + t.halfPeriod, !idle);
        if (changeOnLeading) SetData(s, lines, t, w, k, at + t.halfPeriod);
        s.Set(lines.clock, at + 2 * t.halfPeriod, idle);
        at += 2 * t.halfPeriod;
    }
    return at;
}

}  // namespace

LONGLONG AddSerialWords(CSignalBuilder& s, const SerialLines& lines, const SerialTiming& t,
                        const std::vector<SerialWord>& words, LONGLONG start)
{
    LONGLONG at = start;
    // Both lines get their resting level before the first frame, so the first select and clock
    // changes are real edges.
    s.Set(lines.clock, at, t.mode >= 2);
    if (lines.chipSelect >= 0) s.Set(lines.chipSelect, at, true);
    // With no words this may be 0, but the loop that divides by it then never runs.
    const size_t perFrame = t.wordsPerFrame > 0 ? static_cast<size_t>(t.wordsPerFrame) : words.size();
    for (size_t i = 0; i < words.size(); ++i) {
        const bool frameStart = i % perFrame == 0;
        if (frameStart) {
            at += t.frameGap;
            if (lines.chipSelect >= 0) s.Set(lines.chipSelect, at, false);
            at += t.selectSetup;
        } else {
            at += t.wordGap;
        }
        at = AddWord(s, lines, t, words[i], at);
        // The second test closes a last frame that is short: 5 words at 2 a frame end with a frame
        // of one.
        const bool frameEnd = (i + 1) % perFrame == 0 || i + 1 == words.size();
        if (frameEnd) {
            at += t.selectSetup;
            if (lines.chipSelect >= 0) s.Set(lines.chipSelect, at, true);
        }
    }
    return at + t.frameGap;
}

LONGLONG AddUartFrames(CSignalBuilder& s, int channel, const std::vector<unsigned char>& bytes, LONGLONG bitSamples,
                       LONGLONG start)
{
    LONGLONG at = start;
    s.Set(channel, at, true);
    for (unsigned char byte : bytes) {
        // One idle bit precedes every start bit. At 16 samples a bit from 0, the start bit is at
        // 16, data at 32 to 144, the stop bit at 160, and the next byte counts from 176.
        at += bitSamples;
        s.Set(channel, at, false);  // start bit
        for (int b = 0; b < 8; ++b)
            s.Set(channel, at + (b + 1) * bitSamples, (byte >> b) & 1);
        s.Set(channel, at + 9 * bitSamples, true);  // stop bit
        at += 10 * bitSamples;
    }
    return at;
}

void AddEdges(CSignalBuilder& s, int channel, const std::vector<LONGLONG>& positions)
{
    for (LONGLONG p : positions)
        s.Set(channel, p, !s.LevelAt(channel));
}

LONGLONG AddLineBits(CSignalBuilder& s, int channel, const std::vector<bool>& levels, LONGLONG bitSamples,
                     LONGLONG start)
{
    LONGLONG at = start;
    for (bool level : levels) {
        // Equal neighbours need no edge. Position 0 is set regardless, so that the starting level
        // is stated.
        if (level != s.LevelAt(channel) || at == 0) s.Set(channel, at, level);
        at += bitSamples;
    }
    return at;
}

namespace {
void PushCanBits(std::vector<bool>& bits, unsigned value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        bits.push_back(((value >> i) & 1) != 0);
}
}  // namespace

std::vector<bool> CanFrameBits(const CanFrameSpec& frame)
{
    std::vector<bool> raw;  // unstuffed, SOF to the end of the data
    raw.push_back(false);   // SOF
    const int dlc = frame.dlc >= 0 ? frame.dlc : static_cast<int>(frame.data.size());
    if (frame.extended) {
        // The 29-bit identifier goes out as its upper 11 bits, then the lower 18, with SRR and IDE
        // between.
        PushCanBits(raw, frame.id >> 18, 11);
        raw.push_back(true);  // SRR
        raw.push_back(true);  // IDE
        PushCanBits(raw, frame.id & 0x3FFFF, 18);
        raw.push_back(frame.remote);
        raw.push_back(false);  // r1
    } else {
        PushCanBits(raw, frame.id, 11);
        raw.push_back(frame.remote);
        raw.push_back(false);  // IDE
    }
    raw.push_back(false);  // r0
    PushCanBits(raw, static_cast<unsigned>(dlc), 4);
    if (!frame.remote)
        for (unsigned char byte : frame.data)
            PushCanBits(raw, byte, 8);
    // CRC-15 starts at 0 and runs over the unstuffed bits, so it must be finished before stuffing.
    // The leading 0 of SOF leaves it at 0; the first 1 after that makes it 0x4599.
    unsigned crc = 0;
    for (bool bit : raw) {
        const bool next = bit != (((crc >> 14) & 1) != 0);
        crc = (crc << 1) & 0x7FFF;
        if (next) crc ^= 0x4599;
    }
    PushCanBits(raw, crc, 15);
    std::vector<bool> line;
    // The opposite of the first bit, so that bit starts a run of 1.
    bool last = !raw[0];
    int same = 0;
    for (bool bit : raw) {
        same = bit == last ? same + 1 : 1;
        last = bit;
        line.push_back(bit);
        // The stuff bit counts towards the next run: 00000 1111 becomes 00000 1 1111 0. The CRC is
        // stuffed too, while the delimiter, ACK and EOF are added afterwards and stay as they are.
        if (same == 5) {  // a stuff bit of the other level, the first of the next count
            last = !bit;
            line.push_back(last);
            same = 1;
        }
    }
    line.push_back(true);   // CRC delimiter
    line.push_back(false);  // ACK slot, acknowledged
    for (int i = 0; i < 8; ++i)
        line.push_back(true);  // ACK delimiter and EOF
    return line;
}
