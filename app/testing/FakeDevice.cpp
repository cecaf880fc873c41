/*
 * Stands in for an analyzer: each device looks up a script and a log by its own name, so a test
 * steers it and inspects it without holding the object. The test fills the script, MakeFakeDevice
 * builds the device, and calls then add their names to the log and answer from the script.
 * VLI_Start arms a capture, status reads count it down, and VLI_ReadData copies the scripted
 * samples into the groups that VLI_GetDataManager hands out. VLI_Serialize saves and restores
 * those samples with the rate and trigger position. One recursive lock guards the scripts, the
 * logs, the table of live devices and the device calls that use them.
 */
#include "testing/FakeDevice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "platform/core/CArchive.h"

namespace vyn::testing {
namespace {

// Leads the saved content; ReadContent refuses a section that starts with another value.
constexpr int kBlobMagic = 0x454B4146;  // "FAKE"

// A std::map keeps its elements in place when others are added, so a reference from Script() stays
// good until ResetFakeDevices clears the map.
std::map<std::string, FakeDeviceScript>& Scripts()
{
    static std::map<std::string, FakeDeviceScript> scripts;
    return scripts;
}
std::map<std::string, FakeDeviceLog>& Logs()
{
    static std::map<std::string, FakeDeviceLog> logs;
    return logs;
}

class CFakeDevice;
// Borrowed pointers: the constructor enters a device here and the destructor takes it out. A
// second device of the same name replaces the first.
std::map<std::string, CFakeDevice*>& LiveDevices()
{
    static std::map<std::string, CFakeDevice*> devices;
    return devices;
}

// One group's samples, searched sample by sample (fake captures are small).
class CFakeGroup final : public CGetData {
public:
    std::vector<DWORD> samples;

    // Positions outside the samples read as 0, so an empty group can be asked too.
    DWORD GetSample(LONGLONG position) override
    {
        return position >= 0 && position < GetEnd() ? samples[static_cast<size_t>(position)] : 0;
    }
    // Compares later samples with the one at the start position, in the mask bits only. With
    // samples 5, 5, 7 from position 0, mask 2 moves to position 2 and returns 7; mask 1 finds no
    // difference, so the position stays 0 and 5 is returned.
    DWORD NextChange(LONGLONG* position, DWORD mask) override
    {
        const DWORD here = GetSample(*position);
        for (LONGLONG p = *position + 1; p < GetEnd(); ++p) {
            if ((samples[static_cast<size_t>(p)] ^ here) & mask) {
                *position = p;
                return samples[static_cast<size_t>(p)];
            }
        }
        return here;
    }
    // Stops on the nearest earlier sample that differs, which is the last of its run and not the
    // first. With samples 5, 5, 7 from position 2 and mask 2, it moves to position 1 and returns
    // 5.
    DWORD PrevChange(LONGLONG* position, DWORD mask) override
    {
        const DWORD here = GetSample(*position);
        for (LONGLONG p = *position - 1; p >= 0; --p) {
            if ((samples[static_cast<size_t>(p)] ^ here) & mask) {
                *position = p;
                return samples[static_cast<size_t>(p)];
            }
        }
        return here;
    }
    LONGLONG GetEnd() override { return static_cast<LONGLONG>(samples.size()); }
};

class CFakeDevice final : public ILogicDevice {
public:
    // State, configure count and group count are copied here, so changing them in the script later
    // does not affect this device; the other script fields are read at the time of each call. The
    // caller must hold the lock, because the live table is changed here.
    explicit CFakeDevice(std::string name) : m_name(std::move(name))
    {
        m_state = Script().state;
        m_configuresLeft = Script().configuresToReady;
        m_groups.resize(static_cast<size_t>(std::max(1, Script().groups)));
        LiveDevices()[m_name] = this;
        ++Log().created;
    }
    ~CFakeDevice() override
    {
        std::lock_guard lock(FakeDeviceLock());
        ++Log().destroyed;
        // The entry may by now belong to a newer device of the same name, which must stay
        // reachable for SetFakeState.
        if (auto it = LiveDevices().find(m_name); it != LiveDevices().end() && it->second == this)
            LiveDevices().erase(it);
    }

