#pragma once
// CHDQSettings: the HDQ plug-in's settings record (format version 1), its address table and the
// control ids of its dialogs.
#include <vector>

#include "framework/SettingsFields.h"
#include "platform/core/Paths.h"

inline constexpr int kHdqSettingsVersion = 1;
// Addresses are 7 bits: a table names at most these many.
inline constexpr int kHdqAddressCount = 128;

namespace hdq_ids {
// Settings dialog (4000 Chinese, 4001 English).
constexpr UINT kBus = 4047, kName = 4048, kPosition = 4049, kHex = 4040, kDecimal = 4041, kAscii = 4042;
constexpr UINT kBreakColour = 4043, kAddressColour = 4044, kDirectionColour = 4045, kDataColour = 4046,
               kFrameColour = 4052;
constexpr UINT kUseTable = 5016, kImportTable = 4050, kMore = 4051, kSaveCsv = 5017, kCsvPath = 5018, kBrowse = 5019;
// Timing limits dialog (4004 Chinese, 4005 English).
constexpr UINT kMoreDialog = 4004;
constexpr UINT kHostOne = 4052, kHostZero = 4053, kDeviceCycle = 4054, kStartDetect = 4055;
}  // namespace hdq_ids

struct HdqAddressEntry {
    DWORD value = 0;
    CString name;
};

// A number of an ".hdq" file: "0x" and hexadecimal digits ("0x" alone is 1), else decimal; a text
// with a character outside its base gives 0.
DWORD ParseAddressNumber(const CString& text);

class CHDQSettings {
public:
    int busIndex = 0;
    int rowPosition = 0;
    CString rowName = "OutBus";
    CString hostZeroText = "80";      // host 0 low minimum, us
    CString hostOneText = "0.5";      // host 1 low minimum, us
    CString deviceCycleText = "260";  // device bit cycle maximum, us
    int startDetect = 0;
    CString addressText;                     // the imported ".hdq" file
    std::vector<HdqAddressEntry> addresses;  // from addressText; not archived
    int useAddressTable = 0;
    int sampleRateBits = 0x49742400;  // 1,000,000.0f as its bit pattern
    int displayFormat = 0;
    int breakColour = 0x0000FF;
    int addressColour = 0x00FFFF;
    int directionColour = 0xFFFF00;
    int dataColour = 0xFF00FF;
    int frameColour = 0x009900;
    int saveCsv = 0;
    CString csvPath = vyn::DefaultDocumentPath("E:\\HDQ.csv");  // in the user's documents folder

    float SampleRate() const;
    void SetSampleRate(float rate);
    // The entries of an ".hdq" text: every "item" element's value (a number or a range "A-B") and
    // name; values outside 0..127 are left out, and a value already named keeps its first name.
    // FALSE (the table as far as it was read) for a text that is no XML document.
    BOOL LoadAddressTable(const CString& text);

    static const CSettingsFields& Fields();
    // Storing writes version 1; loading reads version 1, the fields it holds when it ends early, or
    // refuses it (the record as it was); the address table is read again from its text.
    BOOL Serialize(CArchive& ar);
};
