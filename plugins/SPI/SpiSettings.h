#pragma once
// CSpiSettings: the SPI plug-in's settings record, kept in capture documents (format version 1).
#include "platform/core/CString.h"
#include "platform/core/Types.h"

class CArchive;

inline constexpr int kSpiSettingsVersion = 1;
inline constexpr int kSpiNoChipSelect = 0;  // chip-select choice "No CS"; n > 0 is host bus n - 1

enum SpiMode { kSpiMode0 = 0, kSpiMode1, kSpiMode2, kSpiMode3 };  // "CPOL=0 CPHA=0" ... "CPOL=1 CPHA=1"
enum SpiBitOrder { kSpiLsbFirst = 0, kSpiMsbFirst = 1 };
enum SpiTriggerSignal { kSpiTriggerMiso = 0, kSpiTriggerMosi = 1 };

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
    CString csvPath = "E:\\SPI.csv";
    int displayFormat = 0;
    int mosiColour = 65280;     // green
    int misoColour = 16776960;  // cyan
    int triggerSignal = kSpiTriggerMiso;
    CString triggerText;
    int frameTriggerOn = 0;
    int frameNumber = 0;
    int triggerValue = 0;  // from the trigger text when a trigger is built; not archived

    // Storing writes version 1 and the fields; loading reads version 1 only. A load that fails
    // (other version, damaged archive) returns FALSE and leaves the record as it was.
    BOOL Serialize(CArchive& ar);

private:
    void Store(CArchive& ar) const;
    void Load(CArchive& ar);
};
