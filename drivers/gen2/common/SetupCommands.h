#pragma once
// The commands a settings page gives the device: the page holds them and calls Execute when the
// user asks for the action; the device (or its controller) does the work.
//   CAutoAdjustCommand  the threshold sweep of one pod behind its progress dialog
//   CApplyCommand       the hardware settings of a confirmed page
//   CCalibrateCommand   the pods' calibration (the analyzers have none: it reports failure)
// The second argument of Execute carries a pod number or a record's address, so it is as wide as
// a pointer.
#include <cstdint>
#include <functional>

#include "platform/core/Types.h"

namespace gen2 {

class ISetupCommand {
public:
    virtual ~ISetupCommand() = default;
    virtual INT_PTR Execute(INT_PTR argument, INT_PTR value) = 0;
};

// Execute(argument, pod): the sweep of pod 0 (channels 0-15) or pod 1 (16-31) on a worker,
// behind the progress dialog `templateId` with bar `progressId`; it returns once the sweep ended,
// with 1.
class CAutoAdjustCommand : public ISetupCommand {
public:
    using Sweep = std::function<bool(uint32_t channelMask, int pod)>;
    CAutoAdjustCommand(UINT templateId, UINT progressId, Sweep sweep);
    INT_PTR Execute(INT_PTR argument, INT_PTR pod) override;
    // The sweep of the pod last given to Execute; 1.
    int Work();

private:
    UINT m_templateId;
    UINT m_progressId;
    Sweep m_sweep;
    INT_PTR m_argument = 0;
    int m_pod = 0;
};

// Execute(ignored, settings): hands a page's record to the device when there is one; 1.
template <class Settings>
class CApplyCommand : public ISetupCommand {
public:
    using Apply = std::function<void(const Settings&)>;
    explicit CApplyCommand(Apply apply) : m_apply(std::move(apply)) {}
    INT_PTR Execute(INT_PTR, INT_PTR settings) override
    {
        if (settings) m_apply(*reinterpret_cast<const Settings*>(settings));
        return 1;
    }

private:
    Apply m_apply;
};

// Execute(ignored, ignored): the calibration with argument 0, then with 1; 1.
class CCalibrateCommand : public ISetupCommand {
public:
    using Calibrate = std::function<bool(int argument)>;
    explicit CCalibrateCommand(Calibrate calibrate) : m_calibrate(std::move(calibrate)) {}
    INT_PTR Execute(INT_PTR argument, INT_PTR) override;

private:
    Calibrate m_calibrate;
};

}  // namespace gen2
