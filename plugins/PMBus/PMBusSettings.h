#pragma once
// CPMBusSettings: the PMBus plug-in's settings record, kept in capture documents (format version
// 4; versions 1 to 3 load), on the two-wire plug-ins' common record. Its field list is in
// PMBusPlug.cpp.
#include "IICSettings.h"

inline constexpr int kPMBusSettingsVersion = 4;
inline constexpr char kPMBusDefaultExport[] = "E:\\PMBus";

// The transaction formats a frame is checked against ("Bus Protocols").
enum PMBusProtocol {
    kPmbusBlockWriteRead = 0,
    kPmbusBlockProcessCall = 1,
    kPmbusExtendedByte = 2,
    kPmbusProcessCall = 3,
    kPmbusWordWriteRead = 4,
    kPmbusOthers = 5,
};

class CPMBusSettings : public IICCommonSettings {
public:
    CPMBusSettings();

    int protocolType = kPmbusBlockWriteRead;
    int extendCmdColour = 0x3296C8;
    int frameColour = 0xCD0000;  // the band under each frame; not stored

    static const CSettingsFields& Fields();
    static const SetupForm& Form() { return IicBusForm(); }
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
