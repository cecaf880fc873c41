#pragma once
// The QX4300 family (builds QX4632, QX4332, QX4532): a 100 MHz sibling of the QX5200 family on
// the same command protocol (Gen1Protocol.h), without the 200 MHz mode, the clock read-back and
// the threshold calibration. Its builds, settings record and the arithmetic that is its own.
#include <string>

#include "drivers/gen1/common/Gen1Protocol.h"

namespace qx4300 {

using namespace gen1;

extern const ModelFacts kModels[3];
const ModelFacts* FindModel(const char* name);

struct CaptureSettings {
    int32_t TriggerPercent = 10;
    float Rate = 1e8f;
    uint32_t Depth = 0x100000;
    int32_t ClockMode = 0;  // 0 asynchronous, 2 rising edge, 3 falling edge: sent as the clock byte
    int32_t TimingState = 0;
    int32_t Priority = 0;  // this family's record: 1 position priority, 0 state priority
    int32_t DacA = 2034;
    float ThresholdA = 1.7f;
    int32_t DacB = 2034;
    float ThresholdB = 1.7f;
    int32_t Revision = 0;  // QX4332: the hardware revision (1 or 2) its identification reports
    int32_t Filter = 0;
    int32_t Reserved[6] = {0, 0, 0, 0, 0, 0};
};
static_assert(sizeof(CaptureSettings) == 72);
static_assert(offsetof(CaptureSettings, DacA) == 24 && offsetof(CaptureSettings, Revision) == 40);
static_assert(offsetof(CaptureSettings, Filter) == 44 && offsetof(CaptureSettings, Reserved) == 48);

constexpr int kPriorityPosition = 1;
constexpr int kMaxFilter = 2;
constexpr uint32_t kMaxDivider = 0xFFFFFF;
constexpr uint8_t kRevision2FirstId = 0x42;  // QX4332: identification byte 11 from here on is revision 2
constexpr int kOlderFieldCount = 16;         // the older blob lacks Filter and the last reserved word

CaptureSettings DefaultSettings(const ModelFacts& model);
// Checks the record in place; nothing is derived. False leaves it unchanged.
bool Validate(CaptureSettings& settings, const ModelFacts& model);
bool InRange(const CaptureSettings& settings, const ModelFacts& model);

ClockSetting ClockFor(const CaptureSettings& settings);
uint32_t PreTriggerCount(const CaptureSettings& settings);
uint8_t ControlValue(const CaptureSettings& settings);
std::vector<uint8_t> CaptureClockBytes(CaptureSettings& settings, uint32_t channelsInUse);
// Not triggered: last + 1; compressed: as the QX5200 family; plain: one word later.
TriggerInfo TriggerInfoFor(const CaptureInfo& info);
int RevisionOf(const Identity& identity);
std::string ImagePath(const std::string& folder, const CaptureSettings& settings, const ModelFacts& model);

}  // namespace qx4300
