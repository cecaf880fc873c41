#pragma once
// CNECSettings: the NEC infrared plug-in's settings record, kept in capture documents (format
// version 1): the pulse-type table the decoder matches runs against, kept in samples and stored as
// its XML text (also exchanged as ".nec" files), the bus, the carriers and the two output rows.
// The control ids of its settings dialog.
#include <vector>

#include "TimingWindow.h"
#include "framework/DeclaredSettings.h"

inline constexpr int kNecSettingsVersion = 1;
inline constexpr DWORD kNecGreen = 0x00FF00;
inline constexpr size_t kMaxNecTypes = 4096;              // pulse types a table text or file may hold
inline constexpr size_t kMaxNecTableBytes = 1024 * 1024;  // bytes of a table text or ".nec" file
// The longest bound a pulse type keeps: an hour stays a sample count at any rate a capture has.
inline constexpr double kMaxNecBoundSeconds = 3600;

enum NecTransmission { kNecLowFirst = 0, kNecHighFirst = 1 };
enum NecLevelForm { kNecHighStretch = 0, kNecLowStretch = 1, kNecWholePair = 2 };
enum NecPolarity { kNecHighIsOne = 0, kNecHighIsZero = 1 };

namespace nec_ids {
constexpr UINT kBus = 4010, kFinalName = 4011, kImport = 4019, kExport = 4020, kCarrier1 = 4021, kCarrier0 = 4022,
               kLevelForm = 4024, kPolarity = 4025, kErrorRange = 4026, kLevelFormLabel = 4027, kPolarityLabel = 4028,
               kShowInter = 4029, kInterName = 4030, kInterNameLabel = 4031, kTransmission = 4032,
               kInterPosition = 4034, kFinalNameLabel = 4035, kFinalPositionLabel = 4036, kInterPositionLabel = 4037,
               kFinalPosition = 4038, kShowFinal = 4040, kTypes = 4041, kAddType = 4042, kDeleteType = 4043;
}  // namespace nec_ids

// One symbol the user defines: the windows of its logic-1 stretch and of its logic-0 stretch, in
// samples, and how a recognised symbol is drawn.
struct NECPulseType {
    TimingVariable Bounds;  // Low: the logic-1 stretch (LMin, LMax); High: the logic-0 stretch (RMin, RMax)
    CString Name;
    DWORD Color = kNecGreen;

    CString ColorText() const;
    void SetColorText(const CString& text);
    BOOL Matches(LONGLONG oneLength, LONGLONG zeroLength) const
    {
        return Bounds.Low.Contains(oneLength) && Bounds.High.Contains(zeroLength);
    }
};

class CNECSettings {
public:
    std::vector<NECPulseType> PulseTypes;  // bounds in samples at SampleRate
    int BusIndex = 0;
    int InterRowPosition = 0;
    CString InterRowName = "INTER";
    int FinalRowPosition = 0;
    CString FinalRowName = "BUS";
    int ShowIntermediate = 0;
    int ShowFinal = 1;
    int TransmissionType = kNecLowFirst;
    CString TypeTableText;         // PulseTypes as XML, written on OK
    float SampleRate = 100000.0f;  // the rate PulseTypes were converted with
    CString Carrier1Text = "0";    // Hz, "0" for none
    CString Carrier0Text = "0";
    CString ErrorRangeText = "0.1";
    int LevelSymbolForm = kNecWholePair;
    int LevelPolarity = kNecHighIsOne;

    int AddType();
    int RemoveType(int index);  // 0 for an index outside the table
    void ClearTypes() { PulseTypes.clear(); }
    // The first type in table order whose windows hold both lengths; -1 when none does.
    int FindType(LONGLONG oneLength, LONGLONG zeroLength) const;

    // Replaces the table by the types of an XML text (or of the ".nec" file at that path), their
    // bounds read at the rate. FALSE with the reason, the table unchanged, when the text or file
    // is too long, not XML, holds too many types, a type lacks an attribute or has a bound longer
    // than an hour.
    BOOL LoadTypesXml(const CString& textOrPath, double sampleRate, BOOL fromFile, CString* why);
    // The table as XML text, or into the file at that path (written in GB2312). FALSE with the
    // reason when the file cannot be written.
    BOOL SaveTypesXml(CString* textOrPath, double sampleRate, BOOL toFile, CString* why) const;

    // The table anew from TypeTableText at SampleRate (empty for an empty text); FALSE with the
    // reason, the table unchanged, when the text does not read whole.
    BOOL ReloadTypes(CString* why);

    // The tolerance of a carrier period (a text that is no number counts as 0).
    double Tolerance() const;
    // What the decoder cannot work with: a tolerance outside [0, 1) or a recorded rate not above
    // 0. FALSE with the reason.
    BOOL CheckValues(int language, CString* why) const;

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // Storing writes version 1; loading reads version 1 whose fields are in range, whose values
    // pass CheckValues and whose table text reads whole (an empty one is an empty table; a record
    // that ends early keeps the fields it holds), or returns FALSE and leaves the record as it was.
    BOOL Serialize(CArchive& ar);
};

// Whether a bound's time text is a time longer than an hour, which no table keeps (any other text
// reads as 0 samples, no limit).
bool NecBoundTooLong(const CString& text);

// The time text of a sample count: "%.12gs", "%.9gms", "%.6gus", "%.3gns" or "%gps", "-" before a
// negative one; empty when it needs more than four steps of 1000 or the rate is not above 0.
CString FormatTimeText(LONGLONG samples, double sampleRate);
// A frequency: a decimal number, "k" after it times 1000, "m" times 1000000 (any case). FALSE for
// an empty text (out untouched) or one that is not such a number (out holds what was read).
BOOL ParseFrequencyText(const CString& text, double* out);
