// The QX8351 driver loaded with dlopen against the simulated analyzer (reporting "QXK8321").
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <thread>
#include "BaseCtrl.h"
#include "CaptureSettings.h"
#include "DriverLog.h"
#include "Gen2DriverHarness.h"
#include "Gen2Model.h"
#include "ILogicDevice.h"
#include "ProgressDialog.h"
#include "SettingsBlobs.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Paths.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/UiApp.h"

namespace {

using gen2::QX8351Settings;
using gen2test::RateOf;
using vynsim::CGen2Model;

using gen2test::SettingsBlob;

// A user data folder of the test's own, so the driver's log lands there.
struct DataFolder {
    DataFolder() : path(vyn::NewTempFilePath("-data").GetString())
    {
        std::filesystem::create_directories(path);
        setenv("XDG_DATA_HOME", path.c_str(), 1);
    }
    ~DataFolder()
    {
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(path);
    }
    std::string path;
};

struct Harness : gen2test::DriverHarness {
    Harness() : DriverHarness((vyn::SetProgramFolderForTesting(VYN_BIN_DIR), vynsim::Gen2Board::QX8351), "libQX8351.so")
    {}
    ~Harness() { vyn::SetProgramFolderForTesting(""); }
    void OpenDocument(const QX8351Settings& s) { DriverHarness::OpenDocument(SettingsBlob(s)); }
    // A document with `s` in the language of `codePage`, and a capture taken with channel 0 left
    // to the external clock.
    bool CaptureIn(const QX8351Settings& s, int codePage)
    {
        OpenDocument(s);
        device->VLI_SetLanguage(codePage);
        return Capture(0x01FE7FFE);
    }
    // A new document of `depth` samples at 100 MHz, the other settings as a new document has them.
    void OpenAtDepth(int depth)
    {
        QX8351Settings s;
        s.Depth = depth;
        s.Rate = 1e8f;
        OpenDocument(s);
    }
};

TEST(QX8351Driver, HostCallSequenceInEachForm)
{
    DataFolder data;
    struct Case {
        const char* name;
        float rate;
        int compressed;
        int clockSource;
        int unit;
        DWORD mask;
        uint64_t samples;  // 0: as the simulator recorded
    };
    const Case cases[] = {
        {"raw 100 MHz", 1e8f, 0, 0, 2, 0x01FE7FFF, 0},
        {"compressed 50 MHz", 5e7f, 1, 0, 2, 0x01FE7FFE, 0},
        {"compressed with channel 31", 1e8f, 2, 0, 2, 0x81FE7FFE, 0},
        {"external clock", 1e8f, 0, 1, 2, 0x01FE7FFE, 0},
        {"the 3K depth", 1e8f, 0, 0, 3, 0x0000FFFF, 3072},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        ASSERT_TRUE(h.device);
        QX8351Settings s;
        s.Rate = c.rate;
        s.Compressed = c.compressed;
        s.ClockSource = c.clockSource;
        s.FreqUnitIndex = c.unit;
        s.Depth = c.unit == 3 ? 3072 : 4096;
        s.TriggerPercent = 20;
        h.OpenDocument(s);
        ASSERT_TRUE(h.Capture(c.mask));
        h.ExpectTheModelsCapture(c.samples);
    }
}

TEST(QX8351Driver, IdentityRateAndSerialization)
{
    DataFolder data;
    Harness h;
    DeviceInfo info{};
    ASSERT_TRUE(h.device->VLI_GetDevInf(&info));
    EXPECT_STREQ(info.ModelName, "QXK8321");
    EXPECT_STREQ(info.SerialNumber, "83510001");
    EXPECT_EQ(info.Flags, kDeviceFlagTrigString);
    EXPECT_EQ(h.Poll().State, kDeviceUnconfigured);
    EXPECT_EQ(h.Poll().State, kDeviceReady);
    EXPECT_NE(h.sim->ImageText().find("QXK8321_1"), std::string::npos);
    EXPECT_EQ(h.sim->ImageText().size() % 4, 0u);  // padded to whole words

    QX8351Settings s;
    s.ClockSource = 1;
    s.Compressed = 1;
    h.OpenDocument(s);
    float rate = 0;
    h.device->VLI_GetSampleRate(&rate);
    EXPECT_EQ(rate, 250000000.0f);
    EXPECT_EQ(h.device->VLI_Serialize(kSerializeLoadArchive, &rate), 0);
    const std::vector<uint8_t> blob = h.StoredBlob();
    ASSERT_GE(blob.size(), 8u);
    int tag = 0;
    std::memcpy(&tag, blob.data() + 4, 4);
    EXPECT_EQ(tag, 8321);
}

// A section of another tag, or whose runs are unsound, leaves the settings as they were.
TEST(QX8351Driver, ARefusedSectionChangesNoSetting)
{
    DataFolder data;
    Harness h;
    QX8351Settings s;
    s.ClockSource = 1;
    s.Compressed = 1;
    h.OpenDocument(s);
    QX8351Settings other;
    other.ClockSource = 0;
    other.Rate = 1e6f;
    std::vector<uint8_t> foreign = SettingsBlob(other, 1234);
    EXPECT_FALSE(h.device->VLI_Serialize(kSerializeLoadBlob, foreign.data()));
    std::vector<uint8_t> unsound = SettingsBlob(other, gen2::kQX8351DocumentTag, false);
    try {
        EXPECT_FALSE(h.device->VLI_Serialize(kSerializeLoadBlob, unsound.data()));
    } catch (const CArchiveException&) {}
    float rate = 0;
    h.device->VLI_GetSampleRate(&rate);
    EXPECT_EQ(rate, 250000000.0f);
}

// The blob is read where the host's buffer holds it, by its own size: a capture comes back whole,
// every damage is refused and leaves no capture, and the bytes past the size the blob gives are
// never read, even where they would complete it.
TEST(QX8351Driver, DamagedBlobsAreRefusedWhereTheyLie)
{
    DataFolder data;
    Harness h;
    h.OpenAtDepth(2048);
    ASSERT_TRUE(h.Capture(0xFFFF));
    std::vector<uint8_t> good = h.StoredBlob();
    ASSERT_GE(good.size(), 70u);
    constexpr size_t kValueCount = 4 + 4 + 60;  // the size field, the tag, the settings record
    uint16_t runs = 0;                          // in the archive's short count form
    std::memcpy(&runs, good.data() + kValueCount, 2);
    ASSERT_GT(runs, 2u);
    const size_t positionCount = kValueCount + 2 + 4 * size_t(runs), positions = positionCount + 2;
    const size_t used = positions + 8 * (size_t(runs) + 1);
    ASSERT_LE(used, good.size());
    Harness other;
    other.ExpectDamagedBlobsRefused(good,
                                    {
                                        {"more positions than the values need", positionCount, runs + 2, 2},
                                        {"first position not 0", positions, 1, 8},
                                        {"a position no later than the one before", positions + 16, 1, 8},
                                        {"its size cuts the last position short", 0, int64_t(used - 4), 4},
                                        {"its size leaves out all runs", 0, int64_t(kValueCount + 2), 4},
                                    },
                                    *h.store);
}

// The settings record of a stored blob (after its size and tag).
QX8351Settings RecordOf(const std::vector<uint8_t>& blob)
{
    CMemFile file(const_cast<uint8_t*>(blob.data()) + 4, UINT(blob.size() - 4));
    CArchive ar(&file, CArchive::load);
    int tag = 0;
    ar >> tag;
    QX8351Settings record;
    gen2::Load(ar, record);
    return record;
}

// The sampling page changed and confirmed between a capture and the document's save: the host is
// told the capture's rate until the next capture, the document keeps the capture's clock and rate
// where the page changed its time base, and the user is told so once, at the change, in the
// driver's language. A threshold alone is saved as it stands, untold; without a capture there is
// nothing to tell.
TEST(QX8351Driver, ACaptureKeepsItsTimeBaseUntilTheNextCapture)
{
    DataFolder data;
    struct Case {
        const char* name;
        int clockSource;  // of the capture, at 100 MHz or with the external clock
        UINT clicked;     // clock source radio; 0: threshold A typed instead
        float rate;       // of the capture, before and after the save
        float savedThreshold;
        int codePage;
        const char* told;  // the box's caption and text; none
    };
    const Case cases[] = {
        {"100 MHz, then synchronous sampling", 0, 2007, 1e8f, 1.55f, 936,
         "采样设置|当前显示的采集数据以100 MHz采样。新的采样设置为外部时钟，从下次采集起生效；"
         "在此之前保存文档时仍保存该采集数据的时钟源和采样频率，其他设置按确认的设置保存。"},
        {"external clock, then asynchronous sampling", 1, 2006, 0.0f, 1.55f, 1252,
         "Sampling|The capture shown was taken with the external clock. The new sampling (100 MHz) takes effect "
         "with the next capture; until then a save keeps the capture's clock source and display (Display Number), "
         "and every other setting as confirmed."},
        {"100 MHz, then a threshold only", 0, 0, 1e8f, 2.5f, 1252, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vyn::testkit::FakeDialogs dialogs;
        Harness h;
        QX8351Settings s;
        s.Depth = 2048;
        s.Rate = 1e8f;
        s.ClockSource = c.clockSource;
        ASSERT_TRUE(h.CaptureIn(s, c.codePage));
        h.ConfirmPage(c.clicked);
        h.ConfirmPage(c.clicked);  // the same change again: told no second time
        EXPECT_EQ(gen2test::BoxesShown(dialogs),
                  c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{});
        EXPECT_EQ(RateOf(*h.device), c.rate);

        std::vector<uint8_t> blob = h.StoredBlob();
        const QX8351Settings saved = RecordOf(blob);
        EXPECT_EQ(saved.ClockSource, c.clockSource);
        EXPECT_EQ(saved.Rate, 1e8f);
        EXPECT_EQ(saved.ThresholdA, c.savedThreshold);
        Harness other;
        ASSERT_TRUE(other.device->VLI_Serialize(kSerializeLoadBlob, blob.data()));
        EXPECT_EQ(RateOf(*other.device), c.rate);

        // The next capture is taken, told and kept with the page's settings.
        ASSERT_TRUE(h.Capture(0x01FE7FFE));
        const int clockNow = c.clicked ? 1 - c.clockSource : c.clockSource;
        EXPECT_EQ(RateOf(*h.device), clockNow == 1 ? 0.0f : 1e8f);
        EXPECT_EQ(RecordOf(h.StoredBlob()).ClockSource, clockNow);
    }
    vyn::testkit::FakeDialogs dialogs;
    Harness h;
    h.OpenAtDepth(2048);
    h.ConfirmPage(2007);
    EXPECT_EQ(RateOf(*h.device), 0.0f);
    EXPECT_TRUE(dialogs.Boxes().empty());
}

// What a user changes on the page besides the sampling.
const gen2test::PageEdit<QX8351Settings> kPageEdits[] = {
    {"depth", [](CWnd& p) { gen2test::Choose(p, 2003, 3); }, [](const QX8351Settings& s) { return double(s.Depth); },
     4096},
    {"threshold A", [](CWnd& p) { gen2test::Type(p, 1007, "2.5"); },
     [](const QX8351Settings& s) { return double(s.ThresholdA); }, 2.5},
    {"threshold B", [](CWnd& p) { gen2test::Type(p, 1008, "-1.25"); },
     [](const QX8351Settings& s) { return double(s.ThresholdB); }, -1.25},
    {"trigger position", gen2test::TriggerPositionToEnd,
     [](const QX8351Settings& s) { return double(s.TriggerPercent); }, 99},
    {"state priority", [](CWnd& p) { vyn::testkit::Click(p, 2012); },
     [](const QX8351Settings& s) { return double(s.TriggerPriority); }, 0},
    {"soft filter", [](CWnd& p) { gen2test::Choose(p, 4003, 2); },
     [](const QX8351Settings& s) { return double(s.SoftFilter); }, 2},
};

// Every choice of the page, and the host's trigger kind, changed together with the sampling after
// a capture: the save keeps only the capture's time base (its clock source; with the internal
// clock its rate and unit, with the external clock its choice of sample numbers or times), every
// other field as typed, and the box names what is kept. Then the user's next steps: a second
// save, a threshold alone confirmed, the document opened and saved again.
TEST(QX8351Driver, ASaveKeepsOnlyTheCapturesTimeBase)
{
    DataFolder data;
    struct Case {
        const char* name;
        int clockSource;  // of the capture at 100 MHz, sample numbers shown with the external clock
        void (*sampling)(CWnd& page);
        int codePage;
        const char* told;
        int savedClock;
        float savedRate;
        int savedUnit, savedCompressed, savedEdge, savedFilters;
    };
    const Case cases[] = {
        {"100 MHz, then filters, 50 KHz and the external clock's falling edge with sample times", 0,
         [](CWnd& p) {
             vyn::testkit::Click(p, 4004);
             vyn::testkit::Click(p, 4005);
             gen2test::Choose(p, 1006, 1);
             gen2test::Choose(p, 1009, 2);
             vyn::testkit::Click(p, 2007);
             vyn::testkit::Click(p, 2009);
             gen2test::Choose(p, 4002, 1);
         },
         936,
         "采样设置|当前显示的采集数据以100 MHz采样。新的采样设置为外部时钟（按 250 MHz 计时），从下次采集起"
         "生效；在此之前保存文档时仍保存该采集数据的时钟源和采样频率，其他设置按确认的设置保存。",
         0, 1e8f, 2, 1, 1, 1},
        {"external clock, then its falling edge, filters, Timing-State and 50 KHz", 1,
         [](CWnd& p) {
             vyn::testkit::Click(p, 2009);
             vyn::testkit::Click(p, 2006);
             vyn::testkit::Click(p, 4004);
             vyn::testkit::Click(p, 4005);
             vyn::testkit::Click(p, 2004);
             gen2test::Choose(p, 1006, 1);
             gen2test::Choose(p, 1009, 2);
         },
         1252,
         "Sampling|The capture shown was taken with the external clock. The new sampling (50 kHz) takes effect "
         "with the next capture; until then a save keeps the capture's clock source and display (Display Number), "
         "and every other setting as confirmed.",
         1, 5e4f, 1, 0, 1, 1},
        {"external clock, then its falling edge with sample times", 1,
         [](CWnd& p) {
             vyn::testkit::Click(p, 2009);
             gen2test::Choose(p, 4002, 1);
         },
         936,
         "采样设置|当前显示的采集数据以外部时钟采样。新的采样设置为外部时钟（按 250 MHz 计时），从下次采集起"
         "生效；在此之前保存文档时仍保存该采集数据的时钟源和显示方式（显示采样个数），其他设置按确认的设置保存。",
         1, 1e8f, 2, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vyn::testkit::FakeDialogs dialogs;
        Harness h;
        QX8351Settings s;
        s.Depth = 2048;
        s.Rate = 1e8f;
        s.ClockSource = c.clockSource;
        ASSERT_TRUE(h.CaptureIn(s, c.codePage));
        const float capturedRate = RateOf(*h.device);
        ASSERT_TRUE(h.device->VLI_SetTrigString("//QUEUE/MASK(510);DATA(80 82 84 )\n"));  // a data-queue trigger
        h.ConfirmPageAfter([&c](CWnd& page) {
            c.sampling(page);
            gen2test::MakeEdits(page, kPageEdits);
        });
        EXPECT_EQ(gen2test::BoxesShown(dialogs), std::vector<std::string>{c.told});
        EXPECT_EQ(RateOf(*h.device), capturedRate);

        std::vector<uint8_t> blob = h.StoredBlob();
        const QX8351Settings saved = RecordOf(blob);
        EXPECT_EQ(saved.ClockSource, c.savedClock);
        EXPECT_EQ(saved.Rate, c.savedRate);
        EXPECT_EQ(saved.FreqUnitIndex, c.savedUnit);
        EXPECT_EQ(saved.Compressed, c.savedCompressed);
        EXPECT_EQ(saved.ClockEdge, c.savedEdge);
        EXPECT_EQ(saved.BusFilter, c.savedFilters);
        EXPECT_EQ(saved.ChannelFilter, c.savedFilters);
        EXPECT_EQ(saved.TriggerKind, 2);
        gen2test::ExpectEditsSaved(saved, kPageEdits);

        EXPECT_EQ(h.StoredBlob(), blob);  // a second save
        h.ConfirmPageAfter([](CWnd& page) { gen2test::Type(page, 1007, "1.25"); });
        QX8351Settings threshold = RecordOf(h.StoredBlob());
        EXPECT_EQ(threshold.ThresholdA, 1.25f);
        threshold.ThresholdA = saved.ThresholdA;
        EXPECT_EQ(SettingsBlob(threshold), SettingsBlob(saved)) << "the rest as saved before";
        EXPECT_EQ(dialogs.Boxes().size(), 1u);

        Harness other;
        ASSERT_TRUE(other.device->VLI_Serialize(kSerializeLoadBlob, blob.data()));
        EXPECT_EQ(RateOf(*other.device), capturedRate);
        EXPECT_EQ(other.StoredBlob(), blob);
    }
}

// When the system cannot make the device's named mutex, exchanges of two threads still take turns.
TEST(QX8351Driver, WithoutItsNamedMutexTheDeviceLockStillTakesTurns)
{
    DataFolder data;
    qx8351::CBaseCtrl ctrl(0, [](const char*) -> HANDLE { return nullptr; });
    EXPECT_FALSE(ctrl.Mutex().Named());
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    auto worker = [&] {
        for (int i = 0; i < 2000; ++i) {
            qx8351::CLockGuard lock(ctrl);
            if (inside.fetch_add(1) != 0) ++overlaps;
            std::this_thread::yield();
            inside.fetch_sub(1);
        }
    };
    std::thread a(worker);
    std::thread b(worker);
    a.join();
    b.join();
    EXPECT_EQ(overlaps.load(), 0);
}

TEST(QX8351Driver, FailuresAreReportedAndLoggedInTheDataFolder)
{
    DataFolder data;
    Harness h;
    h.OpenAtDepth(4096);
    ASSERT_TRUE(h.Capture(0xFFFF));
    // Every failed sample read fails the read-out: none is passed off as success, and the user
    // is told why in the host's language.
    vyn::ui::EnsureApplication();
    vyn::testkit::FakeDialogs dialogs;
    const struct {
        int codePage;
        const char* text;
    } languages[] = {{936, "读采样数据超时"}, {1252, "Timed out reading the sample data."}};
    DeviceBus bus{};
    bus.Mask.Words[0] = 0xFFFF;
    for (const auto& language : languages) {
        h.device->VLI_SetLanguage(language.codePage);
        ASSERT_TRUE(h.device->VLI_Start(&bus, 1));
        while (h.Poll().CaptureState != kCaptureIdle) {}
        h.sim->FailNextSampleRead();
        EXPECT_FALSE(h.device->VLI_ReadData());
        ASSERT_FALSE(dialogs.Boxes().empty());
        EXPECT_EQ(dialogs.Boxes().back().text, language.text);
    }
    EXPECT_EQ(dialogs.Boxes().size(), 2u);
    // A failing step of the set-up fails the start.
    h.sim->ReportZeroBytesOnNextBulkWrite();
    EXPECT_TRUE(h.device->VLI_SetTrigString("//QUEUE/MASK(3);DATA(1 2 )\n"));
    EXPECT_FALSE(h.device->VLI_Start(&bus, 1));
    // A missing analyzer is logged once, not at every poll.
    CSimUsbBus::Instance().DetachAll();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(h.Poll().State, kDeviceOffline);
    std::ifstream log(qx8351::LogFilePath());
    ASSERT_TRUE(log.good()) << qx8351::LogFilePath();
    EXPECT_EQ(qx8351::LogFilePath().rfind(data.path, 0), 0u);
    std::string line;
    int offline = 0;
    while (std::getline(log, line))
        offline += line.find("Failed to ReadDeviceID at GetDynamicInfo") != std::string::npos;
    EXPECT_EQ(offline, 1);
    EXPECT_FALSE(std::filesystem::exists("QX5200.log"));
}

TEST(QX8351Driver, AReadOutStoppedWithoutCancelIsNoCapture)
{
    Harness h;
    h.OpenAtDepth(4194304);  // the shallowest read-out shown behind the progress dialog
    EXPECT_FALSE(h.ReadWhileTheDialogEndsEarly(0xFFFF, 4 * 0x100000));
    EXPECT_EQ(h.store->GetEnd(), 0);
}

TEST(QX8351Driver, TheLogIsCapped)
{
    DataFolder data;
    std::filesystem::create_directories(std::filesystem::path(qx8351::LogFilePath()).parent_path());
    {
        std::ofstream big(qx8351::LogFilePath());
        big << std::string(qx8351::kLogCapBytes, 'x');
    }
    qx8351::WriteLog("Error: one more line");
    EXPECT_LT(std::filesystem::file_size(qx8351::LogFilePath()), 100u);
    EXPECT_EQ(std::filesystem::file_size(qx8351::LogFilePath() + ".old"), qx8351::kLogCapBytes);
}

TEST(QX8351Driver, SerialWordTriggerIsDecodedAtOnceAndLoadedAtStart)
{
    DataFolder data;
    Harness h;
    QX8351Settings s;
    s.Depth = 4096;
    s.Rate = 1e8f;
    s.TriggerPercent = 50;
    h.OpenDocument(s);
    ASSERT_TRUE(h.Capture(0xFFFF, "//PLUG/SPI/CLK(4096);DATA(8192);CS(2048);LEN(8);MOD(0);TDATA(85);TFRAME(2);\r\n"));
    EXPECT_EQ(h.sim->TriggerParameters(), (std::vector<uint32_t>{8192, 4096, 2048, 0xFF, 0x02080000}));
    LONGLONG trigger = 0;
    h.device->VLI_GetTrigPos(&trigger);
    EXPECT_EQ(trigger, 2048);
    // The SPI word 0x55 ends at the trigger: its last bit (1) is on MOSI at a rising SCK edge.
    const DWORD at = h.store->GetSample(trigger), before = h.store->GetSample(trigger - 1);
    EXPECT_TRUE((at & (1u << 12)) && !(before & (1u << 12)));
    EXPECT_TRUE(at & (1u << 13));
}

TEST(QX8351Driver, LogLines)
{
    EXPECT_EQ(qx8351::FormatLogLine("01-02-2026 03:04:05", "text"), "01-02-2026 03:04:05 -> text\n");
    EXPECT_EQ(qx8351::FormatLogLine("01-02-2026 03:04:05", "text\n"), "01-02-2026 03:04:05 -> text\n");
}

}  // namespace

namespace {

TEST(QX8351Driver, AutoAdjustFromThePage)
{
    DataFolder data;
    Harness h;
    h.sim->SetSignalSwing(-1.4, 3.9, 0x1);  // only the clock on channel 0
    QX8351Settings s;
    s.Depth = 1024;
    h.OpenDocument(s);
    CWnd* page = h.device->VLI_GetSetupWnd(nullptr, nullptr, 0);
    ASSERT_TRUE(page);
    h.AutoAdjust(*page, 2013);  // POD A: channel 0 carries a fast clock
    EXPECT_NEAR(std::atof(vyn::testkit::GetText(*page, 1007).GetString()), 1.25, 0.1);
    page->DestroyWindow();
}

}  // namespace
