#pragma once
// CDeviceOptT: the command layer of the 32-byte-packet families (QX5200, QX4300). It owns the
// capture settings, the trigger table copy and the family's named mutex, and turns every driver
// operation into register accesses and transfers (CRegisterAccess). What differs per family is
// asked of the Family hooks, a struct of types, constants and static functions:
//
//   using Settings                       the family's 72-byte settings record (fields TriggerPercent,
//                                        Rate, Depth, DacA, DacB, ThresholdA, ThresholdB, ...)
//   kMutexName, kTraceArea               the named mutex and the trace area
//   kRepliesAfterImage                   replies read after the image (QX5200 2, QX4300 1)
//   Defaults(model), Validate(s, model)  the record's defaults and its check (false: refused)
//   ClockReadBack(s, &expected)          whether the clock is read back, and the clock type the
//                                        programmed clock byte reads back as
//   DoubleRate(s)                        200 MHz pairs
//   ImagePath(folder, s, model)          the configuration image the settings need
//   AfterImage(access, s)                the register writes after an image
//   CaptureClockBytes(s, channelsInUse)  the 17 clock-register bytes; may update s (TimingState)
//   ControlValue(s)                      the run value (priority encoding, filter)
//   TriggerInfoFor(info, s)              trigger word and extra count of the read-back
//   PackTrigger(steps, count)            the hardware trigger records
//   OnIdentity(s, identity, model)       what an identification reply changes in the settings
//   Applied(live, programmed)            what a completed capture set-up records
//   SampleRate(s)                        the rate the host is told
#include <atomic>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "CommandLayer.h"
#include "DeviceRecords.h"
#include "TriggerStep.h"
#include "platform/core/Time.h"
#include "platform/core/Trace.h"

namespace gen1 {

template <class Family>
class CDeviceOptT {
public:
    using Settings = typename Family::Settings;
    using ProgressFn = std::function<void(int percent)>;
    static constexpr const char* kMutexName = Family::kMutexName;

    CDeviceOptT(int deviceIndex, const ModelFacts& model, std::string imageFolder)
        : m_access(deviceIndex, Family::kTraceArea),
          m_model(model),
          m_imageFolder(std::move(imageFolder)),
          m_settings(Family::Defaults(model)),
          m_mutex(Family::kMutexName, Family::kTraceArea)
    {}
    CDeviceOptT(const CDeviceOptT&) = delete;
    CDeviceOptT& operator=(const CDeviceOptT&) = delete;

    // ---- Locked operations: each holds the family mutex for its whole duration.

    BOOL ReadVersion(DeviceInfo* info)
    {
        CFamilyLock lock(m_mutex);
        uint8_t reply[kReplySize];
        if (!info || !m_access.Identify(reply)) {
            VYN_TRACE(Family::kTraceArea, "version read: no identification reply");
            return FALSE;
        }
        const Identity id = ParseIdentity(reply);
        NoteIdentity(id);
        info->VersionWord = id.versionWord;
        info->FirmwareVersion = id.firmwareVersion;
        info->UsbVersion = id.usbVersion;
        info->AlgorithmVersion = id.algorithmVersion;
        std::snprintf(info->SerialNumber, sizeof info->SerialNumber, "%X", unsigned(id.deviceId));
        return TRUE;
    }

    // Fills the whole record on every call (fields the poll could not read stay zero).
    BOOL GetDevStatus(DeviceStatus* status)
    {
        CFamilyLock lock(m_mutex);
        *status = DeviceStatus{};
        status->CaptureState = BYTE(m_lastCaptureState);
        status->Levels.Words[0] = m_previousLevels;
        if (!m_ready && !IdentifyForStatus(status)) return FALSE;
        status->State = kDeviceReady;
        uint8_t bytes[kStatusBytes];
        if (!m_access.ReadStatus(bytes)) {
            VYN_TRACE(Family::kTraceArea, "status: status register read failed; the analyzer is identified again");
            m_ready = false;
            return FALSE;
        }
        FillStatus(ParseStatus(bytes), status);
        CheckImageClock();
        return TRUE;
    }

