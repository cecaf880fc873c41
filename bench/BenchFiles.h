#pragma once
// Where the benchmarks find the built program and put the files they write.
#include <filesystem>
#include <string>

#include <unistd.h>

namespace vynbench {

// The folder of the running benchmark: the build's program folder, with Plug/ and Hardware/.
inline std::filesystem::path ProgramFolder() { return std::filesystem::canonical("/proc/self/exe").parent_path(); }

// A file in the temporary folder with a name of this process's own, so that two runs side by side
// never write the same file.
inline std::string BenchPath(const char* name)
{
    const std::string unique = std::string(name) + "-" + std::to_string(::getpid());
    return (std::filesystem::temp_directory_path() / unique).string();
}

}  // namespace vynbench
