#pragma once
// The PROFIBUS decoder. The physical layer is read in one of two ways: asynchronous UART
// characters of 11 bits (start bit, 8 data bits least significant first, even parity, stop bit)
// at the chosen rate, or the synchronous Manchester frames of the 31.25 kbit/s layer (preamble,
// start delimiter, octets most significant bit first, end delimiter). Over either, the data-link
// walk labels the FDL telegrams by their start delimiter: SD1 0x10, SD2 0x68, SD3 0xA2, SD4 0xDC
// and the short acknowledgement 0xE5. The frame check octet is shown as received.
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "OneLineFrameForm.h"
#include "ProfiSettings.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"

// Items of the physical-layer row.
enum ProfiPhlItem {
    kProfiStart = 1,
    kProfiData = 2,
    kProfiParity = 3,
    kProfiStop = 4,
    kProfiSyn = 5,
    kProfiSd = 6,
    kProfiOctet = 7,
    kProfiEd = 8,
};
// Items of the data-link row.
enum ProfiDllItem {
    kProfiFieldSd = 9,
    kProfiFieldLe = 10,
    kProfiFieldLer = 11,
    kProfiFieldDa = 12,
    kProfiFieldSa = 13,
    kProfiFieldFc = 14,
    kProfiFieldData = 15,
    kProfiFieldFcs = 16,
    kProfiFieldEd = 17,
};

inline constexpr int kProfiSd1 = 0x10, kProfiSd2 = 0x68, kProfiSd3 = 0xA2, kProfiSd4 = 0xDC, kProfiSc = 0xE5;
inline constexpr int kProfiEndDelimiter = 0x16;

struct ItemStyle;

class CProfiDecoder {
public:
    CBusReader line;
    ResultTimeline phl;  // the physical layer
    ResultTimeline dll;  // the data link

    BOOL ApplySettings(const CProfiSettings& settings) { return ApplyLineBus(line, settings.bus); }
    BOOL LoadBuses(const DecodeContext& context) { return CheckBusWidth(line, 1, context); }
    BOOL Decode(const CProfiSettings& settings, const DecodeContext& context);

    // The items of output row `output`, counted in the form's output rows.
    const ResultTimeline& OutputTimeline(int output) const { return output == 0 ? phl : dll; }
    // How its item types look (in ProfiPlug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();

private:
    // Asynchronous layer.
    void DecodeCharacters();
    // Where a character's fields lie (its stop item ends at stopEnd), its data and the parity
    // check's result.
    struct CharacterFields {
        LONGLONG startStart = 0, startEnd = 0, parityStart = 0, parityEnd = 0, stopEnd = 0;
        int data = 0;
        int parityResult = 0;
    };
    // The characters on the line in one walk over its runs, each emitted as it is read (after
    // MeasureRuns).
    void ReadCharacters();
    // The bits of a character as its runs come, after the start bit's low run.
    struct CharacterBits {
        LONGLONG bits = 0;    // bit times after the start bit
        unsigned levels = 0;  // bit k: the level of bit k after the start bit (up to the parity bit)
        // The next run of `run` bits (while not Whole()): the line's level flips from one run to
        // the next, so every bit from the run's first on takes the flipped level (until the next
        // run flips them back).
        void Add(LONGLONG run)
        {
            levels ^= kFlipFrom[bits];  // bits is below 9 here
            bits += run;
        }
        // ~0u << k: in a table, one instruction where the shift takes three (every run of every
        // character takes one).
        static constexpr unsigned kFlipFrom[9] = {~0u,      ~0u << 1, ~0u << 2, ~0u << 3, ~0u << 4,
                                                  ~0u << 5, ~0u << 6, ~0u << 7, ~0u << 8};
        bool Whole() const { return bits >= 9; }                      // data and parity read
        int Data() const { return static_cast<int>(levels & 0xFF); }  // bit 0 first after the start bit
        // The stop-bit position is high, the run that made the character whole at `lastHigh`: the
        // ninth bit ended a low run, or a high run reaches past it.
        bool StopBitHigh(bool lastHigh) const { return (bits == 9 && !lastHigh) || (bits >= 10 && lastHigh); }
    };
    // The fields of the character read: its start bit's run from start to startRunEnd (startRun
    // bits), its last run at `lastHigh` ending at `end`.
    CharacterFields FieldsOf(LONGLONG start, int startRun, LONGLONG startRunEnd, const CharacterBits& read,
                             bool lastHigh, LONGLONG end) const;
    // A run of the line in whole bits, rounded: Round(samples / m_bit), runs up to a few thousand
    // samples (nearly all) looked up in a table that MeasureRuns fills with the same division.
    LONGLONG RunBits(LONGLONG samples) const;
    void MeasureRuns();
    void EmitCharacter(const CharacterFields& read);
    // phl.Append, the items it added told to the walk (read back: for the few items Append may
    // move, drop or precede with an idle item).
    void AppendAndTell(int type, int value, LONGLONG start, LONGLONG end);
    // An item as it now lies in phl, the last one: its data item makes a character.
    void TellItem(const ResultItem& item);
    void DecodeTelegrams();
    // The telegrams of the characters told so far, but for the last lookAhead of them; 0: all.
    void WalkTelegrams(size_t lookAhead);
    // The telegram whose start delimiter is character `first`: its fields pushed, the walk moved
    // past it; or, for a character that is no start delimiter or a telegram that does not end
    // where its length says, the walk skipping from the next character to the next gap. False
    // when the characters end before its length.
    bool DecodeAsyncTelegram(size_t first);
    // The fields of the telegram from character `first` (its start delimiter) to `last`, all read.
    void PushCharacterFields(size_t first, size_t last);
    // Character `index` is there to read: the characters go on, and its data end before the
    // capture does.
    bool IsReadable(size_t index) const;
    // The walk on from character `next`, skipping to the next gap.
    void SkipToGap(size_t next);
    // Synchronous layer.
    enum Symbol { kSymbol0 = 0, kSymbol1 = 1, kNonDataHigh = 2, kNonDataLow = 3, kSymbolEnd = 4 };
    Symbol ReadSymbol(LONGLONG* pos) const;
    bool FindFrameStart(LONGLONG* pos);
    bool ReadFrameBytes(LONGLONG* pos);
    void EmitFrame();
    void DecodeFrames();
    void DecodeSyncTelegrams();
    // The octet right after the cursor within the frame; false at the frame's end.
    bool NextFrameByte(int* value);
    bool DecodeSyncTelegram(int sd);
    // The fields after the start delimiter, each spanning its octet, into m_pending: false when
    // the frame's octets end first.
    bool ReadOctetFields(int sd);
    // The next octet as a field of `type`, its value into *value.
    bool TakeOctetField(int type, int* value);
    // Both walks: a telegram's first items into items (an idle item after a gap, then its start
    // delimiter's field), how many.
    size_t OpenTelegram(ResultItem* items, int sd, LONGLONG start, LONGLONG end) const;