    BOOL Configure()
    {
        CFamilyLock lock(m_mutex);
        return DownloadFpga();
    }

    BOOL SetupCapture(DWORD channelsInUse)
    {
        CFamilyLock lock(m_mutex);
        Settings programmed = Settings_();
        const std::vector<uint8_t> clock = Family::CaptureClockBytes(programmed, channelsInUse);
        {
            std::lock_guard guard(m_settingsLock);
            m_settings.TimingState = programmed.TimingState;
        }
        if (!m_access.WriteRegister(kRegClock, clock) || !LoadTriggerUnlocked() ||
            !m_access.WriteDepth(programmed.Depth - 1)) {
            VYN_TRACE(Family::kTraceArea, "capture set-up failed");
            return FALSE;
        }
        int expected = 0;
        if (Family::ClockReadBack(programmed, &expected)) {
            ClockReading reading;
            if (!m_access.ReadClock(&reading)) {
                VYN_TRACE(Family::kTraceArea, "capture set-up: clock read-back failed");
                return FALSE;
            }
            if (reading.clockType != expected) return TRUE;
        }
        // the rate now programmed is the one of the settings written above, not of any
        // settings changed since
        std::lock_guard guard(m_settingsLock);
        Family::Applied(m_settings, programmed);
        return TRUE;
    }

    BOOL LoadTrigger()
    {
        CFamilyLock lock(m_mutex);
        return LoadTriggerUnlocked();
    }

    BOOL RunCapture()
    {
        CFamilyLock lock(m_mutex);
        return m_access.RunSequence(Family::ControlValue(Settings_()));
    }

    BOOL StopCapture()
    {
        CFamilyLock lock(m_mutex);
        return m_access.WriteByte(kRegControl, 0);
    }

    BOOL ReadSamples(ReadBackRecord& record)
    {
        CFamilyLock lock(m_mutex);
        record.bytesRead = 0;
        const bool doubleRate = Family::DoubleRate(Settings_());
        uint8_t compression[kCompressionBytes];
        CaptureInfo info;
        if (!m_access.ReadCompression(compression) ||
            !m_access.GetCaptureInfo(&info, m_model.lastAddressClamp, doubleRate))
            return FALSE;
        const bool compressed = (compression[4] & kCompressionOn) != 0;
        record.marker = compressed ? kRunLengthMarker : 0;
        record.carrierBit = compressed ? 1u << (compression[4] & kCompressionCarrierMask) : 0;
        if (!m_access.ReadWindowBytes(ReadWindowFor(info, doubleRate), record)) return FALSE;
        record.doubleRate = doubleRate;
        return TRUE;
    }

    BOOL GetTriggerInfo(int64_t* triggerWord, int64_t* extra)
    {
        CFamilyLock lock(m_mutex);
        const Settings s = Settings_();
        CaptureInfo info;
        if (!m_access.GetCaptureInfo(&info, m_model.lastAddressClamp, Family::DoubleRate(s))) return FALSE;
        const TriggerInfo t = Family::TriggerInfoFor(info, s);
        *triggerWord = t.triggerWord;
        *extra = t.extra;
        return TRUE;
    }

    // Calibration: 1 the masked levels are steady, 0 they move (the threshold lies inside the
    // signal's swing) or the last read failed, -1 an earlier read failed.
    int CheckThreshold(int pod, DWORD mask, int code)
    {
        const Settings s = Settings_();
        if (!m_access.SetDac(pod == 0 ? code : s.DacA, pod == 0 ? s.DacB : code)) return -1;
        DWORD seen[kSettleReads] = {};
        for (int i = 0; i < kSettleReads; ++i) {
            Sleep(kSettleMs);
            uint8_t bytes[kStatusBytes];
            if (!m_access.ReadStatus(bytes)) return i + 1 < kSettleReads ? -1 : 0;
            const StatusReading r = ParseStatus(bytes);
            if (i >= 2 && (r.levels & mask) != (r.prevLevels & mask)) return 0;
            seen[i] = r.levels & mask;
        }
        // the last three reads must agree: the threshold lies outside the signal's swing
        return seen[2] == seen[3] && seen[3] == seen[4] ? 1 : 0;
    }