    void SetState(BYTE state)
    {
        std::lock_guard lock(FakeDeviceLock());
        m_state = state;
    }

    BOOL VLI_GetDevInf(DeviceInfo* info) override
    {
        std::lock_guard lock(FakeDeviceLock());
        Record("GetDevInf");
        std::memset(info, 0, sizeof *info);
        info->FirmwareVersion = 0x0102;
        std::snprintf(info->ModelName, sizeof info->ModelName, "%s", m_name.c_str());
        std::snprintf(info->SerialNumber, sizeof info->SerialNumber, "FAKE-0001");
        const std::vector<PodInfo> pods = Pods();
        info->PodCount = static_cast<int>(pods.size());
        // The scripted pods are copied without a limit, so a script must not list more than the
        // Pods array holds.
        std::copy(pods.begin(), pods.end(), info->Pods);
        info->Flags = Script().trigString == TrigStringVariant::NotOffered ? 0 : kDeviceFlagTrigString;
        return TRUE;
    }

    BOOL VLI_GetDevStatus(DeviceStatus* status) override
    {
        std::lock_guard lock(FakeDeviceLock());
        Record("GetDevStatus");
        // A scripted status is handed out as it stands and does not advance the capture; the
        // countdown goes on once the queue is empty.
        if (!Script().statusSequence.empty()) {
            *status = Script().statusSequence.front();
            Script().statusSequence.pop_front();
            return TRUE;
        }
        // Counting down before the answer is built makes the last poll report idle: with
        // pollsPerCapture 2, the first read leaves 1 and says running, the second leaves 0 and
        // says idle.
        AdvanceCapture();
        *status = DeviceStatus{};
        status->State = m_state;
        status->CaptureState = m_pollsLeft > 0 ? kCaptureRunning : kCaptureIdle;
        // Stays set after the capture turns idle, until VLI_ReadData clears m_capturing.
        status->Triggered = m_capturing && Script().triggerFires ? 1 : 0;
        status->PodMask = Script().podMask;
        status->FreqCountA = Script().freqA;
        status->FreqCountB = Script().freqB;
        status->Levels.Words[0] = 0x5;
        status->PrevLevels.Words[0] = 0x3;
        return TRUE;
    }

    BOOL VLI_GetBusList(DeviceBus* buses, int* count) override
    {
        std::lock_guard lock(FakeDeviceLock());
        Record("GetBusList");
        const auto& list = Script().buses;
        // The caller's array needs room for up to kMaxDeviceBuses entries; a longer script is cut
        // there.
        const int n = std::min<int>(static_cast<int>(list.size()), kMaxDeviceBuses);
        std::copy(list.begin(), list.begin() + n, buses);
        *count = n;
        return TRUE;
    }

    BOOL VLI_SetLanguage(int codePage) override
    {
        std::lock_guard lock(FakeDeviceLock());
        Record("SetLanguage");
        Log().language = codePage;
        return TRUE;
    }
    CWnd* VLI_GetSetupWnd(CWnd*, const DeviceBus*, int) override { return nullptr; }
    BOOL VLI_Reserved(DWORD, DWORD, DWORD) override { return 0; }

    BOOL VLI_SetTrigger(const TriggerStep* steps, int count) override
    {
        std::lock_guard lock(FakeDeviceLock());
        Record("SetTrigger");
        // A negative count is taken as 0, which leaves an empty trigger in the log.
        Log().trigger.assign(steps, steps + std::max(0, count));
        return TRUE;
    }

    BOOL VLI_SetTrigString(const char* text) override
    {
        std::lock_guard lock(FakeDeviceLock());
        Record("SetTrigString");
        // Logged before the answer is chosen, so a refused text can be checked as well; null is
        // logged as an empty text.
        Log().trigText = text ? text : "";
        return Script().trigString == TrigStringVariant::Accepts ? TRUE : FALSE;
    }

