#pragma once
// The simulated QXK4164 on the simulated USB bus as the shared driver harness sees it: its
// captures trigger where their steps capture, after their pre-trigger samples, and group 0 of
// sample n is the word the model's memory holds for it.
#include <memory>
#include <string>

#include "drivers/sim/blocks/SimCaptureModel.h"
#include "drivers/sim/qxk4164/Qxk4164Model.h"

namespace sim {

class CQxk4164CaptureModel : public vynsim::ISimCaptureModel {
public:
    // Attaches a model at `devicePath` (interface row 0); nullptr when the path is taken.
    static std::shared_ptr<CQxk4164CaptureModel> Attach(const std::string& devicePath,
                                                        CQxk4164Model::Config config = {});

    CQxk4164CaptureModel(std::string devicePath, std::shared_ptr<CQxk4164Model> model)
        : path_(std::move(devicePath)),
          model_(std::move(model))
    {}
    const std::string& DevicePath() const override { return path_; }
    // Transfer faults are not modelled for this analyzer.
    void InjectFault(vynsim::SimFault, int) override {}
    void SetSamplesPerPoll(uint64_t samples) override { model_->SetSamplesPerPoll(samples); }
    vynsim::SimCaptureRecord LastCapture() const override;
    uint32_t ExpectedSample(uint64_t sampleNumber) const override;
    uint32_t ComparableChannels() const override { return 0xFFFFFFFF; }
    CQxk4164Model& Model() { return *model_; }

private:
    std::string path_;
    std::shared_ptr<CQxk4164Model> model_;
};

}  // namespace sim
