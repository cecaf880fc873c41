#pragma once
// The result files of repeated runs: "<folder>/<title>_<n>.wvx", ".csv" and ".bin", numbered by
// process-wide counters that every document continues. Only regular files of those names are
// written or replaced, never through a symbolic link, and each replacement is complete or absent.
#include <atomic>
#include <functional>

#include "platform/core/CFile.h"
#include "platform/core/CString.h"

struct RepeatCounters {
    std::atomic<int> captureDocument{0};
    std::atomic<int> csv{0};
    std::atomic<int> binary{0};
};
RepeatCounters& ProcessRepeatCounters();

inline constexpr char kRepeatDocumentExtension[] = "wvx";
inline constexpr char kRepeatCsvExtension[] = "csv";
inline constexpr char kRepeatBinaryExtension[] = "bin";

// The file's path; throws CFileException (with the reason in its text) when the title cannot name
// a file in the folder.
CString RepeatFilePath(const CString& folder, const CString& title, int number, const char* extension);

// Writes the file through `write`: the folder must be a folder, an existing target a regular file
// (not a link); the content goes to a fresh file that replaces the target when complete. Throws
// CFileException saying why, leaving any old file as it was.
void WriteRepeatFile(const CString& path, const std::function<void(CFile&)>& write);
