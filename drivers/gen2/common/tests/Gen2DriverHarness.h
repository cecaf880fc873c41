#pragma once
// Loads a second-generation driver library with dlopen, attaches its simulated analyzer, and
// drives both through the host's call sequence. Shared by the two drivers' tests.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ILogicDevice.h"
#include "drivers/gen2/common/ProgressDialog.h"
#include "drivers/sim/gen2/Gen2Model.h"
#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"
#include "platform/testkit/UiTestKit.h"

namespace gen2test {

inline DeviceBus Bus(DWORD mask)
{
    DeviceBus bus{};
    std::strcpy(bus.Name, "Bus");
    bus.Mask.Words[0] = mask;
    bus.Flag = 1;
    return bus;
}

// The rate the device tells the host.
inline float RateOf(ILogicDevice& device)
{
    float rate = -1;
    device.VLI_GetSampleRate(&rate);
    return rate;
}

// The message boxes shown so far, each as "caption|text".
inline std::vector<std::string> BoxesShown(const vyn::testkit::FakeDialogs& dialogs)
{
    std::vector<std::string> shown;
    for (const auto& box : dialogs.Boxes())
        shown.push_back(std::string(box.caption.GetString()) + "|" + box.text.GetString());
    return shown;
}

// What the user does on a settings page: picks item `index` of a list; types into a box and
// leaves it; moves the trigger position to its end with the keyboard.
inline void Choose(CWnd& page, UINT id, int index)
{
    static_cast<CComboBox*>(vyn::testkit::FindControl(page, id))->SetCurSel(index);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE));
}
inline void Type(CWnd& page, UINT id, const char* text)
{
    vyn::testkit::SetText(page, id, text);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_KILLFOCUS));
}
inline void TriggerPositionToEnd(CWnd& page) { vyn::testkit::SendKey(*vyn::testkit::FindControl(page, 1005), VK_END); }

// What a user changes on a settings page besides the sampling, and the field of the record it
// lands in: `typed` is what a save must hold.
template <class Settings>
struct PageEdit {
    const char* field;
    void (*make)(CWnd& page);
    double (*saved)(const Settings& s);
    double typed;
};
template <class Settings, size_t N>
void MakeEdits(CWnd& page, const PageEdit<Settings> (&edits)[N])
{
    for (const PageEdit<Settings>& edit : edits)
        edit.make(page);
}
template <class Settings, size_t N>
void ExpectEditsSaved(const Settings& saved, const PageEdit<Settings> (&edits)[N])
{
    for (const PageEdit<Settings>& edit : edits)
        EXPECT_EQ(edit.saved(saved), edit.typed) << edit.field;
}

// A document section as the host hands it to VLI_Serialize mode 1: the size, then the archive.
inline std::vector<uint8_t> Blob(const CMemFile& file)
{
    std::vector<uint8_t> blob(4 + file.Data().size());
    const int size = int(blob.size());
    std::memcpy(blob.data(), &size, 4);
    std::memcpy(blob.data() + 4, file.Data().data(), file.Data().size());
    return blob;
}

