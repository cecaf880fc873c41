/*
 * Formats a message, stamps it with the local time and appends it to the log, moving a full file
 * aside first. The file is opened and closed for each line, so no handle is shared between calls.
 */
#include "DriverLog.h"

#include <sys/stat.h>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/core/Paths.h"

namespace qx8351 {

std::string LogFilePath()
{
    const CString folder = vyn::GetUserDataFolder();
    return vyn::JoinPath(folder.GetString(), kLogFileName).GetString();
}

std::string FormatLogLine(const char* time, const std::string& message)
{
    // Room for the longest line: 1023 characters of message, 19 of time, the arrow, a line feed
    // and the terminator.
    char line[1100];
    const bool endsInLineFeed = !message.empty() && message.back() == '\n';
    std::snprintf(line, sizeof line, endsInLineFeed ? "%19s -> %s" : "%19s -> %s\n", time, message.c_str());
    return line;
}

void WriteLog(const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    char time[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(time, sizeof time, "%d-%m-%Y %H:%M:%S", &local);

    // Keeps the size check, the rename and the append together when several threads log.
    static std::mutex lock;
    std::lock_guard guard(lock);
    const std::string path = LogFilePath();
    vyn::CreateFolder(vyn::GetUserDataFolder().GetString(), 0700);
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && size_t(info.st_size) >= kLogCapBytes)
        std::rename(path.c_str(), (path + ".old").c_str());
    if (FILE* file = std::fopen(path.c_str(), "a")) {
        std::fputs(FormatLogLine(time, message).c_str(), file);
        std::fclose(file);
    }
}

}  // namespace qx8351
