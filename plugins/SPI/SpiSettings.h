#pragma once
// CSpiSettings: the SPI plug-in's settings record, kept in capture documents (format version 1),
// and the control ids of its settings dialog. Its settings are declared in SpiPlug.cpp.
#include "framework/DeclaredSettings.h"
#include "platform/core/Paths.h"

inline constexpr int kSpiSettingsVersion = 1;
inline constexpr int kSpiNoChipSelect = 0;  // chip-select choice "No CS"; n > 0 is host bus n - 1
inline constexpr int kSpiMaxFrameLength = 1024;

enum SpiMode { kSpiMode0 = 0, kSpiMode1, kSpiMode2, kSpiMode3 };  // "CPOL=0 CPHA=0" ... "CPOL=1 CPHA=1"
enum SpiBitOrder { kSpiLsbFirst = 0, kSpiMsbFirst = 1 };
enum SpiTriggerSignal { kSpiTriggerMiso = 0, kSpiTriggerMosi = 1 };

namespace spi_ids {
// Settings dialog (4000 Chinese, 4001 English).
constexpr UINT kChipSelect = 2035, kClock = 2008, kMode = 2030, kFrameLength = 20131, kLsb = 3000, kMsb = 3001;
constexpr UINT kMosiUsed = 20261, kMosiBus = 20141, kMosiName = 20151, kMosiPosition = 20161, kMosiColour = 20171;
constexpr UINT kMisoUsed = 2027, kMisoBus = 20181, kMisoName = 20191, kMisoPosition = 20201, kMisoColour = 20211;
constexpr UINT kClearData = 2040, kSaveCsv = 2043, kCsvPath = 2044, kBrowse = 2045;
constexpr UINT kHex = 4001, kDecimal = 4002, kAscii = 4003;
}  // namespace spi_ids

class CSpiSettings {
public:
    int chipSelectChoice = kSpiNoChipSelect;
    int clockBus = 1;
    int mosiBus = 2;
    int misoBus = 3;
    int mosiUsed = 1;
    CString mosiName = "MOSI";
    int mosiPosition = 2;
    int misoUsed = 1;
    CString misoName = "MISO";
    int misoPosition = 3;
    int mode = kSpiMode0;
    int bitOrder = kSpiLsbFirst;
    int frameLength = 8;
    int clearDataWhenCsInvalid = 1;
    int saveCsv = 0;
    CString csvPath = vyn::DefaultDocumentPath("E:\\SPI.csv");  // in the user's documents folder
    int displayFormat = 0;
    int mosiColour = 65280;     // green
    int misoColour = 16776960;  // cyan
    int triggerSignal = kSpiTriggerMiso;
    CString triggerText;
    int frameTriggerOn = 0;
    int frameNumber = 0;
    int triggerValue = 0;  // from the trigger text when a trigger is built; not archived

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // Storing writes version 1; loading reads version 1 with every field in range, or returns FALSE
    // and leaves the record as it was.
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
