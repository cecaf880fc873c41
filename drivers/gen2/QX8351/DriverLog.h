#pragma once
// The QX8351 driver's log of failed hardware steps: "QX5200.log" in the user's data folder (never
// the current folder), one line "dd-mm-yyyy HH:MM:SS -> message". The file is capped: past the
// cap it is moved to "QX5200.log.old" and a new one begun.
#include <cstddef>
#include <string>

namespace qx8351 {

inline constexpr char kLogFileName[] = "QX5200.log";
inline constexpr size_t kLogCapBytes = 1024 * 1024;

std::string LogFilePath();
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The line as written, without the time ("%19s -> %s" plus one line feed).
std::string FormatLogLine(const char* time, const std::string& message);

}  // namespace qx8351
