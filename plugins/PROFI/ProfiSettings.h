#pragma once
// CProfiSettings: the PROFI plug-in's settings record, kept in capture documents (format version
// 1), and the control ids of its settings dialog. The record holds neither the transmission type
// nor the rate: a plug-in read from a document has the rate 0 (unknown) until the dialog is
// confirmed. Its settings are declared in ProfiPlug.cpp.
#include "framework/DeclaredSettings.h"

inline constexpr int kProfiSettingsVersion = 1;

enum ProfiTransmission { kProfiAsynchronous = 0, kProfiSynchronous = 1 };

namespace profi_ids {
// Settings dialog (4000 Chinese, 4001 English).
constexpr UINT kBus = 4003, kAsynchronous = 4016, kSynchronous = 4015, kRate = 4020;
constexpr UINT kPhlName = 4013, kPhlPosition = 4005, kDllName = 4026, kDllPosition = 4014;
constexpr UINT kHex = 4004, kDecimal = 4006, kCharacter = 4007;
constexpr UINT kStartColour = 4008, kDataColour = 4011, kParityColour = 4010, kStopColour = 4009;
constexpr UINT kPreambleColour = 4022, kDelimiterColour = 4025, kDataUnitColour = 4024, kEndColour = 4023;
constexpr UINT kNoDataColour = 4017, kFixedDataColour = 4012, kVariableDataColour = 4019, kTokenColour = 4021;
}  // namespace profi_ids

class CProfiSettings {
public:
    int bus = 0;
    int phlPosition = 0;
    CString phlName = "PhL";
    int dllPosition = 1;
    CString dllName = "DLL";
    int transmission = kProfiAsynchronous;  // not archived
    int baudRate = 0;                       // not archived; 0 until chosen
    int displayFormat = 0;
    int startColour = 0x0000FF;
    int dataColour = 0x00FF00;
    int parityColour = 0xFF0000;
    int stopColour = 0xFF00FF;
    // Not archived: the dialog edits them for the current session.
    int preambleColour = 0x669900;
    int delimiterColour = 0x009966;
    int dataUnitColour = 0x006699;
    int endColour = 0x996600;
    int fieldColour = 0;
    int noDataColour = 0x666699;
    int fixedDataColour = 0x996699;
    int variableDataColour = 0x996666;
    int tokenColour = 0x669966;

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // Storing writes version 1; loading reads version 1 with every field in range, or returns
    // FALSE and leaves the record as it was.
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
