/*
 * Adapts the QXK4164 model to the interface the driver harness uses: Attach puts a model on the
 * simulated bus and wraps it, and the capture queries are answered from that same shared model.
 */
#include "drivers/sim/qxk4164/Qxk4164CaptureModel.h"

#include "drivers/sim/qxk4164/Qxk4164UsbDevice.h"

namespace sim {

std::shared_ptr<CQxk4164CaptureModel> CQxk4164CaptureModel::Attach(const std::string& devicePath,
                                                                   CQxk4164Model::Config config)
{
    auto model = std::make_shared<CQxk4164Model>(config);
    if (!CQxk4164UsbDevice::Attach(devicePath, model)) return nullptr;
    return std::make_shared<CQxk4164CaptureModel>(devicePath, model);
}

vynsim::SimCaptureRecord CQxk4164CaptureModel::LastCapture() const
{
    vynsim::SimCaptureRecord record;
    record.triggered = model_->LastCapture().triggered;
    // Samples are numbered from the first one kept, so 100 pre-trigger samples put the trigger at
    // 100.
    record.triggerSample = model_->LastCapture().preTrigger;
    record.channelMask = 0xFFFFFFFF;
    return record;
}

uint32_t CQxk4164CaptureModel::ExpectedSample(uint64_t sampleNumber) const
{
    return model_->CapturedSample(0, uint32_t(sampleNumber));
}

}  // namespace sim
