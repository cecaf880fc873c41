#pragma once
// The NEC infrared decoder, in two stages. The first cuts the line into pairs of a low and a high
// stretch and turns each pair into logic levels: one carrier cycle of logic 1 or 0 when its period
// fits a configured carrier, otherwise level stretches of their own. The second joins equal levels
// into runs and matches each run of 1 with the run of 0 beside it against the pulse-type table.
#include <vector>

#include "NECSettings.h"
#include "framework/BusReader.h"
#include "framework/ItemDrawing.h"
#include "framework/LineChanges.h"
#include "framework/ResultTimeline.h"

inline constexpr int kNecItem = 1;  // a logic level (intermediate row) or a matched pulse type (final row)

// One pair read from the line.
struct PulsePair {
    LONGLONG HighStart = 0, HighEnd = 0, LowStart = 0, LowEnd = 0;
};

// The carriers and their tolerance as the decoder uses them.
struct NecCarriers {
    double one = 0;   // Hz of a logic-1 cycle, 0: none
    double zero = 0;  // Hz of a logic-0 cycle, 0: none
    double tolerance = 0;
    double rate = 0;  // samples per second the periods are counted in
    // Whether a pair of d samples is one cycle of the carrier.
    bool IsCycle(double carrier, LONGLONG d) const
    {
        if (carrier == 0) return false;
        return rate / (carrier * (1 + tolerance)) <= static_cast<double>(d) &&
               static_cast<double>(d) <= rate / (carrier * (1 - tolerance));
    }
};

struct ItemStyle;

class CNECDecoder {
public:
    CBusReader bus;
    ResultTimeline levels;             // the intermediate row (while on): value 1 or 0 for a stretch of that level
    ResultTimeline symbols;            // the final row: the value is an index into types
    std::vector<NECPulseType> types;   // the table the final row was matched with, at the decode rate
    std::vector<EnumEntry> typeNames;  // their names by index

    void ApplySettings(const CNECSettings& settings) { bus.busIndex = settings.BusIndex; }
    BOOL LoadBuses(const DecodeContext& context) { return CheckBusWidth(bus, 1, context); }
    // The whole capture: both stages in one walk (the second only while the final row is shown, the
    // levels kept only while the intermediate row is). The bounds and the carrier periods are
    // counted at the capture's rate, the record's rate standing in for a capture without one.
    BOOL Decode(const CNECSettings& settings, const DecodeContext& context);

    // The items of output row `output`, counted in the form's output rows.
    const ResultTimeline& OutputTimeline(int output) const { return output == 0 ? symbols : levels; }
    // How its item types look (in NECPlug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();

private:
    // The line at a position: the walk knows the level there, so each step is one change.
    struct LineAt {
        LONGLONG position = 0;
        bool high = false;
    };
    // The pairing of the final row while the levels come: the first run of equal levels and the
    // second run beside it, by their positions.
    struct RunPairing {
        enum class State { kNone, kFirst, kSecond } state = State::kNone;
        int firstValue = 0, secondValue = 0;
        LONGLONG firstStart = 0, secondStart = 0, secondEnd = 0;
    };

    BOOL Step(LineAt* line) const;
    BOOL SeekLevel(LineAt* line, bool high) const;
    BOOL ReadPair(LineAt* line, PulsePair* pair) const;
    void DecodePulses(const CNECSettings& settings, const NecCarriers& carriers);
    void AppendLevel(int type, int value, LONGLONG start, LONGLONG end);
    void PairRuns(const ResultItem& level);
    void AppendPair();
    int FindType(LONGLONG oneLength, LONGLONG zeroLength) const;

    int m_transmission = kNecLowFirst;
    LONGLONG m_captureEnd = 0;
    mutable CLineChanges m_changes;  // the line's, read in batches
    bool m_keepLevels = true;        // the intermediate row is on
    bool m_matchTypes = true;        // the final row is on
    RunPairing m_pairing;
};

// The table's bounds, counted in samples at fromRate, counted at toRate (truncated, as a bound
// read from its time text at that rate would be).
std::vector<NECPulseType> TypesAtRate(const std::vector<NECPulseType>& types, double fromRate, double toRate);
// The carriers of the record at the rate (texts that are not frequencies count as 0).
NecCarriers ReadCarriers(const CNECSettings& settings, double rate);
