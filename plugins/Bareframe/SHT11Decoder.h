#pragma once
// CSHT11Decoder: the two-wire interface of the SHT1x humidity and temperature sensors. It finds
// the transmission-start sequence on SCK and DATA, reads the command byte and what follows it
// (status bytes, or the measurement wait, two result bytes and the CRC) as symbols, then names
// each command, converts measurements into a temperature or a relative humidity and spells out
// status values as notes.
#include "SHT11Settings.h"
#include "framework/BusReader.h"
#include "framework/LineChanges.h"
#include "platform/core/GrowingArray.h"

enum SHT11SymbolKind {
    kShtIdle = 0,
    kShtStart = 1,
    kShtCommand = 2,  // defined for drawing; command bytes are read as byte symbols
    kShtByte = 3,
    kShtWait = 4,
    kShtAck = 5,  // value 0 acknowledged, 1 not
    kShtCrc = 6,  // defined for drawing; the CRC is read as a byte symbol
};

enum SHT11Command { kShtTemperature = 3, kShtHumidity = 5, kShtWriteStatus = 6, kShtReadStatus = 7, kShtReset = 30 };

struct SHT11Symbol {
    int kind = kShtIdle;
    int value = 0;
    LONGLONG start = 0;
    LONGLONG end = 0;
};

// What a note says; its text is formed from it when it is drawn or listed (NoteText).
enum SHT11NoteKind {
    kShtNoteCommand = 0,      // the command's name; subject: the command
    kShtNoteTemperature = 1,  // subject: the measured value
    kShtNoteHumidity = 2,     // subject: the measured value
    kShtNoteStatus = 3,       // subject: the status byte
    kShtNoteNoWait = 4,
};

// A long capture decodes to millions of notes: a note is a plain record, its text formed only
// when it is needed.
struct SHT11Note {
    int value = 0;  // the listed value: the command, the measured value, else 0
    int kind = kShtNoteNoWait;
    int subject = 0;  // what the text is formed from
    LONGLONG start = 0;
    LONGLONG end = 0;
    const int* colour = nullptr;  // a colour field of the settings
};

class CSHT11Decoder {
public:
    CBusReader sck;
    CBusReader data;
    // A long capture decodes to millions of symbols: they grow in place, in huge pages.
    vyn::GrowingArray<SHT11Symbol> symbols;
    vyn::GrowingArray<SHT11Note> notes;

    void ApplySettings(const CSHT11Settings& s)
    {
        sck.busIndex = s.sckBus;
        data.busIndex = s.dataBus;
    }
    BOOL LoadBuses(const DecodeContext& context);
    // The whole capture into the symbols, then the notes; always TRUE.
    BOOL Decode(const CSHT11Settings& settings, const DecodeContext& context, int language);
    // A note's text in the settings and language of the decode that made it (a literal percent
    // sign doubled, as stored texts have it).
    CString NoteText(const SHT11Note& note) const;

private:
    bool ReadTransmissionStart(LONGLONG& position);
    bool ReadByte(LONGLONG& position, int* value, int* ack);
    // The bytes after a START; true with the position after a completed measurement.
    bool DecodeFrame(LONGLONG& position);
    bool ReadMeasurement(LONGLONG& position);
    void Annotate();
    void AddCommandName(const SHT11Symbol& command);
    bool AddMeasurement(size_t ack, int command);
    void AddStatusText(size_t ack);
    // The lines' steps on their kept changes: the next change of SCK or DATA to the level after
    // *position (false, and the position at the capture end, when none follows), and the level
    // at a position.
    bool NextEdge(int line, bool high, LONGLONG* position);
    bool NextRise(int line, LONGLONG* position) { return NextEdge(line, true, position); }
    bool NextFall(int line, LONGLONG* position) { return NextEdge(line, false, position); }
    bool IsHighAt(int line, LONGLONG position) { return (m_lines.LevelsAt(position) & line) != 0; }
    // The same by index on the kept changes: *k moves to the first change of the line at index *k
    // or later that leaves it at the level; false when none follows.
    bool StepToEdge(int line, bool high, size_t* k);
    // DATA's level at a position between a clock rise and the clock's next fall (the indices of
    // both, and the rise's position).
    bool IsDataHighBetween(size_t riseAt, size_t fallAt, LONGLONG rise, LONGLONG position);

    static constexpr int kSck = CLineChanges::kFirstLine;
    static constexpr int kData = CLineChanges::kSecondLine;
    CLineChanges m_lines;  // SCK first, DATA second

    const CSHT11Settings* m_settings = nullptr;
    CSHT11Settings m_textSettings;  // the settings the notes' texts are formed in
    LONGLONG m_end = 0;
    int m_language = 0;
};

// The measurement's text: a temperature "26.89 ℃" / "80.38 F", a humidity "33.06%%".
CString TemperatureText(const CSHT11Settings& s, int so);
CString HumidityText(const CSHT11Settings& s, int so);
// The four parts of a status byte's text, joined.
CString StatusText(int status, int language);
// A note's text as drawn (doubled percent signs shown once).
CString NoteLabel(const CSHT11Decoder& decoder, const SHT11Note& note);