    // stopped (optional): asked between two voltages; once true the sweep ends, the DACs go back to
    // the settings' codes, and the result is FALSE.
    BOOL AutoAdjust(const ProgressFn& progress, int pod, float* startVolts, float* endVolts, float* result,
                    const std::function<bool()>& stopped = {})
    {
        if (!startVolts || !endVolts || !result) return FALSE;
        CFamilyLock lock(m_mutex);
        const DWORD mask = pod == 0 ? 0x0000FFFFu : 0xFFFF0000u;
        auto report = [&](int percent) {
            if (progress) progress(percent);
        };
        // Phase 1: from the lowest voltage up until the levels start to move; phase 2 from the
        // highest down. Each sweep tries its first voltage wherever it lies.
        const Edge low = Sweep(pod, mask, *startVolts, +kSweepStep, {-3.5f, -2.5f, -1.5f, -0.5f}, 0, report, stopped);
        report(kHalfway);
        const Edge high = Sweep(pod, mask, *endVolts, -kSweepStep, {3.5f, 2.5f, 1.5f, 0.5f}, kHalfway, report, stopped);
        const Settings s = Settings_();
        if (stopped && stopped()) {
            m_access.SetDac(s.DacA, s.DacB);
            VYN_TRACE(Family::kTraceArea, "calibration: stopped before its end");
            return FALSE;
        }
        report(kDone);
        *result = low.found && high.found ? low.volts + (high.volts - low.volts) * 0.5f
                                          : (pod == 0 ? s.ThresholdA : s.ThresholdB);
        *startVolts = low.found ? low.volts : 0;
        *endVolts = high.found ? high.volts : 0;
        m_access.SetDac(s.DacA, s.DacB);
        return TRUE;
    }

    // ---- Settings

    void GetSettings(Settings* copy) const
    {
        if (copy) *copy = Settings_();
    }
    int Validate(Settings& settings) const { return Family::Validate(settings, m_model) ? 0 : -1; }
    int SetSettings(const Settings& settings)  // 0 or -1
    {
        Settings checked = settings;
        if (Validate(checked) != 0) return -1;
        {
            std::lock_guard guard(m_settingsLock);
            m_settings = checked;
        }
        CFamilyLock lock(m_mutex);
        m_access.SetDac(checked.DacA, checked.DacB);
        return 0;
    }
    // Replaces the settings as a document stored them (already checked whole), without touching
    // the hardware.
    void LoadSettings(const Settings& settings)
    {
        std::lock_guard guard(m_settingsLock);
        m_settings = settings;
    }
    BOOL SetTriggerTable(const TriggerStep* steps, int count)
    {
        if (!steps || count < 1) return FALSE;
        CFamilyLock lock(m_mutex);
        m_triggerTable.assign(steps, steps + count);
        return TRUE;
    }
    float GetSampleRate() const { return Family::SampleRate(Settings_()); }
    const ModelFacts& Model() const { return m_model; }

private:
    static constexpr int kSettleReads = 5;
    static constexpr DWORD kSettleMs = 100;
    static constexpr float kSweepStep = 0.1f;
    static constexpr int kProgressStep = 10;
    static constexpr int kHalfway = 50;
    static constexpr int kDone = 100;

    struct Edge {
        bool found = false;
        float volts = 0;
    };

    Settings Settings_() const
    {
        std::lock_guard guard(m_settingsLock);
        return m_settings;
    }

    void NoteIdentity(const Identity& id)
    {
        std::lock_guard guard(m_settingsLock);
        Family::OnIdentity(m_settings, id, m_model);
    }

