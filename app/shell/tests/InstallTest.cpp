// `cmake --install` into a temporary prefix: the Linux layout, binaries that find their libraries
// in the installed program folder only, a program that starts from bin/, and a capture through
// the installed driver.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "drivers/sim/QX5200Model.h"
#include "drivers/sim/harness/DriverHarness.h"
#include "platform/core/Paths.h"
#include "platform/testkit/TempFolder.h"
#include "platform/usb/UsbSimBus.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kStartWait = std::chrono::seconds(5);

std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

// Whether a running process ignores a signal (the SigIgn mask of /proc/<pid>/status).
bool IgnoresSignal(pid_t process, int signal)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigIgn:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_prefix = new vyn::testkit::TempFolder;
        const std::string command =
            "cmake --install '" + std::string(VYN_BUILD_DIR) + "' --prefix '" + s_prefix->Path() + "' >/dev/null";
        s_installed = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite()
    {
        delete s_prefix;
        s_prefix = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_installed) << "cmake --install failed"; }
    static fs::path Prefix() { return s_prefix->Path(); }
    static fs::path ProgramFolder() { return Prefix() / "lib/vyntrace"; }

    static inline vyn::testkit::TempFolder* s_prefix = nullptr;
    static inline bool s_installed = false;
};

TEST_F(InstallTest, ProgramLibrariesDriversPlugInsLanguagesAndDesktopFilesAreInTheirPlaces)
{
    EXPECT_TRUE(fs::is_symlink(Prefix() / "bin/vynTrace"));
    EXPECT_EQ(fs::canonical(Prefix() / "bin/vynTrace"), fs::canonical(ProgramFolder() / "vynTrace"));
    for (const char* file : {"libplatform.so", "libWavePane.so", "ImmEx.dll", "Hardware/Devices.xml",
                             "Hardware/libQX5532.so", "Hardware/libW5532.so", "Hardware/libVynSim.so", "Plug/SPI.plu",
                             "Language/index.xml", "Language/English/vynTrace.lang", "Language/English/WavePane.lang"})
        EXPECT_TRUE(fs::is_regular_file(ProgramFolder() / file)) << file;
    for (const char* file : {"share/applications/vyntrace.desktop", "share/mime/packages/vyntrace.xml",
                             "share/icons/hicolor/scalable/apps/vyntrace.svg"})
        EXPECT_TRUE(fs::is_regular_file(Prefix() / file)) << file;
    // No installed binary looks into the build folder for its libraries.
    for (const char* file : {"vynTrace", "libWavePane.so", "Hardware/libQX5532.so", "Plug/SPI.plu"}) {
        const std::string dynamic = Output("readelf -d '" + (ProgramFolder() / file).string() + "'");
        EXPECT_EQ(dynamic.find(VYN_BUILD_DIR), std::string::npos) << file << ":\n" << dynamic;
        EXPECT_NE(dynamic.find("$ORIGIN"), std::string::npos) << file;
    }
}

// The installed command starts the program (with a simulated analyzer, headless) and it keeps
// running until ended.
TEST_F(InstallTest, TheInstalledCommandStartsTheProgram)
{
    vyn::testkit::TempFolder home;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("VYN_SIM_ANALYZERS", "QX5532", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
        setenv("XDG_DATA_HOME", home.Path().c_str(), 1);
        setenv("HOME", home.Path().c_str(), 1);
        const std::string program = (Prefix() / "bin/vynTrace").string();
        execl(program.c_str(), program.c_str(), "-nologo", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(kStartWait);
    int status = 0;
    const pid_t ended = waitpid(child, &status, WNOHANG);
    EXPECT_EQ(ended, 0) << "the program ended by itself, status " << status;
    if (ended == 0) {
        // A save past `ulimit -f` must fail as a full disk does, not end the program.
        EXPECT_TRUE(IgnoresSignal(child, SIGXFSZ));
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
}

// The installed driver of the QX5532 captures what the simulated analyzer drives.
TEST_F(InstallTest, TheInstalledDriverCaptures)
{
    vyn::SetProgramFolderForTesting(ProgramFolder().c_str());
    {
        auto sim = vynsim::CQX5200Model::Attach("QX5532");
        ASSERT_NE(sim, nullptr);
        vynsim::CDriverHarness harness("QX5532", sim, (ProgramFolder() / "Hardware").string());
        ASSERT_NE(harness.device, nullptr);
        harness.OpenDocument();
        ASSERT_TRUE(harness.Capture(vynsim::ImmediateTrigger(), 0xFFFF));
        EXPECT_EQ(harness.Mismatches(0xFFFF), 0);
    }
    CSimUsbBus::Instance().DetachAll();
    vyn::SetProgramFolderForTesting("");
}

}  // namespace
