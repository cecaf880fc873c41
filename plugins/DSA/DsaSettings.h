#pragma once
// CDSASettings: the DSA plug-in's settings record, kept in capture documents (format version 1),
// and the control ids of its settings dialog. Its settings are declared in DsaPlug.cpp.
#include "framework/DeclaredSettings.h"

inline constexpr int kDsaSettingsVersion = 1;

namespace dsa_ids {
// Settings dialog (4000 Chinese, 4001 English).
constexpr UINT kStb = 4002, kData = 4003, kAck = 4034, kName = 4013, kPosition = 4005;
constexpr UINT kHex = 4004, kDecimal = 4006, kAscii = 4007;
constexpr UINT kStartColour = 4008, kCmdColour = 4016, kDataColour = 4011, kAckColour = 4012;
}  // namespace dsa_ids

class CDSASettings {
public:
    int dataBus = 0;
    int stbBus = 0;
    int ackBus = 0;
    int rowPosition = 0;
    CString rowName = "I2C";
    int displayFormat = 0;
    int startColour = 0x000000FF;
    int cmdColour = 0x0032C8C8;
    int dataColour = 0x0000FF00;
    int ackColour = 0x0000FFFF;
    // Kept in the record for the documents that carry them; nothing reads or changes them.
    int reserved1 = 2;
    int reserved2 = 0;
    int reserved3 = 0;
    CString reservedText;

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // Storing writes version 1; loading reads version 1 with every field in range, or returns FALSE
    // and leaves the record as it was.
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