    // The analyzer is (re)identified: it starts from no capture, so flags without a capture
    // state leave it idle rather than repeating what was seen before it was lost.
    bool IdentifyForStatus(DeviceStatus* status)
    {
        m_lastCaptureState = kCaptureIdle;
        status->State = kDeviceOffline;
        status->CaptureState = kCaptureIdle;
        uint8_t reply[kReplySize];
        if (!m_access.Identify(reply)) {
            VYN_TRACE(Family::kTraceArea, "status: no identification reply");
            m_ready = false;
            return false;
        }
        const Identity id = ParseIdentity(reply);
        if (id.identity != m_model.identity) {
            VYN_TRACE(Family::kTraceArea, "status: identity byte %02X is not the %s's %02X", id.identity, m_model.name,
                      m_model.identity);
            m_ready = false;
            return false;
        }
        NoteIdentity(id);
        if (!id.configured) {
            status->State = kDeviceUnconfigured;
            return false;
        }
        m_ready = true;
        return true;
    }

    void FillStatus(const StatusReading& reading, DeviceStatus* status)
    {
        if (reading.captureState >= 0) {
            m_lastCaptureState = reading.captureState;
            status->DriverByte9 = 0;
        } else {
            status->DriverByte9 = 1;
        }
        status->CaptureState = BYTE(m_lastCaptureState);
        status->Triggered = reading.triggered ? 1 : 0;
        status->DriverByte8 = reading.passedToHost ? 1 : 0;
        status->Progress = reading.progressPercent;
        status->DriverByte4 = reading.driverByte;
        status->Levels.Words[0] = reading.levels;
        status->PrevLevels.Words[0] = reading.prevLevels;
        status->FreqCountA = reading.freqCountA;
        status->FreqCountB = reading.freqCountB;
        status->PodMask = 0;  // every pod is usable in every mode
        m_previousLevels = reading.levels;
    }

    // A family that reads its clock back loads the image again when the analyzer runs another
    // clock than the settings need.
    void CheckImageClock()
    {
        int expected = 0;
        if (!Family::ClockReadBack(Settings_(), &expected)) return;
        ClockReading clock;
        if (!m_access.ReadClock(&clock)) {
            VYN_TRACE(Family::kTraceArea, "status: clock read-back failed");
            m_ready = false;
        } else if (clock.clockType != expected && !DownloadFpga()) {
            VYN_TRACE(Family::kTraceArea, "status: clock type %d read back, %d wanted, and the image download failed",
                      clock.clockType, expected);
            m_ready = false;
        }
    }

    BOOL DownloadFpga()
    {
        const Settings s = Settings_();
        if (!m_access.DownloadImage(Family::ImagePath(m_imageFolder, s, m_model), Family::kRepliesAfterImage))
            return FALSE;
        return Family::AfterImage(m_access, s);
    }

    BOOL LoadTriggerUnlocked()
    {
        const int count = int(m_triggerTable.size());
        if (count < 1 || count > kMaxTriggerRecords) {
            VYN_TRACE(Family::kTraceArea, "trigger load: %d records, 1..%d allowed", count, kMaxTriggerRecords);
            return FALSE;
        }
        return m_access.WriteTriggerBlocks(
            Family::PackTrigger(reinterpret_cast<const uint8_t*>(m_triggerTable.data()), count), count);
    }

    static bool LandsOn(float v, std::initializer_list<float> marks)
    {
        for (float m : marks)
            if (std::fabs(v - m) < 0.0001f) return true;
        return false;
    }

    template <typename Report>
    Edge Sweep(int pod, DWORD mask, float from, float step, std::initializer_list<float> marks, int percent,
               const Report& report, const std::function<bool()>& stopped)
    {
        Edge edge;
        float v = from;
        do {
            if (stopped && stopped()) break;
            const int r = CheckThreshold(pod, mask, DacFromVolts(v));
            if (r == 0) edge = {true, v};
            if (r != 1) break;
            v += step;
            if (LandsOn(v, marks)) report(percent += kProgressStep);
        } while (step > 0 ? v < 0.1f : v > -0.1f);
        return edge;
    }

    CRegisterAccess m_access;
    const ModelFacts& m_model;
    const std::string m_imageFolder;
    mutable std::mutex m_settingsLock;  // the settings record between threads
    Settings m_settings;
    std::atomic<bool> m_ready{false};
    CFamilyMutex m_mutex;
    std::vector<TriggerStep> m_triggerTable;
    int m_lastCaptureState = kCaptureIdle;
    DWORD m_previousLevels = 0;
};

}  // namespace gen1
