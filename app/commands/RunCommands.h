#pragma once
// The document's run commands: run once, run repeatedly and stop, their menu states, and the
// states of the commands that must wait while a run is requested (the acquisition thread may be
// using the plug-in list and the driver's data then).
#include "document/DocumentRunState.h"
#include "platform/core/Time.h"
#include "platform/core/Types.h"

// A capture must run at least this long before Stop takes effect.
inline constexpr DWORD kMinimumRunMs = 200;

enum CommandCheck : int { kUnchecked = 0, kChecked = 1, kIndeterminate = 2 };

struct CommandState {
    bool enabled = false;
    int check = kUnchecked;
    bool operator==(const CommandState&) const = default;
};

class CRunCommands {
public:
    CRunCommands(CDocumentRunState& state, IClock& clock) : m_state(state), m_clock(clock) {}

    // Sets the request and notes the start; nothing while a run is already requested.
    void Run(RunRequest request);
    // Clears the request, first waiting out what is left of kMinimumRunMs since the start.
    void Stop();

private:
    CDocumentRunState& m_state;
    IClock& m_clock;
    ULONGLONG m_startMs = 0;
};

// Enabled only while the device is ready (State kDeviceReady).
CommandState RunCommandState(int deviceState, int runRequest);
CommandState StopCommandState(int deviceState, int runRequest);
// Plug-in manager, setup sheet, exports and save a copy.
CommandState IdleOnlyCommandState(int runRequest);