    BOOL VLI_Serialize(int mode, void* p) override;

    BOOL VLI_Configure() override
    {
        std::lock_guard lock(FakeDeviceLock());
        Record("Configure");
        // Calls count only while the device is unconfigured. With configuresToReady 2 the first
        // call leaves 1 and the second makes it ready; with 0 or 1 the first call is enough.
        if (m_state == kDeviceUnconfigured && --m_configuresLeft <= 0) m_state = kDeviceReady;
        return TRUE;
    }

    BOOL VLI_Start(const DeviceBus* buses, int count) override
    {
        std::lock_guard lock(FakeDeviceLock());
        Record("Start");
        // Logged ahead of the scripted failure, so a test sees the buses of a start that was
        // refused.
        Log().startBuses.assign(buses, buses + std::max(0, count));
        if (Script().startFails) return FALSE;
        m_capturing = true;
        m_pollsLeft = std::max(1, Script().pollsPerCapture);
        // The start itself still succeeds. The device then stays offline until SetFakeState
        // changes it, since VLI_Configure acts only on the unconfigured state.
        if (Script().unplugDuringCapture) m_state = kDeviceOffline;
        return TRUE;
    }

    BOOL VLI_ReadData() override
    {
        std::lock_guard lock(FakeDeviceLock());
        Record("ReadData");
        const FakeCapture& capture = Script().capture;
        // The number of groups stays as it was made: groups the capture lacks become empty, and
        // surplus capture groups are ignored.
        for (size_t g = 0; g < m_groups.size(); ++g)
            m_groups[g].samples = g < capture.groups.size() ? capture.groups[g] : std::vector<DWORD>();
        m_triggerPos = capture.triggerPos;
        m_pollsLeft = 0;
        m_capturing = false;
        return TRUE;
    }

    BOOL VLI_Close() override
    {
        std::lock_guard lock(FakeDeviceLock());
        Record("Close");
        return TRUE;
    }

    BOOL VLI_GetTrigCaps(DWORD* caps) override
    {
        std::lock_guard lock(FakeDeviceLock());
        Record("GetTrigCaps");
        *caps = Script().trigCaps;
        return TRUE;
    }

    BOOL VLI_GetTrigPos(LONGLONG* position) override
    {
        std::lock_guard lock(FakeDeviceLock());
        Record("GetTrigPos");
        *position = m_triggerPos;
        return TRUE;
    }

    // The pointer is borrowed from m_groups, which is never resized after construction, so it
    // lasts as long as the device while its samples change with each read or load. On a bad group
    // number *data is left alone.
    BOOL VLI_GetDataManager(int group, CGetData** data) override
    {
        std::lock_guard lock(FakeDeviceLock());
        Record("GetDataManager");
        if (group < 0 || group >= static_cast<int>(m_groups.size())) return FALSE;
        *data = &m_groups[static_cast<size_t>(group)];
        return TRUE;
    }

    BOOL VLI_GetSampleRate(float* rate) override
    {
        std::lock_guard lock(FakeDeviceLock());
        Record("GetSampleRate");
        *rate = Script().sampleRate;
        return TRUE;
    }

private:
    FakeDeviceScript& Script() { return vyn::testing::Script(m_name); }
    FakeDeviceLog& Log() { return vyn::testing::Log(m_name); }
    void Record(const char* call) { Log().calls.emplace_back(call); }

    // Without scripted pods, two are made from the index: j = 1 gives "PODB" with channels 16 to
    // 31.
    std::vector<PodInfo> Pods()
    {
        if (!Script().pods.empty()) return Script().pods;
        std::vector<PodInfo> pods(2);
        for (int j = 0; j < 2; ++j) {
            PodInfo& pod = pods[static_cast<size_t>(j)];
            std::memset(&pod, 0, sizeof pod);
            std::snprintf(pod.Name, sizeof pod.Name, "POD%c", 'A' + j);
            pod.FirstChannel = 16 * j;
            pod.LastChannel = 16 * j + 15;
            pod.Enabled = 1;
        }
        return pods;
    }

