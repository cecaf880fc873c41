#include "SetupCommands.h"

#include "ProgressDialog.h"
#include "platform/core/Trace.h"

namespace gen2 {

namespace {
constexpr uint32_t kPodAChannels = 0x0000FFFF;
constexpr uint32_t kPodBChannels = 0xFFFF0000;
}  // namespace

CAutoAdjustCommand::CAutoAdjustCommand(UINT templateId, UINT progressId, Sweep sweep)
    : m_templateId(templateId),
      m_progressId(progressId),
      m_sweep(std::move(sweep))
{}

// The page waits here until the sweep has ended: the sweep writes the threshold the page shows
// next, and a sweep left running could outlive the page and the device.
INT_PTR CAutoAdjustCommand::Execute(INT_PTR argument, INT_PTR pod)
{
    m_argument = argument;
    m_pod = static_cast<int>(pod);
    RunAutoAdjustDialog(m_templateId, m_progressId, [this] { return Work() != 0; });
    return 1;
}

int CAutoAdjustCommand::Work()
{
    if (m_pod == 1)
        m_sweep(kPodBChannels, 1);
    else
        m_sweep(kPodAChannels, 0);
    return 1;
}

INT_PTR CCalibrateCommand::Execute(INT_PTR, INT_PTR)
{
    for (int pass = 0; pass < 2; ++pass)
        if (!m_calibrate(pass)) VYN_TRACE("gen2", "calibration pass %d reported failure", pass);
    return 1;
}

}  // namespace gen2
