/*
 * Answers the host's calls by sending hardware work to m_operation and keeping captured words in
 * m_store, while m_captured remembers the settings that capture was taken with. A start loads the
 * image, sets up the capture and runs it. A later read stops the device, works out the window and
 * fills the store, from which the host takes samples and the trigger position. Saving needs two
 * calls: the size query first, then the store into a buffer of that size.
 */
#include "drivers/gen2/QX8351/QX8351Device.h"

#include <cstring>
#include <vector>

#include "DriverLog.h"
#include "PortLib.h"
#include "ProgressDialog.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Guid.h"
#include "platform/ui/Services.h"
#include "platform/ui/UiApp.h"

namespace qx8351 {

using namespace gen2;

namespace {
constexpr uint32_t kPieceBytes = 0x10000;
constexpr uint32_t kFixedBytes = 0x3000;  // the "3K" depth
constexpr uint32_t kClosingPacketMultiple = 512;
// One byte above 12 MiB, so a read-out of exactly 12 MiB still goes without the dialog.
constexpr uint32_t kDialogBytes = 0xC00001;  // larger read-outs go behind a progress dialog
constexpr int kChineseCodePage = 936;
}  // namespace

// m_operation and m_store keep pointers to m_settings, which is declared before them and so
// outlives them.
CQX8351Device::CQX8351Device(int deviceIndex)
    : CGen2Device(kChineseCodePage),
      m_operation(deviceIndex, &m_settings),
      m_autoAdjustCommand(102, 4000,
                          [this](uint32_t mask, int pod) { return m_operation.AutoAdjustThreshold(mask, pod) != 0; })
{
    GUID guid{};
    vyn::GuidFromString(kInterfaceGuid, guid);
    InitializeInterfaceOfModel(&guid, "QX8351");  // the QXK8322A shares the interface class
}

BOOL CQX8351Device::VLI_GetDevInf(DeviceInfo* info)
{
    if (!info) {
        WriteLog("Failed to call VLI_GetDevInf.");
        return 0;
    }
    // Cleared first, so fields that neither of the next two steps fills are zero, also when
    // reading the device fails.
    std::memset(info, 0, sizeof *info);
    FillPodInfo(*info, "QXK8321");
    return m_operation.GetStaticInfo(*info);
}

BOOL CQX8351Device::VLI_GetDevStatus(DeviceStatus* status)
{
    if (!status) return 0;
    std::memset(static_cast<void*>(status), 0, sizeof *status);  // the whole record, its reserved bytes too
    // On failure the record still carries the offline or unconfigured state, though the call
    // returns 0. The order matters too: GetDeviceStatus keeps the state found here.
    if (!m_operation.GetDynamicInfo(*status)) return 0;
    if (!m_operation.GetDeviceStatus(*status)) return 0;
    ReportCancelledReadOnce(*status);
    return 1;
}

BOOL CQX8351Device::VLI_GetBusList(DeviceBus* buses, int* count)
{
    // Without a bus array the call still succeeds, but leaves the count untouched.
    if (buses) {
        FillDefaultBus(buses[0]);
        if (count) *count = 1;
    }
    return 1;
}

// The page holds a pointer to m_settings and callbacks into this object, so it must go before the
// members do.
CQX8351Device::~CQX8351Device() { DestroyPage(); }

CWnd* CQX8351Device::VLI_GetSetupWnd(CWnd* parent, const DeviceBus*, int)
{
    CWnd* page = SetupPage(
        parent,
        [this] {
            auto page = std::make_unique<CSetupDialog>(
                &m_settings, [this](float podA, float podB) { m_operation.SetThresholdVoltage(podA, podB); },
                [this](int pod) { m_autoAdjustCommand.Execute(0, pod); });
            page->SetConfirmedCommand([this](const QX8351Settings& s) { m_captured.Confirmed(s, m_codePage); });
            return page;
        },
        "QX8351");
    if (!page) WriteLog("Error: Failed to Create SetupDialog at VLI_GetSetupWnd.");
    return page;
}

BOOL CQX8351Device::VLI_Configure()
{
    // A failed image does not stop the thresholds from being sent; its result is returned at the
    // end.
    const int image = m_operation.SetFPGAInfo();
    if (!m_operation.SetThresholdVoltage(m_settings.ThresholdA, m_settings.ThresholdB)) {
        WriteLog("Error: Failed to SetDeviceInfo at SetThresholdVoltage.");
        return 0;
    }
    return image;
}

BOOL CQX8351Device::VLI_Start(const DeviceBus* buses, int count)
{
    // All three steps are carried out even when an earlier one fails, and the results are judged
    // together. The image comes first because loading an FPGA clears the registers set after it.
    const int image = m_operation.SetFPGAInfo();
    const int setup = m_operation.SetDeviceInfo(buses, count);
    const int run = m_operation.Run();
    if (!image || !setup || !run) return 0;
    // Noted only for a start that succeeded in full, so a failed one does not change what the
    // capture is said to be taken with.
    m_captured.Started(m_settings);
    return 1;
}

BOOL CQX8351Device::ReadFixedCapture(const TrigInfo& info)
{
    // The store is emptied before the read, so a failed read leaves no capture and not the
    // previous one.
    m_store.SetExpectedBytes(kFixedBytes);
    m_store.ResetRuns();
    const uint32_t size = kFixedBytes;
    std::vector<uint32_t> buffer(kFixedBytes / 4);
    // The length is written to the same address the block is then read from, in bank 1.
    if (!m_operation.Base().WriteRegisters(REG_SAMPLE_MEMORY, 4, &size) ||
        !m_operation.Base().ReadBlock(REG_SAMPLE_MEMORY, kFixedBytes, buffer.data(), 1)) {
        WriteLog("Error: Failed to read the 3K sample block.");
        return 0;
    }
    return m_store.AppendWords(info, kFixedBytes, buffer.data());
}

BOOL CQX8351Device::ReadPieces(const TrigInfo& info, uint32_t bytes, PieceReadState& state)
{
    std::vector<uint32_t> buffer(kPieceBytes / 4);
    uint32_t remaining = bytes, piece = 0;
    while (remaining > 0 && !state.cancel) {
        // Clears the words of the piece before, so they cannot show up again in this one.
        std::fill(buffer.begin(), buffer.end(), 0u);
        piece = std::min(remaining, kPieceBytes);
        if (!m_operation.Base().ReadEP3(buffer.data(), piece)) {
            state.samplePipeFailed = true;
            return 0;
        }
        // A refusal by the store ends the read without the time-out flag, so the user is not told
        // that the pipe failed.
        if (!m_store.AppendWords(info, piece, buffer.data())) return 0;
        remaining -= piece;
        // With 150000 bytes the pieces are 65536, 65536 and 18928, and the percentage goes 43, 87,
        // 100. The product is taken in 64 bits because it would wrap in 32 beyond about 42.9
        // million bytes. The last piece is no multiple of 512, so no closing packet is read.
        state.percent = int(uint64_t(bytes - remaining) * 100 / bytes);
    }
    if (remaining > 0) return 1;  // cancelled: what was read stays
    // After a last piece of whole 512-byte packets the device sends a closing packet.
    if (piece % kClosingPacketMultiple == 0 && !m_operation.Base().ReadEP3(buffer.data(), piece)) {
        state.samplePipeFailed = true;
        return 0;
    }
    return 1;
}

BOOL CQX8351Device::ReadSampleWindow(const ReadWindow& window, const TrigInfo& info, PieceReadState& state)
{
    // The device stays ours from the read request to the last piece.
    CLockGuard lock(m_operation.Base());
    // A refused request returns before the store is touched, so the earlier capture stays
    // readable.
    if (!m_operation.GetSampleData(window)) return 0;
    const uint32_t bytes = window.wordCount * 4;
    m_store.SetExpectedBytes(bytes);
    m_store.ResetRuns();
    state.storeEmptied = true;
    if (bytes < kDialogBytes) return ReadPieces(info, bytes, state);
    return ReadBehindDialog(
        ProgressDialogSetup{4000, "读取采集数据", 4000, 4010, 1, 100},
        [&] { return ReadPieces(info, bytes, state) != 0; }, [&] { return state.percent.load(); },
        [&] { state.cancel = true; }, [this] { m_store.ResetRuns(); });
}

BOOL CQX8351Device::VLI_ReadData()
{
    // The device is stopped before its trigger information is read, so the window is worked out
    // from a finished run.
    if (!m_operation.Stop()) return 0;
    ReadWindow window;
    TrigInfo info{};
    if (!m_operation.UpdateDataManager(window, info)) return 0;
    PieceReadState state;
    // Unit index 3 selects the fixed block, which is read through registers and not through the
    // sample pipe.
    const bool fixed = m_settings.FreqUnitIndex == 3;
    const BOOL read = fixed ? ReadFixedCapture(info) : ReadSampleWindow(window, info, state);
    // The store now holds this run's capture, or none; a refused read request left it as it was.
    if (fixed || state.storeEmptied) m_captured.Read(m_store.GetEnd() > 0);
    // Told once the device is free again, so that the box never waits while holding it.
    if (state.samplePipeFailed) TellSampleReadTimedOut();
    return read;
}

// The program reads the samples on its UI thread; a process without a UI only logs it.
void CQX8351Device::TellSampleReadTimedOut() const
{
    WriteLog("Error: the sample read timed out; the capture is incomplete.");
    if (!vyn::ui::HasApplication()) return;
    ::MessageBox(nullptr, m_codePage == kChineseCodePage ? "读采样数据超时" : "Timed out reading the sample data.", "",
                 MB_OK);
}

BOOL CQX8351Device::VLI_GetTrigCaps(DWORD* caps)
{
    if (caps) *caps = 0x7FFF;
    return 1;
}

BOOL CQX8351Device::VLI_GetTrigPos(LONGLONG* position)
{
    if (position) *position = m_store.TriggerSample();
    return 1;
}

BOOL CQX8351Device::VLI_GetDataManager(int, CGetData** data)
{
    // The host gets a pointer to a member: it stays valid only as long as this device object.
    if (data) *data = &m_store;
    return 1;
}

BOOL CQX8351Device::VLI_GetSampleRate(float* rate)
{
    // The rate belongs to the capture held, which may differ from the one now set on the page.
    if (rate) *rate = m_captured.Rate(m_settings);
    return 1;
}

BOOL CQX8351Device::VLI_SetTrigString(const char* text) { return m_operation.SetText(text); }

bool CQX8351Device::LoadSection(CArchive& ar)
{
    int tag = 0;
    ar >> tag;
    if (tag != kQX8351DocumentTag) {
        WriteLog("Error: the document's section is not a QX8351 section.");
        return false;
    }
    // The settings take effect only once the runs read soundly.
    QX8351Settings loaded = m_settings;
    Load(ar, loaded);
    SanitizeLoaded(loaded);
    // The online flag describes the device attached now, not the one the document was saved with.
    loaded.Online = m_settings.Online;
    m_captured.Loaded(loaded, false);  // until the runs have loaded: refused ones leave no capture
    m_store.SerializeRuns(ar);
    m_settings = loaded;
    m_captured.Loaded(loaded, m_store.GetEnd() > 0);
    return true;
}

BOOL CQX8351Device::VLI_Serialize(int mode, void* p)
{
    if (!p) return 0;
    switch (mode) {
    case kSerializeQuerySize:
        // The length prefix, the tag, 60 bytes for the settings and then the runs. The total is
        // remembered for the store call that follows.
        m_serializedSize = 4 + 4 + 60 + m_store.GetSerializedSize();
        *static_cast<int*>(p) = m_serializedSize;
        return 1;
    case kSerializeLoadBlob: {
        bool loaded = false;
        // A blob that cannot be read and a section of another model both end in 0.
        if (!LoadBlobWhereItLies(p, [&](CArchive& ar) { loaded = LoadSection(ar); })) return 0;
        return loaded;
    }
    case kSerializeStoreBlob: {
        // Refuses a store that no size query came before, since the size starts at 0.
        if (m_serializedSize < 4) return 0;
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store, 4096);
            ar << kQX8351DocumentTag;
            Store(ar, m_captured.ToKeep(m_settings));
            m_store.SerializeRuns(ar);
            // Closing writes out the archive's buffer; before that the memory file may lack the
            // last bytes.
            ar.Close();
        }
        // Checked before any copying, because the host's buffer was sized from the earlier query
        // and the store may have grown since.
        if (file.Data().size() + 4 > size_t(m_serializedSize)) {
            WriteLog("Error: the capture outgrew the size given for it.");
            return 0;
        }
        std::memcpy(p, &m_serializedSize, 4);
        std::memcpy(static_cast<BYTE*>(p) + 4, file.Data().data(), file.Data().size());
        return 1;
    }
    default: return 0;
    }
}

}  // namespace qx8351

VYN_EXPORT ILogicDevice* CreateDevice(int deviceIndex)
{
    return gen2::CreateGen2Device<qx8351::CQX8351Device>(deviceIndex);
}

// Whether a trigger text gives a trigger, asked before the text is confirmed.
VYN_EXPORT int CheckTriggerText(ILogicDevice* device, const char* text, char* reason, int size)
{
    return gen2::CheckGen2TriggerText(device, text, reason, size);
}
