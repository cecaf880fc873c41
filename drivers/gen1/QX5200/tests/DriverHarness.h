#pragma once
// The driver harness with a simulated QX5200-family analyzer of the same build, and the
// family's settings blob.
#include <memory>
#include <vector>

#include "drivers/gen1/QX5200/Protocol.h"
#include "drivers/sim/QX5200Model.h"
#include "drivers/sim/harness/DriverHarness.h"
#include "platform/testkit/UiTestKit.h"

struct DriverHarness : vynsim::CDriverHarness {
    explicit DriverHarness(const char* model) : DriverHarness(model, vynsim::CQX5200Model::Attach(model)) {}
    // Loads settings as a document would (VLI_Serialize mode 1); false when the driver refused.
    bool LoadSettings(const qx5200::CaptureSettings& settings, int tag = 0);

    std::shared_ptr<vynsim::CQX5200Model> sim;
    const qx5200::ModelConstants* constants = nullptr;
    // The driver tells the user of a failed read-back; the test answers and reads the notices.
    vyn::testkit::FakeDialogs dialogs;

private:
    DriverHarness(const char* model, std::shared_ptr<vynsim::CQX5200Model> attached)
        : CDriverHarness(model, attached),
          sim(std::move(attached)),
          constants(qx5200::FindModel(model))
    {}
};

using vynsim::CompiledEdgeTrigger;
using vynsim::EdgeTrigger;
using vynsim::ImmediateTrigger;
using vynsim::PatternTrigger;
// The blob of these settings with the capture `samples` (none when empty).
std::vector<uint8_t> SettingsBlob(const qx5200::CaptureSettings& s, int tag, const std::vector<uint32_t>& samples = {});
