/*
 * Run and Stop switch one shared request between kRunNone and a run kind; the state functions
 * derive menu states from values passed in.
 */
#include "commands/RunCommands.h"

void CRunCommands::Run(RunRequest request)
{
    int idle = kRunNone;
    // Only a successful swap restarts the timing, so a repeated Run cannot lengthen Stop's wait.
    if (m_state.runRequest.compare_exchange_strong(idle, request)) m_startMs = m_clock.NowMs();
}

void CRunCommands::Stop()
{
    const ULONGLONG elapsed = m_clock.NowMs() - m_startMs;
    // Stopping after 50 ms sleeps 150 more, with the request still set.
    if (elapsed < kMinimumRunMs) m_clock.SleepMs(static_cast<DWORD>(kMinimumRunMs - elapsed));
    m_state.runRequest = kRunNone;
}

CommandState RunCommandState(int deviceState, int runRequest)
{
    return {deviceState == kDeviceReady && runRequest == kRunNone, runRequest};
}

CommandState StopCommandState(int deviceState, int runRequest)
{
    return {deviceState == kDeviceReady && runRequest != kRunNone, runRequest == kRunNone ? kChecked : kUnchecked};
}

CommandState IdleOnlyCommandState(int runRequest) { return {runRequest == kRunNone, kUnchecked}; }
