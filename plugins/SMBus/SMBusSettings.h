#pragma once
// CSMBusSettings: the SMBus plug-in's settings record, kept in capture documents (format version
// 3; versions 1 and 2 load), on the two-wire plug-ins' common record. Its field list is in
// SMBusPlug.cpp.
#include "IICSettings.h"

inline constexpr int kSMBusSettingsVersion = 3;
inline constexpr char kSMBusDefaultExport[] = "E:\\IIC_SMBus";
inline constexpr char kSMBusBrowseFallback[] = "E:\\SMBus";

class CSMBusSettings : public IICCommonSettings {
public:
    CSMBusSettings();

    int smbusDecode = 0;  // 1: frames are scanned as SMBus transactions and their bytes labelled

    static const CSettingsFields& Fields();
    static const SetupForm& Form() { return IicBusForm(); }
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