    // A data item of the asynchronous PhL row as the data-link walk reads it, told while the row
    // is appended (reading the compact row back costs more than decoding it).
    struct Character {
        uint8_t value = 0;       // an octet (the timeline's put then need not test its range)
        bool gapBefore = false;  // an idle item lies between the data item before and this one
        LONGLONG start = 0;      // the start bit's start: the start item right before, else the data's
        LONGLONG end = 0;        // the stop bit's end: the stop item two after, else the data's
        LONGLONG dataEnd = 0;
    };
    // The fields of a telegram go in as groups (AppendGroup's usual case sets the timeline's own
    // fields once a group, where pushed one by one each field would set them), each kind of
    // telegram with its layout known as it compiles. Each field spans from the end of the
    // character before to its own character's stop bit: the fields tile the telegram, so that
    // Append and Push put them alike (each starts at the last end and ends no earlier, as the
    // characters' ends never fall). The delimiter's field opens the first group, after an idle
    // item where the telegram follows a gap (Append's, as OpenTelegram's but for a gap of one
    // sample).
    // The delimiter's field and the `k` fields after it (of a telegram with `dataBytes` data
    // bytes) as one group.
    template <int sd, size_t dataBytes, size_t... k>
    void PushOpeningGroup(const Character* delimiter, std::index_sequence<k...>);
    // SD2's, up to `end`: its head with the delimiter, the data kDataGroup a group, the check
    // octet and end delimiter.
    void PushVariableTelegram(const Character* delimiter, const Character* end);
    static constexpr size_t kDataGroup = 4;
    // The data fields of the `k` characters from `first` on as one group.
    template <size_t... k>
    void PushDataGroup(const Character* first, std::index_sequence<k...>);
    // The fields one by one, the delimiter's as OpenTelegram lays it out.
    void PushFieldsApart(const Character* delimiter, const Character* end);
    // The field of `type` whose character is *character.
    static ResultItem FieldOf(int type, const Character* character)
    {
        return {type, character->value, character[-1].end, character->end};
    }
    // Telegrams are walked every kWalkEvery characters; the longest (SD2 with 255 in LE) reads
    // 260 characters after its start delimiter, so that many wait for those still to come.
    static constexpr size_t kWalkEvery = 4096;
    static constexpr size_t kLongestTelegram = 300;

    LONGLONG m_end = 0;
    double m_bit = 0;  // samples a bit
    LONGLONG m_bitRounded = 0;
    bool m_bitWhole = false;  // m_bit is a whole number of samples (m_bitRounded)
    LONGLONG m_half = 0;      // synchronous only
    size_t m_cursor = 0;      // into the PhL timeline, for the synchronous data-link walk
    // The asynchronous walk: the characters not walked yet from m_nextCharacter on, the one read
    // last, and the state of the telling (the item told last, whether an idle item and how many
    // items followed the last data item).
    std::vector<Character> m_characters;
    size_t m_nextCharacter = 0;
    bool m_skipping = false;  // to the next character after a gap
    bool m_walkEnded = false;
    // The two side by side: a character emitted at once sets them in one store.
    int m_lastType = kIdleItemType;  // of the item told last
    int m_itemsSinceData = 2;
    bool m_gapSinceData = false;
    LONGLONG m_lastStart = 0;           // the item told last's start, read when it is a start item
    std::vector<ResultItem> m_pending;  // the synchronous frame's octets, then its telegram's items
    // RunBits of 0, 1, 2 ... samples: a table of a fixed size (its end a constant in the loops
    // that read it), of runs up to more bits than a character's at a bit of a few hundred
    // samples; none rounds to more than its samples (a bit is at least a sample).
    std::array<uint16_t, 4097> m_runBits{};
    // The frame being read (synchronous).
    LONGLONG m_preambleStart = 0, m_sdStart = 0, m_sdEnd = 0, m_lastOctetEnd = 0, m_edEnd = 0;
};

// Even parity over the data bits and the parity bit.
bool ProfiParityOk(int data, int parityBit);
