#pragma once
// The HART decoder: asynchronous characters on up to two lines (RXD, TXD), each read from runs of
// whole bit times into a character timeline, then grouped into HART frames: preambles, delimiter,
// address, command, byte count, status (answers only), data and check byte (the XOR of the
// delimiter through the data). Characters further apart than one character time belong to
// different frames.
#include <array>
#include <vector>

#include "HartSettings.h"
#include "framework/BusReader.h"
#include "framework/CharacterReader.h"
#include "framework/ResultTimeline.h"
#include "platform/core/GrowingArray.h"

inline constexpr int kHartCharItem = 2;
enum HartField { kHartPrem = 1, kHartDelm, kHartAddr, kHartCmd, kHartBcnt, kHartStatus, kHartData, kHartChk };
enum HartFrameKind { kHartStx = 1, kHartAck, kHartBack };

struct HartLine {
    CBusReader reader;
    // The values of the characters read, in order: what the CSV export lists. Values alone: a
    // timeline of the characters, which nothing draws, cost a tenth of the decode.
    vyn::GrowingArray<int> characters;
    ResultTimeline fields;
    ResultTimeline frames;
};

struct ItemStyle;

class CHartDecoder {
public:
    std::array<HartLine, 2> lines;  // RXD, TXD

    void ApplySettings(const CHartSettings& settings);
    // The readers of the lines in use, each a bus of one channel.
    BOOL LoadBuses(const CHartSettings& settings, const DecodeContext& context);
    BOOL Decode(const CHartSettings& settings, const DecodeContext& context);

    // The items of output row `output`, counted in the form's output rows.
    const ResultTimeline& OutputTimeline(int output) const { return lines[static_cast<size_t>(output)].fields; }
    // How its item types look (in HartPlug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();

private:
    // A frame's fields as the burst's characters they are: a field of one character by its index,
    // a field of several by its first index and the index after its last.
    struct FrameFields {
        size_t preambles = 0, delimiter = 0, address = 0, addressEnd = 0, command = 0, byteCount = 0;
        std::array<size_t, 2> status{};
        size_t data = 0, dataEnd = 0, check = 0;
    };
    // The character reader: the kit's ReadEveryCharacter, the characters' stop bits and
    // value judged here; after a character that fails the search goes on from the end of its start
    // bit's run. One for HART's own characters (8 data bits, least significant first, a parity bit
    // and a stop bit), whose numbers the kit's reads, inline in it, then fold in, and one for
    // any other characters the settings give. Flattened, so that the character and run reads run
    // in one loop (the attribute here: on the template's definition alone the compiler left it out).
    template <bool hartFraming>
    [[gnu::flatten]] void ReadCharacters(HartLine& line);
    // ReadCharacters for the framing of the settings applied.
    void ReadLineCharacters(HartLine& line);
    // The framing of characters of that many data bits: a low stretch longer than the start bit
    // and the data and parity bits breaks it.
    static constexpr CharacterFraming Framing(int dataBits, bool parity)
    {
        return {dataBits, parity, 1 + dataBits + (parity ? 1 : 0), true};
    }
    bool SeekIdle(LONGLONG* pos);
    // Adds a character to the line's characters and to the burst it belongs to, whose frames are
    // parsed once a gap longer than a character time ends it.
    void EmitCharacter(HartLine& line, int value, LONGLONG start, LONGLONG end);
    // A character's value from its data bits as received, the first in bit 0.
    static unsigned CharacterValue(unsigned long long received, int dataBits, bool lsbFirst);
    // Where the stop bits end, when the run they begin in holds them all at the idle level.
    bool StopBitsEnd(const LevelRun& run, int stopBits, LONGLONG* stopEnd) const;
    // The frame parser over the characters of one burst (out of line: the character loop stays small).
    [[gnu::noinline]] void ScanFrames(HartLine& line);
    bool ParseFrame(size_t* index);
    // The burst's character at *index into *taken, *index moved past it; false at the burst's end.
    bool Take(size_t* index, size_t* taken) const;
    // `count` characters from *index on into [*first, *end); false, *index at the burst's end,
    // where the burst holds fewer.
    bool TakeRun(size_t* index, size_t count, size_t* first, size_t* end) const;
    void EmitFrame(HartLine& line);

    CLevelRuns m_runs;
    int m_dataBits = 8;
    int m_stopBits = 1;
    bool m_parity = false;
    bool m_lsbFirst = true;
    bool m_invert = false;
    double m_characterSamples = 0;
    LONGLONG m_lastEnd = 0;  // where the line's last character ended
    // The characters of the burst being read.
    std::vector<ResultItem> m_burst;
    // The fields of the frame under way.
    FrameFields m_fields;
};
