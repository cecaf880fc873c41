// The QXK8322A driver loaded with dlopen against the simulated analyzer, through the host's call
// sequence in each recording form, with the samples compared to the generator's.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <thread>
#include "CaptureSettings.h"
#include "DeviceCtrl.h"
#include "Gen2DriverHarness.h"
#include "Gen2Model.h"
#include "ILogicDevice.h"
#include "PipeTransport.h"
#include "PlugTriggerCommand.h"
#include "ProgressDialog.h"
#include "RegisterMap.h"
#include "SettingsBlobs.h"
#include "StoreSection.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Paths.h"
#include "platform/testkit/UiTestKit.h"

namespace {

using gen2::K8322ASettings;
using gen2test::RateOf;
using vynsim::CGen2Model;

using gen2test::SettingsBlob;

struct Harness : gen2test::DriverHarness {
    Harness() : DriverHarness(vynsim::Gen2Board::QXK8322A, "libQXK8322A.so") {}
    void OpenDocument(const K8322ASettings& s) { DriverHarness::OpenDocument(SettingsBlob(s)); }
    // A document with `s` in the language of `codePage`, and a capture taken with channel 0 left
    // to the external clock.
    bool CaptureIn(const K8322ASettings& s, int codePage)
    {
        OpenDocument(s);
        device->VLI_SetLanguage(codePage);
        return Capture(0x01FE7FFE);
    }
};

struct CaptureCase {
    const char* name;
    int channelMode;
    double rate;
    int compressed;
    int clockSource;
    DWORD buses;
    const char* image;
};

const CaptureCase kCases[] = {
    {"full channel 100 MHz", 0, 1e8, 0, 0, 0x01FE7FFF, "QXK8322A_2"},
    {"full channel 25 MHz, channel 31 in a bus", 0, 25e6, 0, 0, 0x8000FFFF, "QXK8322A_2"},
    {"compressed 50 MHz", 0, 5e7, 1, 0, 0x01FE7FFF, "QXK8322A_2"},
    {"compressed with channel 31 carried", 0, 1e8, 1, 0, 0x81FE0003, "QXK8322A_2"},
    {"full channel 500 MHz", 0, 5e8, 0, 0, 0x0000FFFF, "QXK8322A_1"},
    {"half channel 1 GHz", 1, 1e9, 0, 0, 0x0000FFFF, "QXK8322A_4"},
    {"external clock", 0, 1e8, 0, 1, 0x01FE7FFE, "QXK8322A_3"},
};

TEST(QXK8322ADriver, HostCallSequenceInEachForm)
{
    for (const CaptureCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Harness h;
        ASSERT_TRUE(h.device);
        K8322ASettings s;
        s.ChannelMode = c.channelMode;
        s.Rate = c.rate;
        s.Compressed = c.compressed;
        s.ClockSource = c.clockSource;
        s.Depth = 4096;
        s.TriggerPercent = 25;
        h.OpenDocument(s);
        ASSERT_TRUE(h.store);
        ASSERT_TRUE(h.Capture(c.buses));
        EXPECT_NE(h.sim->ImageText().find(c.image), std::string::npos) << h.sim->ImageText();
        h.ExpectTheModelsCapture();
        // The searches agree with the samples: the next change of channel 0 from the start.
        LONGLONG p = 0;
        h.store->NextChange(&p, 0xFFFFFFFF);
        EXPECT_GT(p, 0);
        EXPECT_NE(h.store->GetSample(p), h.store->GetSample(p - 1));
    }
}

TEST(QXK8322ADriver, HighSpeedReadsTheFixedBlock)
{
    Harness h;
    K8322ASettings s;
    s.ChannelMode = 2;
    s.Rate = 5e9;
    s.Depth = 0x10000;
    s.TriggerPercent = 39;
    h.OpenDocument(s);
    ASSERT_TRUE(h.Capture(0x0000FFFF));
    EXPECT_EQ(h.store->GetEnd(), 0x1400);
    // The block came with skewed edges; the driver repaired every one of them.
    EXPECT_GT(h.sim->SkewedEdges(), 10);
    std::string first;
    EXPECT_EQ(h.Mismatches(&first), 0) << first;
    DWORD caps = 0;
    h.device->VLI_GetTrigCaps(&caps);
    EXPECT_EQ(caps, 31u);
}

TEST(QXK8322ADriver, DeviceInformationAndStatus)
{
    Harness h;
    DeviceInfo info{};
    ASSERT_TRUE(h.device->VLI_GetDevInf(&info));
    EXPECT_STREQ(info.ModelName, "QXK8322A");
    EXPECT_STREQ(info.SerialNumber, "0x8322A001");
    EXPECT_EQ(info.Flags, kDeviceFlagTrigString);
    EXPECT_EQ(info.PodCount, 2);
    EXPECT_EQ(info.DriverValue, 256);
    DeviceStatus status = h.Poll();  // the first poll loads the image and sets the thresholds
    EXPECT_TRUE(h.sim->Configured());
    EXPECT_EQ(h.sim->DacCode(24), 1898);
    status = h.Poll();
    EXPECT_EQ(status.State, kDeviceReady);
    EXPECT_EQ(status.CaptureState, kCaptureIdle);
    EXPECT_EQ(status.PodMask, 3);
    float rate = 0;
    h.device->VLI_GetSampleRate(&rate);
    EXPECT_EQ(rate, 2e8f);
}

TEST(QXK8322ADriver, SerialWordAndQueueTriggersReachTheRegisters)
{
    Harness h;
    K8322ASettings s;
    s.Depth = 1024;
    s.Rate = 1e8;
    h.OpenDocument(s);
    // 0x9F is the first word of the simulator's SPI frames.
    ASSERT_TRUE(h.Capture(0xFFFF, "//PLUG/SPI/CLK(4096);DATA(8192);CS(2048);LEN(8);MOD(0);TDATA(159);TFRAME(0);\r\n"));
    EXPECT_EQ(h.sim->TriggerParameters(), (std::vector<uint32_t>{8192, 4096, 2048, 0xFF, 0x00080000}));
    EXPECT_EQ(h.sim->TriggerPattern().size(), 32u);
    ASSERT_TRUE(h.Capture(0xFFFF, "//QUEUE/MASK(255);DATA(1 2 3 )\n"));
    EXPECT_EQ(h.sim->TriggerParameters(), (std::vector<uint32_t>{255, 0, 0, 7, 0x00030000}));
}

TEST(QXK8322ADriver, TriggerProgramsNeedTheCompiler)
{
    Harness h;
    K8322ASettings s;
    s.Depth = 1024;
    h.OpenDocument(s);
    const std::string folder = vyn::NewTempFilePath("-prog").GetString();
    std::filesystem::create_directories(folder);
    vyn::SetProgramFolderForTesting(folder.c_str());
    // No compiler installed: the host hears of it (its trigger-setting message).
    EXPECT_EQ(h.device->VLI_SetTrigString("step0: goto trigger;"), 0);
    std::filesystem::copy_file(GEN2_STAND_IN_COMPILER, folder + "/Trigger.exe");
    // A compiler that makes nothing: the host hears of it, and a start does not run on the
    // program loaded before.
    setenv("GEN2_COMPILER_MODE", "empty", 1);
    EXPECT_EQ(h.device->VLI_SetTrigString("step0: goto trigger;"), 0);
    const DeviceBus bus = gen2test::Bus(0xFFFF);
    EXPECT_FALSE(h.device->VLI_Start(&bus, 1));
    setenv("GEN2_COMPILER_MODE", "", 1);
    EXPECT_EQ(h.device->VLI_SetTrigString("step0: goto trigger;"), 1);
    ASSERT_TRUE(h.Capture(0xFFFF, "abcd"));
    const std::vector<uint8_t> program = h.sim->TriggerProgram();
    ASSERT_EQ(program.size(), 16u);
    EXPECT_EQ(program[0], 'a');
    vyn::SetProgramFolderForTesting("");
    std::filesystem::remove_all(folder);
}

TEST(QXK8322ADriver, FailuresAreReported)
{
    Harness h;
    K8322ASettings s;
    s.Depth = 1024;
    h.OpenDocument(s);
    ASSERT_TRUE(h.Capture(0xFFFF));
    // A failed sample read fails the read-out and leaves the store empty.
    const DeviceBus bus = gen2test::Bus(0xFFFF);
    ASSERT_TRUE(h.device->VLI_Start(&bus, 1));
    while (h.Poll().CaptureState != kCaptureIdle) {}
    h.sim->FailNextSampleRead();
    EXPECT_FALSE(h.device->VLI_ReadData());
    EXPECT_EQ(h.store->GetEnd(), 0);
    // A bulk write that reports success with 0 bytes fails the start instead of looping.
    h.sim->ReportZeroBytesOnNextBulkWrite();
    EXPECT_FALSE(h.device->VLI_Start(&bus, 1));
    // Unplugged: offline.
    CSimUsbBus::Instance().DetachAll();
    DeviceStatus status{};
    for (int i = 0; i < 3; ++i)
        h.device->VLI_GetDevStatus(&status);
    EXPECT_EQ(status.State, kDeviceOffline);
}

TEST(QXK8322ADriver, AReadOutStoppedWithoutCancelIsNoCapture)
{
    Harness h;
    K8322ASettings s;
    s.Depth = 0x400000;  // the shallowest read-out shown behind the progress dialog
    h.OpenDocument(s);
    EXPECT_FALSE(h.ReadWhileTheDialogEndsEarly(0xFFFF, 4 * 0x100000));
    EXPECT_EQ(h.store->GetEnd(), 0);
}

TEST(QXK8322ADriver, DocumentSectionRoundTripAndDamagedCounts)
{
    Harness h;
    K8322ASettings s;
    s.Depth = 2048;
    s.Compressed = 1;
    h.OpenDocument(s);
    ASSERT_TRUE(h.Capture(0x01FE7FFF));
    const LONGLONG end = h.store->GetEnd();
    std::vector<uint8_t> blob = h.StoredBlob();

    Harness other;
    ASSERT_TRUE(other.device->VLI_Serialize(kSerializeLoadBlob, blob.data()));
    CGetData* store = nullptr;
    other.device->VLI_GetDataManager(0, &store);
    ASSERT_EQ(store->GetEnd(), end);
    for (LONGLONG p = 0; p < end; p += 7)
        ASSERT_EQ(store->GetSample(p), h.store->GetSample(p)) << p;

    // Counts that disagree with each other are refused with an archive error.
    std::vector<uint8_t> damaged = blob;
    uint32_t positions = 0;
    std::memcpy(&positions, damaged.data() + 4 + 76, 4);
    positions += 5;
    std::memcpy(damaged.data() + 4 + 76, &positions, 4);
    EXPECT_THROW(other.device->VLI_Serialize(kSerializeLoadBlob, damaged.data()), CArchiveException);
    EXPECT_EQ(store->GetEnd(), 0);
}

// The blob is read where the host's buffer holds it, by its own size: the runs are checked there
// as in a copy, so every damage is refused (the store left empty) and the bytes past the size the
// blob gives are never read, even where they would complete it.
TEST(QXK8322ADriver, DamagedBlobsAreRefusedWhereTheyLie)
{
    Harness h;
    K8322ASettings s;
    s.Depth = 2048;
    h.OpenDocument(s);
    ASSERT_TRUE(h.Capture(0x01FE7FFF));
    std::vector<uint8_t> good = h.StoredBlob();
    constexpr size_t kCounts = 4 + 76;  // the size field, then the settings record
    constexpr size_t kPositions = kCounts + 8;
    uint32_t runs = 0;
    std::memcpy(&runs, good.data() + kCounts + 4, 4);
    ASSERT_GT(runs, 2u);
    const size_t used = kPositions + 8 * (runs + 1) + 4 * runs;  // what the runs take; spare bytes follow
    ASSERT_LE(used, good.size());
    Harness other;
    other.ExpectDamagedBlobsRefused(good,
                                    {
                                        {"more positions than the values need", kCounts, runs + 2, 4},
                                        {"first position not 0", kPositions, 1, 8},
                                        {"a position no later than the one before", kPositions + 16, 1, 8},
                                        {"its size leaves out the last value", 0, int64_t(used - 4), 4},
                                        {"its size leaves out all runs", 0, int64_t(kCounts + 8), 4},
                                    },
                                    *h.store);
}

// The display queries the store while a read-out rebuilds it: each answer comes from a whole
// capture or from none.
TEST(QXK8322AConcurrency, QueriesDuringReadOutsSeeAWholeCaptureOrNone)
{
    Harness h;
    K8322ASettings s;
    s.Depth = 4096;
    h.OpenDocument(s);
    ASSERT_TRUE(h.Capture(0x01FE7FFF));
    std::atomic<bool> done{false};
    std::thread display([&] {
        while (!done) {
            const LONGLONG end = h.store->GetEnd();
            if (end > 0) h.store->GetSample(end - 1);
            LONGLONG p = 0;
            h.store->NextChange(&p, 0xFFFFFFFF);
        }
    });
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(h.Capture(0x01FE7FFF));
    done = true;
    display.join();
    h.ExpectTheModelsCapture();
}

// The controller's operations that the device object does not call: the data areas and the
// calibration entry points (the analyzer has no calibration: they report failure).
TEST(QXK8322AController, DataAreasAndCalibrationEntryPoints)
{
    auto sim = CGen2Model::Attach(vynsim::Gen2Board::QXK8322A);
    k8322a::CDeviceCtrl ctrl(0);
    ctrl.Open(-1);
    k8322a::IDeviceCtrl& controller = ctrl;
    EXPECT_TRUE(ctrl.TestMemory());
    std::vector<uint32_t> back(gen2::kDataAreaBytes / 4);
    ASSERT_TRUE(ctrl.ReadDataArea2(gen2::kDataAreaBytes, back.data()));
    EXPECT_EQ(back[4095], 4095u);
    const uint32_t words[2] = {0xDEADBEEF, 7};
    ASSERT_TRUE(ctrl.WriteDataArea1(sizeof words, words));
    uint32_t read[2] = {};
    ASSERT_TRUE(ctrl.ReadDataArea1(sizeof read, read));
    EXPECT_EQ(read[0], 0xDEADBEEFu);
    EXPECT_EQ(controller.BeginCalibration(), 0);
    EXPECT_EQ(controller.CalibratePod(0, 1), 0);
    EXPECT_EQ(controller.EndCalibration(), 0);
    DeviceBus bus{};
    int count = 0;
    ASSERT_TRUE(controller.GetBusList(&bus, &count));
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(bus.Name, "MyBus0");
    EXPECT_EQ(bus.Mask.Words[0], 0x0000FFFFu);
    EXPECT_EQ(controller.GetTransport(), &ctrl.Transport());
    ctrl.Transport().StopStatusThread();
    CSimUsbBus::Instance().DetachAll();
}

// The host's buffer has the size mode 0 gave: a capture that grew in between is refused, never
// written past that buffer.
TEST(QXK8322ADriver, ACaptureThatGrewAfterTheSizeWasAskedIsNotWritten)
{
    Harness h;
    K8322ASettings s;
    s.Depth = 2048;
    h.OpenDocument(s);
    int size = 0;
    h.device->VLI_Serialize(kSerializeQuerySize, &size);
    ASSERT_TRUE(h.Capture(0x01FE7FFF));
    auto blob = std::make_unique<uint8_t[]>(size_t(size));  // exactly as large: ASan sees any overrun
    EXPECT_FALSE(h.device->VLI_Serialize(kSerializeStoreBlob, blob.get()));
    h.device->VLI_Serialize(kSerializeQuerySize, &size);
    blob = std::make_unique<uint8_t[]>(size_t(size));
    EXPECT_TRUE(h.device->VLI_Serialize(kSerializeStoreBlob, blob.get()));
}

}  // namespace

