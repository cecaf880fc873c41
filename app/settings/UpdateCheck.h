#pragma once
// The update-check options (at start-up, daily, weekly, monthly, never) and when a check is due.
// The update program is not part of vynTrace: a check starts one only when it is installed
// beside the program.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Types.h"

inline constexpr UINT kUpdateOptionCommandFirst = 32933;
inline constexpr int kUpdateOptionCount = 5;

// The period of an option in seconds; none for "never" and for values outside 0 to 3.
std::optional<LONGLONG> UpdatePeriodSeconds(int option);
bool IsUpdateCheckDue(int option, LONGLONG lastCheck, LONGLONG now);

// "update.EXE" in the program's folder; empty when no update program is installed.
CString UpdateProgramPath(const CString& programFolder);
// "update.EXE /SilentCheck" in the program's folder; empty when no update program is installed.
std::vector<std::string> UpdateCheckArgv(const CString& programFolder);