    // A running capture completes after its status reads.
    void AdvanceCapture()
    {
        if (m_capturing && m_pollsLeft > 0) --m_pollsLeft;
    }

    // The order and types here must match ReadContent: magic, rate, group count, trigger position,
    // then each group's sample count and samples.
    void WriteContent(CArchive& ar)
    {
        ar << kBlobMagic << Script().sampleRate << static_cast<int>(m_groups.size()) << m_triggerPos;
        for (const CFakeGroup& group : m_groups) {
            ar << static_cast<int>(group.samples.size());
            if (!group.samples.empty())
                ar.Write(group.samples.data(), static_cast<UINT>(group.samples.size() * sizeof(DWORD)));
        }
    }
    // Checked as a driver checks a document's section: a bad one changes nothing.
    bool ReadContent(CArchive& ar)
    {
        int magic = 0;
        float rate = 0;
        int groups = 0;
        LONGLONG trigger = 0;
        ar >> magic >> rate >> groups >> trigger;
        if (magic != kBlobMagic || groups < 1 || groups > kMaxChannelGroups) return false;
        // Everything is read into a local list first, so a refusal or an exception halfway leaves
        // the device's samples, rate and trigger untouched.
        std::vector<CFakeGroup> read(static_cast<size_t>(groups));
        for (CFakeGroup& group : read) {
            int count = 0;
            ar >> count;
            if (count < 0) return false;
            // Asked before the resize, so that a damaged count is held against the remaining bytes
            // before memory is taken for it.
            ar.EnsureRemaining(static_cast<ULONGLONG>(count) * sizeof(DWORD));
            group.samples.resize(static_cast<size_t>(count));
            if (count) ar.ReadExact(group.samples.data(), static_cast<UINT>(count * sizeof(DWORD)));
        }
        for (size_t g = 0; g < m_groups.size(); ++g)
            m_groups[g].samples = g < read.size() ? read[g].samples : std::vector<DWORD>();
        // The rate lives in the script, so a loaded one also shows in VLI_GetSampleRate and for
        // other devices of this name.
        Script().sampleRate = rate;
        m_triggerPos = trigger;
        return true;
    }

