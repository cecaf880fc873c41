// The program's temporary folder during a benchmark run: a folder of the run's own in TMPDIR (or
// /tmp), given to the program as its runtime folder before any case starts. Two runs side by side
// never share one, and a run takes away the folders it made. Only empty folders are removed: a file
// a case leaves behind stays, for the test command's check (smoke.sh) to find.
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class CRunTempFolder {
public:
    CRunTempFolder()
    {
        std::error_code error;
        const std::filesystem::path root = std::filesystem::temp_directory_path(error);
        if (error) return;  // the program's own choice of folder stands
        std::string pattern = (root / (std::string(program_invocation_short_name) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        m_folder = pattern;
        ::setenv("XDG_RUNTIME_DIR", m_folder.c_str(), 1);
    }

    ~CRunTempFolder()
    {
        if (m_folder.empty()) return;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder, error))
            if (entry.is_directory(error) && !entry.is_symlink(error)) ::rmdir(entry.path().c_str());
        ::rmdir(m_folder.c_str());
    }

    CRunTempFolder(const CRunTempFolder&) = delete;
    CRunTempFolder& operator=(const CRunTempFolder&) = delete;

private:
    std::string m_folder;
};

const CRunTempFolder g_runTempFolder;

}  // namespace
