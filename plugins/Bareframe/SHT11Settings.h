#pragma once
// CSHT11Settings: the SHT1x plug-in's settings record, kept in capture documents (format version
// 2), and the control ids of its dialogs. Its settings are declared in SHT11Plug.cpp.
#include "framework/DeclaredSettings.h"

inline constexpr int kSHT11SettingsVersion = 2;
inline constexpr int kSHT11MinCompensation = -40;
inline constexpr int kSHT11MaxCompensation = 124;

enum SHT11Voltage { kSht5V = 0, kSht4V, kSht3V5, kSht3V, kSht2V5 };
inline constexpr int kSht11Voltages = 5;
enum SHT11Resolution { kShtHighResolution = 0, kShtLowResolution = 1 };  // 12/14 bit, 8/12 bit
enum SHT11Unit { kShtCelsius = 0, kShtFahrenheit = 1 };

namespace sht11_ids {
// Settings dialog (2000 Chinese, 2002 English).
constexpr UINT kSetupChinese = 2000, kSetupEnglish = 2002;
constexpr UINT kSckBus = 2000, kDataBus = 2001;
constexpr UINT kStartColour = 2002, kCmdColour = 2003, kDataColour = 2004, kBusyColour = 2005, kAckColour = 2006,
               kCrcColour = 2007;
constexpr UINT kVoltage = 2008, kResolution = 2009, kUnit = 2013, kCompensation = 2014, kCompensationLabel = 2015;
// Trigger page (2001 Chinese, 2003 English).
constexpr UINT kTriggerChinese = 2001, kTriggerEnglish = 2003;
constexpr UINT kStartBit = 2017, kWriteStatus = 2018, kReadStatus = 2019;
}  // namespace sht11_ids

class CSHT11Settings {
public:
    int sckBus = 0;
    int dataBus = 1;
    int startColour = 0x0F0FFF;
    int cmdColour = 0x00FFFF;
    int dataColour = 0x3FFF3F;
    int ackColour = 0x3F3F3F;
    int busyColour = 0x7F7FFF;
    int crcColour = 0x3F7F3F;  // kept, edited and stored; no decoded item uses it
    int voltage = kSht5V;
    int resolution = kShtHighResolution;
    int unit = kShtCelsius;
    int compensation = 25;  // degrees Celsius for the humidity's temperature term; not stored

    // The list entries the voltage, resolution and unit choose. A loaded record holds them in the
    // lists (one that does not is refused); a value set in memory beyond them reads reduced, as
    // the dialog shows it (and its OK stores it), so no table is read outside its entries.
    int VoltageIndex() const { return ((voltage % kSht11Voltages) + kSht11Voltages) % kSht11Voltages; }
    int ResolutionIndex() const { return resolution & 1; }
    int UnitIndex() const { return unit & 1; }

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