    std::string m_name;
    BYTE m_state;
    int m_configuresLeft;
    bool m_capturing = false;
    int m_pollsLeft = 0;
    LONGLONG m_triggerPos = 0;
    std::vector<CFakeGroup> m_groups;
    // Raised by a size query and lowered when a store call ends. It is atomic because SaveEnd
    // lowers it after the lock has been released.
    std::atomic<int> m_savesUnderWay{0};
};

BOOL CFakeDevice::VLI_Serialize(int mode, void* p)
{
    // A save is mode 0 then mode 2 or 4; one that begins before the other has ended is counted.
    const bool storing = mode == kSerializeStoreBlob || mode == kSerializeStoreArchive;
    int delayMs = 0;
    {
        std::lock_guard lock(FakeDeviceLock());
        // The old value is tested: a first query finds 0 and is not counted, a second one before
        // the first save's store has ended finds 1 and is. A query with no store after it leaves
        // the counter raised.
        if (mode == kSerializeQuerySize && m_savesUnderWay++ > 0) ++Log().savesAtOnce;
        delayMs = storing ? Script().storeDelayMs : 0;
    }
    // Sleeps outside this function's lock, so other threads can call the device during a slow
    // save.
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    // Ends the save on every way out of a store call, the scripted failure included. Being
    // declared before the second lock, it is destroyed after that lock.
    struct SaveEnd {
        std::atomic<int>* underWay;
        ~SaveEnd()
        {
            if (underWay) --*underWay;
        }
    } end{storing ? &m_savesUnderWay : nullptr};
    std::lock_guard lock(FakeDeviceLock());
    Record("Serialize");
    Log().serializeMode = mode;
    switch (mode) {
    case kSerializeQuerySize: {
        CMemFile file;
        CArchive ar(&file, CArchive::store);
        // The content is really written to memory to measure it; the archive is closed before the
        // length is taken so that buffered bytes are counted.
        WriteContent(ar);
        ar.Close();
        *static_cast<int*>(p) = static_cast<int>(sizeof(int) + file.GetLength());
        return TRUE;
    }
    case kSerializeStoreBlob: {
        if (Script().storeFails) return FALSE;
        CMemFile file;
        CArchive ar(&file, CArchive::store);
        WriteContent(ar);
        ar.Close();
        // The leading size counts itself: 36 bytes of content give 40, and loading subtracts the 4
        // again. The buffer must have the size the query returned.
        const int size = static_cast<int>(sizeof(int) + file.Data().size());
        std::memcpy(p, &size, sizeof size);
        std::memcpy(static_cast<BYTE*>(p) + sizeof size, file.Data().data(), file.Data().size());
        return TRUE;
    }
    case kSerializeLoadBlob: {
        int size = 0;
        std::memcpy(&size, p, sizeof size);
        CMemFile file(static_cast<const BYTE*>(p) + sizeof size, static_cast<UINT>(size - sizeof size));
        // Archive exceptions from a damaged blob become FALSE here, whereas kSerializeLoadArchive
        // lets them pass to the owner of the archive.
        try {
            CArchive ar(&file, CArchive::load);
            return ReadContent(ar) ? TRUE : FALSE;
        } catch (const CException&) {
            return FALSE;
        }
    }
    case kSerializeLoadArchive: return ReadContent(*static_cast<CArchive*>(p)) ? TRUE : FALSE;
    case kSerializeStoreArchive:
        if (Script().storeFails) return FALSE;
        WriteContent(*static_cast<CArchive*>(p));
        return TRUE;
    default: return FALSE;
    }
}

}  // namespace

int FakeDeviceLog::Count(const std::string& call) const
{
    // Matches the whole recorded name, which has no VLI_ prefix, as in "Start".
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

std::recursive_mutex& FakeDeviceLock()
{
    // Recursive because device calls hold it while Script() and Log() take it again; a plain mutex
    // would block its own thread.
    static std::recursive_mutex lock;
    return lock;
}

FakeDeviceScript& Script(const std::string& name)
{
    // The lock covers only the lookup, not later use of the returned reference.
    std::lock_guard lock(FakeDeviceLock());
    return Scripts()[name];
}

FakeDeviceLog& Log(const std::string& name)
{
    std::lock_guard lock(FakeDeviceLock());
    return Logs()[name];
}

void ResetFakeDevices()
{
    std::lock_guard lock(FakeDeviceLock());
    // References taken earlier become invalid. Live devices stay registered and get a default
    // script and an empty log at their next call.
    Scripts().clear();
    Logs().clear();
}

void SetFakeState(const std::string& name, BYTE state)
{
    std::lock_guard lock(FakeDeviceLock());
    // Without a live device this does nothing; the script is unchanged, so a later device still
    // starts from the scripted state.
    if (auto it = LiveDevices().find(name); it != LiveDevices().end()) it->second->SetState(state);
}

// Only index 0 yields a device, so each library offers one. The caller owns the result.
ILogicDevice* MakeFakeDevice(const char* name, int deviceIndex)
{
    std::lock_guard lock(FakeDeviceLock());
    if (deviceIndex != 0 || Script(name).createReturnsNull) return nullptr;
    return new CFakeDevice(name);
}

// Samples 6, first 10 and run 2 give 10, 10, 11, 11, 12, 12. A run below 1 counts as 1.
FakeCapture CountingCapture(int samples, DWORD first, int run, LONGLONG triggerPos)
{
    FakeCapture capture;
    capture.groups.resize(1);
    for (int i = 0; i < samples; ++i)
        capture.groups[0].push_back(first + static_cast<DWORD>(i / std::max(1, run)));
    capture.triggerPos = triggerPos;
    return capture;
}

}  // namespace vyn::testing