namespace {

// The host's own archive form of the section: the settings record, then a store of `runs` runs.
std::vector<uint8_t> DocumentSection(uint32_t runs)
{
    CMemFile document;
    CArchive ar(&document, CArchive::store);
    K8322ASettings s;
    s.Depth = 4096;
    gen2::Serialize(ar, s);
    const std::vector<uint8_t> section = k8322atest::StoreSection(runs);
    ar.Write(section.data(), UINT(section.size()));
    ar.Close();
    return document.Data();
}

// The program saves from two threads at once (the user's save, a repeated run's): each save
// asks the size and writes its own section, whole, into its own archive and blob.
TEST(QXK8322ADriver, TwoThreadsSaveTheSameSectionAtOnce)
{
    Harness h;
    const std::vector<uint8_t> document = DocumentSection(0x4000);
    {
        CMemFile file(document.data(), UINT(document.size()));
        CArchive ar(&file, CArchive::load);
        ASSERT_TRUE(h.device->VLI_Serialize(kSerializeLoadArchive, &ar));
    }
    auto saveBoth = [&h](std::vector<uint8_t>* section, std::vector<uint8_t>* blob) {
        int size = 0;
        h.device->VLI_Serialize(kSerializeQuerySize, &size);
        CMemFile file;
        CArchive ar(&file, CArchive::store);
        h.device->VLI_Serialize(kSerializeStoreArchive, &ar);
        ar.Close();
        *section = file.Data();
        blob->assign(size_t(size), 0);
        if (!h.device->VLI_Serialize(kSerializeStoreBlob, blob->data())) blob->clear();
    };
    std::vector<uint8_t> expectedBlob, section;
    saveBoth(&section, &expectedBlob);
    ASSERT_EQ(section, document);
    std::atomic<int> wrong{0};
    auto saver = [&] {
        for (int i = 0; i < 40; ++i) {
            std::vector<uint8_t> mine, blob;
            saveBoth(&mine, &blob);
            wrong += mine != document || blob != expectedBlob;
        }
    };
    std::thread ui(saver), acquisition(saver);
    ui.join();
    acquisition.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(QXK8322ADriver, LargeDocumentsGoThroughTheProgressDialog)
{
    // Modes 3 and 4 with a store of 0x30000 runs, more than a megabyte: loaded and saved in
    // steps behind the dialog; a small one in one piece without it.
    Harness h;
    vyn::testkit::FakeClock clock;
    std::vector<CString> titles;
    auto runToTheEnd = [&](CWnd& window) {
        auto& dialog = static_cast<gen2::CSaveProcDlg&>(window);
        CString title;
        dialog.GetWindowText(title);
        titles.push_back(title);
        for (int i = 0; i < 100000 && !dialog.Finished(); ++i)
            clock.Advance(1);
        return INT_PTR(IDOK);
    };
    auto load = [&h](const std::vector<uint8_t>& document) {
        CMemFile file(document.data(), UINT(document.size()));
        CArchive ar(&file, CArchive::load);
        return h.device->VLI_Serialize(kSerializeLoadArchive, &ar);
    };
    auto save = [&h] {
        CMemFile file;
        CArchive ar(&file, CArchive::store);
        h.device->VLI_Serialize(kSerializeStoreArchive, &ar);
        ar.Close();
        return file.Data();
    };
    const std::vector<uint8_t> large = DocumentSection(0x30000), small = DocumentSection(10);
    CGetData* store = nullptr;
    h.device->VLI_GetDataManager(0, &store);
    {
        vyn::testkit::ModalDriver driver;
        driver.Then(runToTheEnd);
        driver.Then(runToTheEnd);
        ASSERT_TRUE(load(large));
        // The dialog stayed until the index was built: the searches answer at once.
        LONGLONG position = 0;
        EXPECT_NE(store->NextChange(&position, 0xFFFFFFFF), 0xFFFFFFFFu);
        EXPECT_EQ(position, 1);
        EXPECT_EQ(save(), large);
        EXPECT_EQ(driver.Shown(), 2);
    }
    EXPECT_EQ(titles, (std::vector<CString>{"读取数据", "保存数据"}));
    {
        // A run out of order deep in the document: the dialog ends, the load fails as a load in
        // one piece would, and no part of the document stays in the store.
        std::vector<uint8_t> damaged = large;
        const int64_t backwards = 5;
        std::memcpy(damaged.data() + damaged.size() - 4 * 0x30000 - 8 * 10, &backwards, 8);
        vyn::testkit::ModalDriver driver;
        driver.Then(runToTheEnd);
        EXPECT_THROW(load(damaged), CArchiveException);
        EXPECT_EQ(driver.Shown(), 1);
        EXPECT_EQ(store->GetEnd(), 0);
    }
    vyn::testkit::ModalDriver none;
    ASSERT_TRUE(load(small));
    EXPECT_EQ(save(), small);
    EXPECT_EQ(none.Shown(), 0);
}

TEST(QXK8322ADriver, ImageThroughTheLoaderWithItsCrc)
{
    auto sim = CGen2Model::Attach(vynsim::Gen2Board::QXK8322A);
    {
        k8322a::CPipeTransport transport;
        transport.Open(gen2::kInterfaceGuid);
        std::string image(70000, 'x');
        image.replace(0, 40, "vynTrace simulator stand-in image: halves");
        EXPECT_TRUE(transport.DownloadWithCrc(image.data(), uint32_t(image.size())));
        EXPECT_EQ(sim->ImageText(), image);
        EXPECT_EQ(sim->ImageDownloads(), 1);
    }
    CSimUsbBus::Instance().DetachAll();
}

// The acquisition thread polls the status (which reads the record) while the page changes the
// record and the sweep writes a threshold: each reads or writes the record whole, under the lock
// (a data race here is what a TSan run of this test finds).
TEST(QXK8322AConcurrency, PollsWhileThePageAndTheSweepChangeTheRecord)
{
    Harness h;
    h.sim->SetSignalSwing(0.0, 3.3, 0x1);
    K8322ASettings s;
    s.Depth = 1024;
    h.OpenDocument(s);
    CWnd* page = h.device->VLI_GetSetupWnd(nullptr, nullptr, 0);
    ASSERT_TRUE(page);
    std::atomic<bool> done{false};
    std::thread acquisition([&] {
        while (!done) {
            DeviceStatus status{};
            h.device->VLI_GetDevStatus(&status);
            DWORD caps = 0;
            h.device->VLI_GetTrigCaps(&caps);
            float rate = 0;
            h.device->VLI_GetSampleRate(&rate);
        }
    });
    for (int round = 0; round < 3; ++round) {
        for (UINT mode : {17001u, 17002u, 17000u})  // half, high-speed, full channel
            vyn::testkit::Click(*page, mode);
        vyn::testkit::Click(*page, 2004);  // compressed capture on and off
        vyn::testkit::Click(*page, 2004);
    }
    h.AutoAdjust(*page, 17008);
    done = true;
    acquisition.join();
    EXPECT_NEAR(std::atof(vyn::testkit::GetText(*page, 1007).GetString()), 1.65, 0.1);
    DWORD caps = 0;
    h.device->VLI_GetTrigCaps(&caps);
    EXPECT_EQ(caps, 0x7FFFu);  // full channel again
    page->DestroyWindow();
}

TEST(QXK8322ADriver, AutoAdjustFindsTheMiddleOfTheSwing)
{
    Harness h;
    h.sim->SetSignalSwing(0.0, 3.3, 0x1);  // only the clock on channel 0
    K8322ASettings s;
    s.Depth = 1024;
    h.OpenDocument(s);  // code page 936: the page with the auto-adjust buttons
    CWnd* page = h.device->VLI_GetSetupWnd(nullptr, nullptr, 0);
    ASSERT_TRUE(page);
    h.AutoAdjust(*page, 17008);
    const double threshold = std::atof(vyn::testkit::GetText(*page, 1007).GetString());
    EXPECT_NEAR(threshold, 1.65, 0.1);
    EXPECT_NEAR(h.sim->DacCode(24), gen2::DacCodeK8322A(threshold), 1);
    page->DestroyWindow();
}

}  // namespace

namespace {

// The SPI word that ends at a sample: the data bits at the clock's rising edges before it, while
// the chip select is low (CS channel 11, SCK 12, MOSI 13 in the generator's traffic).
uint32_t SpiWordEndingAt(CGetData& store, LONGLONG end, int bits)
{
    uint32_t word = 0;
    int taken = 0;
    for (LONGLONG p = end; p > 0 && taken < bits; --p) {
        const DWORD now = store.GetSample(p), before = store.GetSample(p - 1);
        if ((now & (1u << 12)) && !(before & (1u << 12)) && !(now & (1u << 11))) {
            word |= ((now >> 13) & 1u) << taken;
            ++taken;
        }
    }
    return taken == bits ? word : 0xFFFFFFFFu;
}

TEST(QXK8322ADriver, SerialWordTriggerFiresAtTheRightWord)
{
    Harness h;
    K8322ASettings s;
    s.Depth = 4096;
    s.Rate = 1e8;
    s.TriggerPercent = 50;
    h.OpenDocument(s);
    // The SPI plug-in's command for the third word of a frame, 0x55 (channels as masks).
    SerialWordTrigger spi;
    spi.clockMask = 1u << 12;
    spi.dataMask = 1u << 13;
    spi.selectMask = 1u << 11;
    spi.length = 8;
    spi.data = 0x55;
    spi.frame = 2;
    ASSERT_TRUE(h.Capture(0x0000FFFF, BuildSpiTriggerCommand(spi).GetString()));
    LONGLONG trigger = 0;
    h.device->VLI_GetTrigPos(&trigger);
    EXPECT_EQ(trigger, 2048);
    EXPECT_EQ(SpiWordEndingAt(*h.store, trigger, 8), 0x55u);
    std::string first;
    EXPECT_EQ(h.Mismatches(&first), 0) << first;

    spi.data = 0x9F;
    spi.frame = 0;
    ASSERT_TRUE(h.Capture(0x0000FFFF, BuildSpiTriggerCommand(spi).GetString()));
    h.device->VLI_GetTrigPos(&trigger);
    EXPECT_EQ(SpiWordEndingAt(*h.store, trigger, 8), 0x9Fu);
}

}  // namespace

namespace {

TEST(QXK8322ADriver, DataQueueTriggerFiresWhereTheBusTakesTheLastValue)
{
    Harness h;
    K8322ASettings s;
    s.Depth = 4096;
    s.Rate = 1e8;
    s.TriggerPercent = 25;
    h.OpenDocument(s);
    // The counter on channels 1-8 counts 40, 41, 42: bus values 80, 82, 84 under the mask 0x1FE.
    ASSERT_TRUE(h.Capture(0x0000FFFF, "//QUEUE/MASK(510);DATA(80 82 84 )\n"));
    LONGLONG trigger = 0;
    h.device->VLI_GetTrigPos(&trigger);
    EXPECT_EQ(trigger, 1024);
    EXPECT_EQ(h.store->GetSample(trigger) & 0x1FE, 84u);
    EXPECT_EQ(h.store->GetSample(trigger - 1) & 0x1FE, 82u);
    std::string first;
    EXPECT_EQ(h.Mismatches(&first), 0) << first;
}

TEST(QXK8322ADriver, CompressionWithEveryChannelIsRefusedOnceWithAWarning)
{
    vyn::testkit::FakeDialogs dialogs;
    Harness h;
    K8322ASettings s;
    s.Depth = 1024;
    s.Compressed = 1;
    h.OpenDocument(s);
    ASSERT_TRUE(h.Capture(0xFFFFFFFF));
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].caption, "参数设置错误");
    EXPECT_FALSE(h.sim->LastCapture().compressed);
    ASSERT_TRUE(h.Capture(0xFFFFFFFF));  // the record keeps compression off: no second warning
    EXPECT_EQ(dialogs.Boxes().size(), 1u);
    std::string first;
    EXPECT_EQ(h.Mismatches(&first), 0) << first;
}

