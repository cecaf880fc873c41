#pragma once
// The acquisition settings records of the two second-generation drivers, with their archive forms
// in the capture document. The QXK8322A record is 88 bytes (76 in the archive, with a format tag
// announced by bit 31 of the channel-mode word); the QX8351 record is 64 bytes (60 in the archive).
#include <cstddef>
#include <cstdint>

#include "platform/core/Types.h"

class CArchive;

namespace gen2 {

inline constexpr int kK8322AFormatTag = 0x20101220;
inline constexpr DWORD kChannelModeTagBit = 0x80000000u;

// QXK8322A.
struct K8322ASettings {
    int Compressed = 0;
    int BusFilter = 0;
    int ChannelFilter = 0;
    int ChannelMode = 0;  // 0 full channel, 1 half channel, 2 high speed
    int HiddenListIndex = 0;
    DWORD Depth = 16777216;  // 32-bit memory words
    int ClockEdge = 0;       // 0 rising, 1 falling, 2 both
    int ClockSource = 0;     // 0 internal, 1 external on CLKA
    DWORD SoftFilter = 0;    // samples; 0 = off
    int TriggerPercent = 10;
    int TriggerPriority = 0;  // 0 position priority, 1 state priority
    int FreqMeterSource = 0;
    int FormatTag = 0;
    int Reserved52 = 0;
    double ThresholdA = 1.55;
    double ThresholdB = 1.55;
    double Rate = 200000000.0;
    uint8_t* TriggerBytes = nullptr;  // owned copy of what the trigger hardware was last loaded with

    // The size of that copy is not part of the record; it lives beside it.
    K8322ASettings() = default;
    K8322ASettings(const K8322ASettings&) = default;
    K8322ASettings& operator=(const K8322ASettings&) = default;
};
static_assert(sizeof(K8322ASettings) == 88);
static_assert(offsetof(K8322ASettings, Depth) == 20 && offsetof(K8322ASettings, SoftFilter) == 32);
static_assert(offsetof(K8322ASettings, FormatTag) == 48 && offsetof(K8322ASettings, ThresholdA) == 56);
static_assert(offsetof(K8322ASettings, Rate) == 72 && offsetof(K8322ASettings, TriggerBytes) == 80);

// Archive form (76 bytes when stored). Loading accepts records without the tag. Values are checked
// after loading (CheckLoaded) so that a damaged document cannot drive the hardware or the store.
void Serialize(CArchive& ar, K8322ASettings& s);

// QX8351.
struct QX8351Settings {
    int Online = 0;  // not stored
    int ClockSource = 0;
    float Rate = 200000000.0f;
    int FreqUnitIndex = 2;  // 0 Hz, 1 KHz, 2 MHz, 3 the fixed "3K" depth
    int ClockEdge = 0;
    int ChannelFilter = 0;
    float ThresholdA = 1.55f;
    float ThresholdB = 1.55f;
    int Compressed = 0;   // 0 off; else the value for TRIGINFO word 6
    int Depth = 8388608;  // samples
    int TriggerPercent = 10;
    int TriggerPriority = 1;  // 1 position priority, 0 state priority
    int TriggerKind = 0;      // 0 program, 1 serial word, 2 data queue
    int BusFilter = 0;
    int Reserved56 = 0;
    int SoftFilter = 0;
};
static_assert(sizeof(QX8351Settings) == 64);
static_assert(offsetof(QX8351Settings, Rate) == 8 && offsetof(QX8351Settings, ThresholdA) == 24);
static_assert(offsetof(QX8351Settings, Compressed) == 32 && offsetof(QX8351Settings, Depth) == 36);
static_assert(offsetof(QX8351Settings, TriggerKind) == 48 && offsetof(QX8351Settings, SoftFilter) == 60);

inline constexpr int kQX8351DocumentTag = 8321;
void Store(CArchive& ar, const QX8351Settings& s);
void Load(CArchive& ar, QX8351Settings& s);

// What a loaded record must satisfy before the drivers use it: a depth that is a power of two
// within the hardware's memory, a trigger position of 1 to 99 %, a finite nonnegative rate,
// modes within their choices. Fields out of range are put back to their defaults, and the
// function says whether it changed anything.
bool SanitizeLoaded(K8322ASettings& s);
bool SanitizeLoaded(QX8351Settings& s);

}  // namespace gen2
