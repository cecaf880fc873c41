#pragma once
// The Modbus serial decoder: asynchronous characters (start bit, 8 data bits in RTU or 7 in ASCII,
// least significant first, an optional parity bit, a stop bit) on the request line and the
// response line, each read from runs of whole bit times. An RTU frame ends at a silence of one
// character once its bytes end with their CRC, else at a silence of more than 1.5 characters (750
// us above 19200 bit/s), which breaks a frame; where, after a silence, a later part of the bytes
// ends with its own CRC, that part is a frame and the bytes before it are shown alone. An ASCII
// frame runs from ':' to CR LF, or to a silence of a second. Either ends at the longest frame of
// its mode. The frame's fields follow the transmission mode; CRC and LRC are shown as received.
#include <array>
#include <cstdint>
#include <vector>

#include "ModBusSettings.h"
#include "framework/BusReader.h"
#include "framework/CharacterReader.h"
#include "framework/ResultTimeline.h"

// Items of a line's character row.
enum ModBusCharacterItem { kModBusBegin = 1, kModBusData = 2, kModBusParity = 3, kModBusEnd = 4 };
// Items of a line's frame row; the fields lie inside their frame.
enum ModBusFrameItem {
    kModBusAddress = 1,
    kModBusFunction = 2,
    kModBusPdu = 3,
    kModBusCrc = 4,
    kModBusFrame = 5,
    kModBusStart = 6,
    kModBusStop = 7,
    kModBusLrc = 8,
};

struct ModBusLine {
    CBusReader reader;
    ResultTimeline characters;
    ResultTimeline frames;
};

struct ItemStyle;

class CModBusDecoder {
public:
    std::array<ModBusLine, 2> lines;  // request, response

    void ApplySettings(const CModBusSettings& settings);
    // The readers of the lines in use, each a bus of one channel.
    BOOL LoadBuses(const CModBusSettings& settings, const DecodeContext& context);
    BOOL Decode(const CModBusSettings& settings, const DecodeContext& context);

    // The items of output row `output`, counted in the form's output rows.
    const ResultTimeline& OutputTimeline(int output) const { return lines[static_cast<size_t>(output)].characters; }
    // How its item types look (in ModBusPlug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();

private:
    struct Character {
        int value = 0;
        LONGLONG start = 0, end = 0;
    };
    void SetSilences(int baudRate, double sampleRate, double bitSamples);
    // A line's characters and frames: the kit's ReadEveryCharacter, the stop bit judged
    // here; after a character that fails the search goes on from the line's next change after its
    // start. One for each transmission mode and whether a parity bit is sent: both fixed for a
    // decode, and the kit's reads, inline in it, then fold the character's framing in.
    // Flattened, so that the character and run reads run in one loop (the attribute here: on the
    // template's definition alone the compiler left it out).
    template <bool ascii, bool parity>
    [[gnu::flatten]] void ReadCharacters(ModBusLine& line);
    template <bool ascii, bool parity>
    void EmitCharacter(ModBusLine& line, const CharacterBits& c, LONGLONG stopEnd);
    // Closes the frame collected so far when the silence before the character under way (its
    // value and start given), or an ASCII ':' starting anew, ends it. Out of line: few characters
    // come after such a silence or ':', and the character loop keeps its variables in registers.
    [[gnu::noinline]] void EndFrameBefore(ModBusLine& line, double silence, int value, LONGLONG start);
    // The RTU frame collected so far, when it ends with its CRC, emitted; else, when the bytes from
    // a frame start on do, those before it emitted alone and those from it as a frame. False,
    // nothing emitted, when neither.
    bool EmitCheckedFrame(ModBusLine& line);
    // A frame grown to the longest its mode allows: the bytes before the first frame start emitted
    // alone, or all of them when there is none, so that a frame beginning at it may still end.
    [[gnu::noinline]] void EndLongFrame(ModBusLine& line);
    // The first n characters collected, emitted as a frame with the fields of the mode (when enough
    // for it) and taken off; the frame starts after them are kept.
    [[gnu::noinline]] void EmitFrame(ModBusLine& line, size_t n);  // apart from the character loop

    // A character's bits in the mode: start bit, data bits, the parity bit or a second stop bit,
    // stop bit (RTU 11, ASCII 10); and its data bits.
    static constexpr int BitsPerCharacter(bool ascii) { return ascii ? 10 : 11; }
    static constexpr int DataBits(bool ascii) { return BitsPerCharacter(ascii) - 3; }
    // The longest frames: RTU address, function, 252 data bytes and CRC (2); ASCII ':', those
    // fields but the CRC and the LRC as hexadecimal pairs (510), CR LF.
    static constexpr size_t MaxCharacters(bool ascii) { return ascii ? 513 : 256; }

    CLevelRuns m_runs;
    int m_parityMode = kModBusParityNone;
    bool m_ascii = false;
    // Silences in samples: one character, which ends an RTU frame whose CRC matches (senders may
    // leave as little between frames); and the one that ends any frame: in RTU one longer than the
    // longest pause inside a frame (1.5 characters, or 750 us above 19200 bit/s), in ASCII a second.
    double m_characterTime = 0, m_frameGap = 0;
    LONGLONG m_quietSilence = 0;  // a silence up to this long neither ends a frame nor is traced
    // The characters since the frame began, and the CRC register over them (0 once they end with
    // their CRC, low byte first).
    std::vector<Character> m_frame;
    uint16_t m_frameCrc = 0;
    // Where, after a silence of a character or more inside the RTU frame collected, another frame
    // may begin (the first part the end of one the capture or a fault cut), with the CRC register
    // over the characters from there on.
    struct FrameStart {
        size_t first = 0;
        uint16_t crc = 0;
    };
    std::vector<FrameStart> m_starts;
};

// The value of two ASCII hexadecimal digits ('0'-'9', 'A'-'F'); 0 when either is anything else.
int ModBusHexPairValue(int high, int low);
