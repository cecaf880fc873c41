#pragma once
// CSDQSettings: the SDQ plug-in's settings record (format version 1) and its dialog's control ids.
#include "framework/SettingsFields.h"

inline constexpr int kSdqSettingsVersion = 1;

namespace sdq_ids {
// Settings dialog (4000 Chinese, 4001 English).
constexpr UINT kBus = 1000, kName = 1001, kPosition = 1002, kHex = 4001, kDecimal = 4002, kAscii = 4003;
}  // namespace sdq_ids

class CSDQSettings {
public:
    int busIndex = 0;
    int rowPosition = 0;
    CString rowName = "Out";
    int displayFormat = 0;

    static const CSettingsFields& Fields();
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