// A document section as the host's archive modes write it, and the settings record at its head.
std::vector<uint8_t> SavedSection(ILogicDevice& device)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    EXPECT_TRUE(device.VLI_Serialize(kSerializeStoreArchive, &ar));
    ar.Close();
    return file.Data();
}

K8322ASettings RecordOf(const std::vector<uint8_t>& section)
{
    CMemFile file(const_cast<uint8_t*>(section.data()), UINT(section.size()));
    CArchive ar(&file, CArchive::load);
    K8322ASettings record;
    gen2::Serialize(ar, record);
    return record;
}

// The sampling page changed and confirmed between a capture and the document's save: the host
// goes on being told the capture's rate until the next capture, and the document reopens with
// that time base (the record holds one clock and rate: the capture's, where the page changed
// them), which the user is told once, at the change, in the driver's language; a change that
// leaves the time base alone is saved as it stands, untold.
TEST(QXK8322ADriver, ACaptureKeepsItsTimeBaseUntilTheNextCapture)
{
    struct Case {
        const char* name;
        int clockSource;
        UINT clicked;  // on the page before OK: clock source radio; 0: threshold A typed instead
        float rate;    // of the capture, before and after the save
        int savedClock;
        double savedThresholdA;
        int codePage;
        const char* told;  // the box's caption and text; none
    };
    const Case cases[] = {
        {"200 MHz, then synchronous sampling", 0, 2007, 2e8f, 0, 1.55, 936,
         "采样设置|当前显示的采集数据以200 MHz采样。新的采样设置为外部时钟，从下次采集起生效；"
         "在此之前保存文档时仍保存该采集数据的时钟源和采样频率，其他设置按确认的设置保存。"},
        {"external clock, then asynchronous sampling", 1, 2006, 0.0f, 1, 1.55, 1252,
         "Sampling|The capture shown was taken with the external clock. The new sampling (200 MHz) takes effect "
         "with the next capture; until then a save keeps the capture's clock source, and every other setting as "
         "confirmed."},
        {"200 MHz, then a threshold only", 0, 0, 2e8f, 0, 2.5, 1252, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vyn::testkit::FakeDialogs dialogs;
        Harness h;
        K8322ASettings s;
        s.Depth = 2048;
        s.ClockSource = c.clockSource;
        ASSERT_TRUE(h.CaptureIn(s, c.codePage));
        h.ConfirmPage(c.clicked);
        EXPECT_EQ(RateOf(*h.device), c.rate);
        h.ConfirmPage(c.clicked);  // the same change again: told no second time
        EXPECT_EQ(gen2test::BoxesShown(dialogs),
                  c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{});

        const std::vector<uint8_t> section = SavedSection(*h.device);
        const K8322ASettings saved = RecordOf(section);
        EXPECT_EQ(saved.ClockSource, c.savedClock);
        EXPECT_EQ(saved.Rate, 2e8);
        EXPECT_EQ(saved.ThresholdA, c.savedThresholdA);
        Harness other;
        CMemFile file(const_cast<uint8_t*>(section.data()), UINT(section.size()));
        CArchive ar(&file, CArchive::load);
        ASSERT_TRUE(other.device->VLI_Serialize(kSerializeLoadArchive, &ar));
        EXPECT_EQ(RateOf(*other.device), c.rate);
        CGetData* store = nullptr;
        other.device->VLI_GetDataManager(0, &store);
        EXPECT_EQ(store->GetEnd(), h.store->GetEnd());

        // The next capture is taken, told and kept with the page's settings.
        ASSERT_TRUE(h.Capture(0x01FE7FFE));
        const int clockNow = c.clicked ? 1 - c.clockSource : c.clockSource;
        EXPECT_EQ(RateOf(*h.device), clockNow == 1 ? 0.0f : 2e8f);
        EXPECT_EQ(RecordOf(SavedSection(*h.device)).ClockSource, clockNow);
    }
    // With no capture held, the page's settings are the document's: nothing to tell.
    vyn::testkit::FakeDialogs dialogs;
    Harness h;
    h.OpenDocument(K8322ASettings{});
    h.ConfirmPage(2007);
    EXPECT_EQ(RateOf(*h.device), 0.0f);
    EXPECT_TRUE(dialogs.Boxes().empty());
}

// What a user changes on the page besides the sampling.
const gen2test::PageEdit<K8322ASettings> kPageEdits[] = {
    {"depth", [](CWnd& p) { gen2test::Choose(p, 2003, 3); }, [](const K8322ASettings& s) { return double(s.Depth); },
     4096},
    {"threshold A", [](CWnd& p) { gen2test::Type(p, 1007, "2.5"); },
     [](const K8322ASettings& s) { return s.ThresholdA; }, 2.5},
    {"threshold B", [](CWnd& p) { gen2test::Type(p, 1008, "-1.25"); },
     [](const K8322ASettings& s) { return s.ThresholdB; }, -1.25},
    {"trigger position", gen2test::TriggerPositionToEnd,
     [](const K8322ASettings& s) { return double(s.TriggerPercent); }, 99},
    {"state priority", [](CWnd& p) { vyn::testkit::Click(p, 2012); },
     [](const K8322ASettings& s) { return double(s.TriggerPriority); }, 1},
    {"Timing-State", [](CWnd& p) { vyn::testkit::Click(p, 2004); },
     [](const K8322ASettings& s) { return double(s.Compressed); }, 1},
    {"bus filter", [](CWnd& p) { vyn::testkit::Click(p, 4005); },
     [](const K8322ASettings& s) { return double(s.BusFilter); }, 1},
    {"channel filter", [](CWnd& p) { vyn::testkit::Click(p, 4006); },
     [](const K8322ASettings& s) { return double(s.ChannelFilter); }, 1},
    {"soft filter", [](CWnd& p) { gen2test::Type(p, 4004, "3"); },
     [](const K8322ASettings& s) { return double(s.SoftFilter); }, 3},
    {"hidden list", [](CWnd& p) { gen2test::Choose(p, 4003, 2); },
     [](const K8322ASettings& s) { return double(s.HiddenListIndex); }, 2},
};

// Every choice of the page changed together with the sampling after a capture: the save keeps
// only the capture's time base (its clock source, and its rate where the internal clock timed
// it), every other field as typed, and the box names what is kept. Then the user's next steps:
// a second save, a threshold alone confirmed, the document opened and saved again.
TEST(QXK8322ADriver, ASaveKeepsOnlyTheCapturesTimeBase)
{
    struct Case {
        const char* name;
        int clockSource;  // of the capture at 200 MHz, the frequency meter on the clock inputs with it
        void (*sampling)(CWnd& page);
        int codePage;
        const char* told;
        int savedClock;
        double savedRate;
        int savedEdge, savedMeter;
    };
    const Case cases[] = {
        {"200 MHz, then 50 MHz and the external clock's falling edge", 0,
         [](CWnd& p) {
             gen2test::Choose(p, 1009, 2);
             vyn::testkit::Click(p, 2007);  // which puts the frequency meter on the clock inputs
             vyn::testkit::Click(p, 2009);
         },
         936,
         "采样设置|当前显示的采集数据以200 MHz采样。新的采样设置为外部时钟，从下次采集起生效；"
         "在此之前保存文档时仍保存该采集数据的时钟源和采样频率，其他设置按确认的设置保存。",
         0, 2e8, 1, 1},
        {"external clock, then its falling edge and 100 MHz", 1,
         [](CWnd& p) {
             vyn::testkit::Click(p, 2009);
             vyn::testkit::Click(p, 2006);
             gen2test::Choose(p, 1009, 1);
             vyn::testkit::Click(p, 17005);
         },
         1252,
         "Sampling|The capture shown was taken with the external clock. The new sampling (100 MHz) takes effect "
         "with the next capture; until then a save keeps the capture's clock source, and every other setting as "
         "confirmed.",
         1, 1e8, 1, 0},
        {"200 MHz, then 50 MHz", 0,
         [](CWnd& p) {
             gen2test::Choose(p, 1009, 2);
             vyn::testkit::Click(p, 17006);
         },
         1252,
         "Sampling|The capture shown was taken at 200 MHz. The new sampling (50 MHz) takes effect with the next "
         "capture; until then a save keeps the capture's clock source and sample rate, and every other setting as "
         "confirmed.",
         0, 2e8, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vyn::testkit::FakeDialogs dialogs;
        Harness h;
        K8322ASettings s;
        s.Depth = 2048;
        s.ClockSource = c.clockSource;
        s.FreqMeterSource = c.clockSource;
        ASSERT_TRUE(h.CaptureIn(s, c.codePage));
        const float capturedRate = RateOf(*h.device);
        h.ConfirmPageAfter([&c](CWnd& page) {
            c.sampling(page);
            gen2test::MakeEdits(page, kPageEdits);
        });
        EXPECT_EQ(gen2test::BoxesShown(dialogs), std::vector<std::string>{c.told});
        EXPECT_EQ(RateOf(*h.device), capturedRate);

        const std::vector<uint8_t> section = SavedSection(*h.device);
        const K8322ASettings saved = RecordOf(section);
        EXPECT_EQ(saved.ClockSource, c.savedClock);
        EXPECT_EQ(saved.Rate, c.savedRate);
        EXPECT_EQ(saved.ClockEdge, c.savedEdge);
        EXPECT_EQ(saved.FreqMeterSource, c.savedMeter);
        gen2test::ExpectEditsSaved(saved, kPageEdits);

        EXPECT_EQ(SavedSection(*h.device), section);  // a second save
        h.ConfirmPageAfter([](CWnd& page) { gen2test::Type(page, 1007, "1.25"); });
        K8322ASettings threshold = RecordOf(SavedSection(*h.device));
        EXPECT_EQ(threshold.ThresholdA, 1.25);
        threshold.ThresholdA = saved.ThresholdA;
        EXPECT_EQ(SettingsBlob(threshold), SettingsBlob(saved)) << "the rest as saved before";
        EXPECT_EQ(dialogs.Boxes().size(), 1u);

        Harness other;
        CMemFile file(const_cast<uint8_t*>(section.data()), UINT(section.size()));
        CArchive ar(&file, CArchive::load);
        ASSERT_TRUE(other.device->VLI_Serialize(kSerializeLoadArchive, &ar));
        EXPECT_EQ(RateOf(*other.device), capturedRate);
        EXPECT_EQ(SavedSection(*other.device), section);
    }
}

}  // namespace
