/*
 * Maps an update option to a period, compares that with the time since the last check, and builds
 * the updater's command line when one is installed.
 */
#include "settings/UpdateCheck.h"

#include "platform/core/Paths.h"

std::optional<LONGLONG> UpdatePeriodSeconds(int option)
{
    switch (option) {
    case 0: return 0;
    case 1: return 86400;
    case 2: return 604800;
    case 3: return 2592000;
    default: return std::nullopt;
    }
}

bool IsUpdateCheckDue(int option, LONGLONG lastCheck, LONGLONG now)
{
    const std::optional<LONGLONG> period = UpdatePeriodSeconds(option);
    // A period of 0 still counts as present, and the comparison is strict: the daily option is not
    // due after 86400 seconds, but is after 86401.
    return period && now - lastCheck > *period;
}

CString UpdateProgramPath(const CString& programFolder)
{
    const CString program = vyn::JoinPath(programFolder, "update.EXE");
    return vyn::PathExists(program) ? program : CString();
}

std::vector<std::string> UpdateCheckArgv(const CString& programFolder)
{
    const CString program = UpdateProgramPath(programFolder);
    if (program.IsEmpty()) return {};
    return {program.str(), "/SilentCheck"};
}
