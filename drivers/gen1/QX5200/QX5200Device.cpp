#include "drivers/gen1/QX5200/QX5200Device.h"

#include <dlfcn.h>

#include <cstring>
#include <new>

#include "PortLib.h"
#include "drivers/gen1/common/InterfaceClass.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"

namespace q = qx5200;

namespace {

constexpr COLORREF kPodAColour = 0x225C;
constexpr COLORREF kPodBColour = 0x663300;
constexpr int kPodChannels = 16;
constexpr int kSettingsBytes = int(sizeof(q::CaptureSettings));
constexpr int kBlobSizeField = 4;
constexpr int kBlobTagField = 4;

void SetPod(PodInfo& pod, const char* name, COLORREF colour, int first)
{
    std::snprintf(pod.Name, sizeof pod.Name, "%s", name);
    pod.Color = colour;
    pod.FirstChannel = first;
    pod.LastChannel = first + kPodChannels - 1;
    pod.Enabled = 1;
}

void SetBus(DeviceBus& bus, const char* name, DWORD mask)
{
    bus = DeviceBus{};
    std::snprintf(bus.Name, sizeof bus.Name, "%s", name);
    bus.Mask.Words[0] = mask;
    bus.Flag = 1;
}

// The settings travel as 18 words in this order (DacB before ThresholdA).
template <typename Archive, typename Settings>
void ExchangeSettings(Archive& ar, Settings& s, bool storing)
{
    auto field = [&](auto& v) {
        if (storing)
            ar << v;
        else
            ar >> v;
    };
    field(s.TriggerPercent);
    field(s.Rate);
    field(s.Depth);
    field(s.ClockMode);
    field(s.TimingState);
    field(s.Priority);
    field(s.DacA);
    field(s.DacB);
    field(s.ThresholdA);
    field(s.ThresholdB);
    field(s.ClockType);
    field(s.BaseRate);
    field(s.Filter);
    field(s.AppliedRate);
    field(s.RateChanged);
    for (auto& r : s.Reserved)
        field(r);
}

}  // namespace

CQX5200Device::CQX5200Device(int deviceIndex, const q::ModelConstants& model, const char* imageFolder)
    : m_deviceIndex(deviceIndex),
      m_model(model),
      m_deviceOpt(deviceIndex, model, imageFolder)
{
    InitializeInterface(&gen1::kQX5200InterfaceClass);
}

CQX5200Device::~CQX5200Device() = default;

BOOL CQX5200Device::VLI_GetDevInf(DeviceInfo* info)
{
    if (!info) return FALSE;
    *info = DeviceInfo{};
    info->PodCount = 2;
    SetPod(info->Pods[0], "PODA", kPodAColour, 0);
    SetPod(info->Pods[1], "PODB", kPodBColour, kPodChannels);
    info->DriverValue = kDriverValue;
    std::snprintf(info->ModelName, sizeof info->ModelName, "%s", m_model.name);
    return m_deviceOpt.ReadVersion(info);
}

BOOL CQX5200Device::VLI_GetDevStatus(DeviceStatus* status)
{
    if (!status) return FALSE;
    m_deviceOpt.GetDevStatus(status);
    return TRUE;
}

BOOL CQX5200Device::VLI_GetBusList(DeviceBus* buses, int* count)
{
    if (!buses || !count) return TRUE;
    SetBus(buses[0], "MyBus0", 0x0000FFFF);
    SetBus(buses[1], "MyBus1", 0x00000001);
    *count = 2;
    return TRUE;
}

BOOL CQX5200Device::VLI_SetLanguage(int codePage)
{
    m_codePage = codePage;
    return TRUE;
}

CWnd* CQX5200Device::VLI_GetSetupWnd(CWnd*, const DeviceBus*, int)
{
    return nullptr;  // the sampling-settings page is not built yet
}

BOOL CQX5200Device::VLI_SetTrigger(const TriggerStep* steps, int count)
{
    return m_deviceOpt.SetTriggerTable(steps, count);
}

BOOL CQX5200Device::VLI_Configure() { return m_deviceOpt.Configure(); }

BOOL CQX5200Device::VLI_Start(const DeviceBus* buses, int count)
{
    DWORD channels = 0;
    for (int i = 0; buses && i < count; ++i)
        channels |= buses[i].Mask.Words[0];
    return m_deviceOpt.SetupCapture(channels) && m_deviceOpt.RunCapture();
}

BOOL CQX5200Device::VLI_ReadData()
{
    if (!m_deviceOpt.StopCapture()) return FALSE;
    if (ReadBack()) return TRUE;
    // A failed read-back leaves no capture behind rather than the previous one or a
    // zero-filled buffer presented as this one.
    m_store.Clear();
    return FALSE;
}

