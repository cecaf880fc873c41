#pragma once
// CFlexRaySettings: the FlexRay plug-in's settings record. In a capture document it begins with the
// archive string "1.0", then the 19 colours and the five ints (100 bytes in all). Its settings are
// declared in FlexRayPlug.cpp.
#include <array>

#include "framework/DeclaredSettings.h"

inline constexpr char kFlexRayRecordVersion[] = "1.0";
inline constexpr int kFlexRayColourCount = 19;

enum FlexRayRate { kFlexRay10M = 0, kFlexRay5M, kFlexRay2M5, kFlexRayDetect };

// The colours in record order, each drawn for the item of the same name.
enum FlexRayColour {
    kColourTss = 0,
    kColourFss,
    kColourBss,
    kColourDataP,
    kColourFes,
    kColourDts,
    kColourRb,
    kColourPp,
    kColourNf,
    kColourSy,
    kColourSf,
    kColourId,
    kColourPl,
    kColourCrcH,
    kColourCc,
    kColourDataL,
    kColourCrcT,
    kColourCasMts,
    kColourWus,
};

namespace flexray_ids {
inline constexpr UINT kSetupDialog = 5000, kEnglishSetupDialog = 5003;
// The rate radios are 5000 (10 Mbit/s) to 5003 (detected).
inline constexpr UINT kRate = 5000, kTxenBus = 5004, kDataBus = 5005, kRemoveGlitch = 5027;
// The colour buttons in record order.
inline constexpr std::array<UINT, kFlexRayColourCount> kColourButtons{
    5007, 5008, 5010, 5011, 5012, 5013, 5016, 5017, 5018, 5020, 5019, 5021, 5022, 5023, 5024, 5025, 5026, 5014, 5015};
}  // namespace flexray_ids

class CFlexRaySettings {
public:
    std::array<int, kFlexRayColourCount> colours{0x0000FF, 0x00FF00, 0xFF0000, 0x0000FF, 0x00FF00, 0xFF0000, 0x000080,
                                                 0x008000, 0x800000, 0x000080, 0x008000, 0x800000, 0x000080, 0x008000,
                                                 0x800000, 0x000080, 0x008000, 0x800000, 0x808000};
    int dataBus = 0;
    int txenBus = 1;
    int bitRowKey = 0;    // the host's bus count at the last analysis
    int frameRowKey = 1;  // the same plus 1
    int rate = kFlexRayDetect;
    int removeGlitch = 0;  // the dialog's check box: kept for the dialog only, never stored

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // Storing writes "1.0" and the fields; loading reads them into a copy and keeps it only when
    // the version text is "1.0" and every field was read and is in range.
    BOOL Serialize(CArchive& ar);
};
