#include "SelfTest.h"

#include <cstdio>
#include <filesystem>

#include "platform/core/Paths.h"
#include "platform/core/Time.h"
#include "platform/core/Trace.h"
#include "platform/ui/UiApp.h"

namespace qx7134 {

namespace {

constexpr int kUpFirst = 2300;
constexpr int kUpLast = 4095;
constexpr int kDownFirst = 3000;
constexpr DWORD kSettleMs = 50;
constexpr int kSteps = (kUpLast - kUpFirst + 1) + (kDownFirst + 1);  // for the progress only

// Writes the code into both DAC words, waits for the comparators, reads them (bit 0 channel A,
// bit 1 channel B).
bool Compare(CCommandLayer& link, int code, uint8_t* bits)
{
    uint8_t dac[4];
    PutU16(&dac[0], uint32_t(code));
    PutU16(&dac[2], uint32_t(code));
    if (!link.WriteRegister(kRegDac, dac, 4)) return false;
    Sleep(kSettleMs);
    return link.ReadRegister(kRegComparators, 1, bits);
}

// One sweep: the first code at which channel A reads `switched`, then the first at which
// channel B does. False when a transfer failed, the user cancelled or a code was not found.
bool Sweep(CCommandLayer& link, ISelfTestPrompt& prompt, int first, int last, int step, int done, uint8_t switched,
           uint16_t* a, uint16_t* b)
{
    bool aFound = false;
    for (int code = first; step > 0 ? code <= last : code >= last; code += step) {
        if (prompt.Cancelled()) {
            VYN_TRACE(kTraceArea, "self-test: cancelled at code %d", code);
            return false;
        }
        prompt.Progress((done + (code - first) * step) * 100 / kSteps);
        uint8_t bits = 0;
        if (!Compare(link, code, &bits)) {
            VYN_TRACE(kTraceArea, "self-test: comparators not read at code %d", code);
            return false;
        }
        if (!aFound && (bits & 1) == switched) {
            *a = uint16_t(code);
            aFound = true;
        } else if (aFound && ((bits >> 1) & 1) == switched) {
            *b = uint16_t(code);
            return true;
        }
    }
    VYN_TRACE(kTraceArea, "self-test: channel %c never switched to %d between codes %d and %d", aFound ? 'B' : 'A',
              switched, first, last);
    return false;
}

}  // namespace

bool CSelfTestThread::Start(std::function<void(const std::atomic<bool>& stopRequested)> run)
{
    // the program may configure from two threads at once: one of them starts the run
    bool idle = false;
    if (!m_running.compare_exchange_strong(idle, true)) return false;
    if (m_thread.joinable()) m_thread.join();  // the last run has ended
    m_stop = false;
    m_thread = std::thread([this, run = std::move(run)] {
        run(m_stop);
        m_running = false;
    });
    return true;
}

void CSelfTestThread::Stop()
{
    if (!m_thread.joinable()) return;
    m_stop = true;
    // the run may be waiting for the UI thread (a notice, its window): serve it until it ends
    constexpr DWORD kForever = 0xFFFFFFFF;
    vyn::ui::WaitServingSends([this] { return !m_running.load(); }, kForever);
    m_thread.join();
}

std::optional<Calibration> RunSelfTest(CCommandLayer& link, ISelfTestPrompt& prompt)
{
    Calibration c;
    if (!Sweep(link, prompt, kUpFirst, kUpLast, 1, 0, 0, &c.aUp, &c.bUp)) return std::nullopt;
    if (!Sweep(link, prompt, kDownFirst, 0, -1, kUpLast - kUpFirst + 1, 1, &c.aDown, &c.bDown)) return std::nullopt;
    prompt.Progress(100);
    return c;
}

std::string CalibrationFilePath()
{
    return std::string(vyn::GetUserDataFolder().GetString()) + "/Hardware/QX7134/AdjustData";
}

std::optional<Calibration> LoadCalibration(const std::string& path, uint32_t deviceNumber)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    uint8_t bytes[12];
    const size_t n = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    if (n != sizeof bytes || GetU32(bytes) != deviceNumber) {
        VYN_TRACE(kTraceArea, "calibration \"%s\": not of device %X", path.c_str(), unsigned(deviceNumber));
        return std::nullopt;
    }
    Calibration c;
    c.aUp = uint16_t(GetU16(bytes + 4));
    c.aDown = uint16_t(GetU16(bytes + 6));
    c.bUp = uint16_t(GetU16(bytes + 8));
    c.bDown = uint16_t(GetU16(bytes + 10));
    return c;
}

bool SaveCalibration(const std::string& path, uint32_t deviceNumber, const Calibration& c)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    uint8_t bytes[12];
    PutU32(bytes, deviceNumber);
    PutU16(bytes + 4, c.aUp);
    PutU16(bytes + 6, c.aDown);
    PutU16(bytes + 8, c.bUp);
    PutU16(bytes + 10, c.bDown);
    // written beside and renamed, so that a failed write never leaves half a file
    const std::string temporary = path + ".new";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    const bool written = file && std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
    if (file && std::fclose(file) != 0) return false;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        VYN_TRACE(kTraceArea, "calibration \"%s\": cannot be written", path.c_str());
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace qx7134