BOOL CQX5200Device::ReadBack()
{
    ReadBackRecord record;
    try {
        record.buffer.assign(m_model.readBufferBytes, 0);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    int64_t triggerWord = 0;
    int64_t extra = 0;
    if (!m_deviceOpt.ReadSamples(record) || !m_deviceOpt.GetTriggerInfo(&triggerWord, &extra)) return FALSE;
    q::ReadBack readBack{record.buffer.data(), record.bytesRead, record.marker, record.carrierBit, record.doubleRate};
    q::SampleRuns runs;
    const q::DecodeResult decoded = q::DecodeReadBack(readBack, {triggerWord, extra}, runs);
    if (!decoded.ok) return FALSE;
    m_store.Replace(std::move(runs), decoded.triggerPosition);
    return TRUE;
}

BOOL CQX5200Device::VLI_GetTrigCaps(DWORD* caps)
{
    if (caps) *caps = kTriggerCaps;
    return TRUE;
}

BOOL CQX5200Device::VLI_GetTrigPos(LONGLONG* position)
{
    if (position) *position = m_store.ReadTriggerPos();
    return TRUE;
}

BOOL CQX5200Device::VLI_GetDataManager(int, CGetData** data)
{
    if (data) *data = &m_store;  // one group: the same store for any index
    return TRUE;
}

BOOL CQX5200Device::VLI_GetSampleRate(float* rate)
{
    if (rate) *rate = m_deviceOpt.GetSampleRate();
    return TRUE;
}

// ---- Settings blob -------------------------------------------------------------------------------

int CQX5200Device::BlobSize() { return kBlobSizeField + kSettingsBytes + m_store.GetSerializedSize() + kBlobTagField; }

BOOL CQX5200Device::VLI_Serialize(int mode, void* p)
{
    if (!p) return FALSE;
    switch (mode) {
    case kSerializeQuerySize:
        m_blobSize = BlobSize();
        *static_cast<int*>(p) = m_blobSize;
        return TRUE;
    case kSerializeStoreBlob: return StoreBlob(static_cast<uint8_t*>(p));
    case kSerializeLoadBlob: return LoadBlob(static_cast<const uint8_t*>(p));
    default: return FALSE;
    }
}

BOOL CQX5200Device::StoreBlob(uint8_t* blob)
{
    if (m_blobSize < kBlobSizeField) return FALSE;  // the size query must come first
    q::CaptureSettings settings;
    m_deviceOpt.GetSettings(&settings);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << m_model.blobTagCurrent;
        ExchangeSettings(ar, settings, true);
        m_store.Serialize(ar);
        ar.Close();
    }
    // The host's buffer holds the size it was told. A capture read since the size query may
    // be smaller (it is stored, the rest of the buffer zeroed) but not larger.
    const size_t room = size_t(m_blobSize - kBlobSizeField);
    const size_t length = file.Data().size();
    if (length > room) return FALSE;
    std::memcpy(blob, &m_blobSize, kBlobSizeField);
    std::memcpy(blob + kBlobSizeField, file.Data().data(), length);
    std::memset(blob + kBlobSizeField + length, 0, room - length);
    return TRUE;
}

// The blob comes from a document: its tag, size and every field are checked before anything is
// used; a bad blob leaves the settings and the capture as they were and reports failure.
BOOL CQX5200Device::LoadBlob(const uint8_t* blob)
{
    int size = 0;
    std::memcpy(&size, blob, kBlobSizeField);
    if (size < kBlobSizeField + kBlobTagField + kSettingsBytes) return FALSE;
    CMemFile file(blob + kBlobSizeField, UINT(size - kBlobSizeField));
    q::CaptureSettings settings;
    try {
        CArchive ar(&file, CArchive::load);
        int tag = 0;
        ar >> tag;
        if (tag != m_model.blobTagCurrent && tag != m_model.blobTagOld) return FALSE;
        ExchangeSettings(ar, settings, false);
        if (tag == m_model.blobTagOld && (settings.TimingState == 0 || settings.TimingState == 1))
            settings.TimingState = 1 - settings.TimingState;  // the older format kept the opposite sense
        if (!q::InRange(settings, m_model)) return FALSE;
        m_store.Serialize(ar);  // replaces the capture only when the runs are sound
    } catch (const CException&) {
        return FALSE;
    }
    m_deviceOpt.LoadSettings(settings);
    m_store.SetTriggerPos(0);
    m_blobSize = size;
    return TRUE;
}

// ---- Factory -------------------------------------------------------------------------------------

#ifndef QX5200_MODEL_NAME
#error "QX5200_MODEL_NAME names the build (QX5532, QX5632 or QX5332)"
#endif

// The folder of this driver library: the configuration images lie beside it.
static std::string DriverFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&DriverFolder), &info) || !info.dli_fname) return ".";
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

VYN_EXPORT ILogicDevice* CreateDevice(int deviceIndex)
{
    const q::ModelConstants* model = q::FindModel(QX5200_MODEL_NAME);
    if (!model) return nullptr;
    return new (std::nothrow) CQX5200Device(deviceIndex, *model, DriverFolder().c_str());
}
