#pragma once
// CQuadSpiSettings: the QuadSPI plug-in's settings record, kept in capture documents without a
// version number, and the control ids of its settings dialog. Its settings are declared
// in QuadSpiPlug.cpp.
#include "framework/DeclaredSettings.h"
#include "platform/core/Paths.h"

inline constexpr int kQuadSpiSetupDialog = 7000;    // 7001 English
inline constexpr int kQuadSpiTriggerDialog = 7002;  // 7003 English

enum QuadSpiFamily { kQuadSpiAtmel = 0, kQuadSpiMxic, kQuadSpiSpansion, kQuadSpiWinbond };

namespace quadspi_ids {
constexpr UINT kChipSelect = 2019, kClock = 2018, kIo0 = 2012, kIo1 = 2015, kIo2 = 2020, kIo3 = 2021;
constexpr UINT kFamily = 2022;
constexpr UINT kCommandColour = 2004, kAddrColour = 2023, kRegValColour = 2013, kIdValColour = 2011;
constexpr UINT kDummyColour = 2024, kSeriDataColour = 2025, kDualDataColour = 2037, kQuadDataColour = 2036;
constexpr UINT kErrorColour = 2026;
constexpr UINT kHex = 2005, kDecimal = 2006, kAscii = 2007;
constexpr UINT kSaveCsv = 2008, kCsvPath = 2009, kBrowse = 2010;
}  // namespace quadspi_ids

class CQuadSpiSettings {
public:
    int chipSelectBus = 0;
    int clockBus = 1;
    int io0Bus = 2;
    int io1Bus = 3;
    int io2Bus = 4;
    int io3Bus = 5;
    int family = kQuadSpiAtmel;  // not archived
    int commandColour = 255;
    int addrColour = 3287040;
    int regValColour = 6574080;  // not archived
    int idValColour = 30870;     // not archived
    int dummyColour = 41160;
    int seriDataColour = 16711935;
    int dualDataColour = 9851135;
    int quadDataColour = 41215;
    int errorColour = 16711680;                                     // not archived
    int displayFormat = 0;                                          // hex; not archived
    int saveCsv = 0;                                                // kept for the document; the plug-in writes no file
    CString csvPath = vyn::DefaultDocumentPath("E:\\AT25Fxx.csv");  // in the user's documents folder

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // The record has no version number: loading reads every field in range or returns FALSE and
    // leaves the record as it was.
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