struct DriverHarness {
    DriverHarness(vynsim::Gen2Board board, const char* libraryFile)
    {
        sim = vynsim::CGen2Model::Attach(board);
        const std::string path = std::string(VYN_HARDWARE_DIR) + "/" + libraryFile;
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) ADD_FAILURE() << dlerror();
        auto create = library ? reinterpret_cast<CreateDeviceProc>(dlsym(library, kCreateDeviceSymbol)) : nullptr;
        if (create) device = create(0);
    }
    ~DriverHarness()
    {
        if (device) {
            device->VLI_Close();
            delete device;
        }
        if (library) dlclose(library);
        CSimUsbBus::Instance().DetachAll();
    }
    DeviceStatus Poll()
    {
        DeviceStatus status{};
        DWORD caps = 0;
        device->VLI_GetDevStatus(&status);
        device->VLI_GetTrigCaps(&caps);
        if (status.State == kDeviceUnconfigured) device->VLI_Configure();
        return status;
    }
    // New document with the settings section given; code page 936.
    void OpenDocument(std::vector<uint8_t> blob)
    {
        ASSERT_TRUE(device->VLI_Serialize(kSerializeLoadBlob, blob.data()));
        DeviceInfo info{};
        device->VLI_GetDevInf(&info);
        for (int i = 0; i < 3 && Poll().State != kDeviceReady; ++i) {}
        float rate = 0;
        device->VLI_GetSampleRate(&rate);
        device->VLI_GetDataManager(0, &store);
        device->VLI_SetLanguage(936);
    }
    // The document's section as the driver's blob, as large as the size it announces.
    std::vector<uint8_t> StoredBlob()
    {
        int size = 0;
        EXPECT_TRUE(device->VLI_Serialize(kSerializeQuerySize, &size));
        std::vector<uint8_t> blob(size_t(size), 0);
        EXPECT_TRUE(device->VLI_Serialize(kSerializeStoreBlob, blob.data()));
        return blob;
    }
    bool Capture(DWORD busMask, const char* trigger = nullptr)
    {
        device->VLI_SetTrigger(nullptr, 0);
        DeviceInfo info{};
        device->VLI_GetDevInf(&info);
        if (trigger && (info.Flags & kDeviceFlagTrigString)) device->VLI_SetTrigString(trigger);
        const DeviceBus bus = Bus(busMask);
        if (!device->VLI_Start(&bus, 1)) return false;
        for (int i = 0; i < 20; ++i) {
            if (Poll().CaptureState == kCaptureIdle) {
                const BOOL read = device->VLI_ReadData();
                LONGLONG trig = 0;
                device->VLI_GetTrigPos(&trig);
                float rate = 0;
                device->VLI_GetSampleRate(&rate);
                return read;
            }
        }
        return false;
    }
    // A capture read out behind the progress dialog, which ends without Cancel while the sample
    // pipe is held after `heldAfterBytes` (as when the window goes away mid-read): what VLI_ReadData
    // answers. The store must then hold no capture at all, never a part of one.
    BOOL ReadWhileTheDialogEndsEarly(DWORD busMask, size_t heldAfterBytes)
    {
        vyn::testkit::ModalDriver driver;
        driver.Then([&](CWnd&) {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!sim->SampleReadHeld() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            EXPECT_TRUE(sim->SampleReadHeld());
            return INT_PTR(IDOK);
        });
        sim->HoldSampleRead(heldAfterBytes, 300);
        const BOOL read = Capture(busMask);
        EXPECT_EQ(driver.Shown(), 1);
        return read;
    }
    // One field of a blob overwritten: the low `bytes` bytes of `value` at `offset`.
    struct BlobDamage {
        const char* name;
        size_t offset;
        int64_t value;
        size_t bytes;
    };
    // This driver loads `good` (the section of `original`'s capture), then each damaged copy of it,
    // which it refuses with an archive error, leaving no capture; then `good` again, whole.
    void ExpectDamagedBlobsRefused(std::vector<uint8_t>& good, const std::vector<BlobDamage>& damages,
                                   CGetData& original)
    {
        CGetData* loaded = nullptr;
        device->VLI_GetDataManager(0, &loaded);
        for (const BlobDamage& damage : damages) {
            SCOPED_TRACE(damage.name);
            ASSERT_TRUE(device->VLI_Serialize(kSerializeLoadBlob, good.data()));
            ASSERT_EQ(loaded->GetEnd(), original.GetEnd());
            std::vector<uint8_t> damaged = good;
            std::memcpy(damaged.data() + damage.offset, &damage.value, damage.bytes);
            EXPECT_THROW(device->VLI_Serialize(kSerializeLoadBlob, damaged.data()), CArchiveException);
            EXPECT_EQ(loaded->GetEnd(), 0);
        }
        ASSERT_TRUE(device->VLI_Serialize(kSerializeLoadBlob, good.data()));
        ASSERT_EQ(loaded->GetEnd(), original.GetEnd());
        for (LONGLONG p = 0; p < original.GetEnd(); p += 7)
            ASSERT_EQ(loaded->GetSample(p), original.GetSample(p)) << p;
    }
    // Stored samples that differ from what the generator drove.
    long long Mismatches(std::string* first)
    {
        long long bad = 0;
        const LONGLONG end = store->GetEnd();
        for (LONGLONG p = 0; p < end; ++p) {
            const DWORD got = store->GetSample(p), want = sim->ExpectedSample(uint64_t(p));
            if (got != want && bad++ == 0 && first)
                *first = "at " + std::to_string(p) + ": " + std::to_string(got) + " != " + std::to_string(want);
        }
        return bad;
    }
    // The capture as the host reads it equals the model's: the sample count (the model's
    // unless given), every sample, and the trigger position.
    void ExpectTheModelsCapture(uint64_t samples = 0)
    {
        const vynsim::Gen2CaptureRecord record = sim->LastCapture();
        EXPECT_EQ(uint64_t(store->GetEnd()), samples ? samples : record.samples);
        std::string first;
        EXPECT_EQ(Mismatches(&first), 0) << first;
        LONGLONG trigger = -1;
        device->VLI_GetTrigPos(&trigger);
        EXPECT_EQ(uint64_t(trigger), record.triggerSample);
    }
    // The settings page confirmed after a click on `button` (0: 2.5 V typed as POD A's threshold instead).
    void ConfirmPage(UINT button)
    {
        ConfirmPageAfter([button](CWnd& page) {
            if (button)
                vyn::testkit::Click(page, button);
            else
                vyn::testkit::SetText(page, 1007, "2.5");
        });
    }
    // The settings page confirmed after the user's `changes` on it.
    void ConfirmPageAfter(const std::function<void(CWnd& page)>& changes)
    {
        CWnd* page = device->VLI_GetSetupWnd(nullptr, nullptr, 0);
        ASSERT_TRUE(page);
        changes(*page);
        page->SendMessage(WM_COMMAND, IDOK);
    }
    // Clicks a page's auto-adjust button and lets its progress dialog run to its end.
    void AutoAdjust(CWnd& page, UINT button)
    {
        vyn::testkit::FakeClock clock;
        vyn::testkit::ModalDriver driver;
        driver.Then([&](CWnd& window) {
            auto& dialog = static_cast<gen2::CWorkProgressDlg&>(window);
            for (int i = 0; i < 100000 && !dialog.Finished(); ++i) {
                clock.Advance(80);
                std::this_thread::yield();
            }
            return INT_PTR(IDOK);
        });
        vyn::testkit::Click(page, button);
        EXPECT_EQ(driver.Shown(), 1);
    }

    std::shared_ptr<vynsim::CGen2Model> sim;
    void* library = nullptr;
    ILogicDevice* device = nullptr;
    CGetData* store = nullptr;
};

}  // namespace gen2test
