// The QX7134: its packets, records, DAC words and blob byte for byte, the read-out decoder, the
// first-use self-test against the simulated comparators, the set-up library's page, and the
// driver run through the host's call sequence against the simulated QX7134.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "CommandLayer.h"
#include "PortLib.h"
#include "Protocol.h"
#include "SelfTest.h"
#include "SelfTestPrompt.h"
#include "drivers/gen1/QX7134/QX7134Device.h"
#include "drivers/gen1/QX7134Setup/SetupDlg.h"
#include "drivers/gen1/common/InterfaceClass.h"
#include "drivers/sim/QX7134Model.h"
#include "drivers/sim/harness/DriverHarness.h"
#include "platform/core/Paths.h"
#include "platform/core/Time.h"
#include "platform/core/Trace.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Resources.h"
#include "platform/ui/StatusNotice.h"
#include "platform/ui/UiApp.h"
#include "platform/usb/UsbSimBus.h"

namespace q = qx7134;
namespace {

using Bytes = std::vector<uint8_t>;

// The trigger page's Data records: the value met captures, then the closing step.
std::vector<TriggerStep> PageDataTrigger(DWORD mask, DWORD value, WORD op = kOpEqual)
{
    std::vector<TriggerStep> steps = vynsim::PatternTrigger(mask, value);
    steps[0].Condition = TriggerCondition{.op1 = op}.Pack();
    steps[0].ThenStep = 1;
    TriggerStep closing{};
    closing.ThenStep = closing.ElseStep = 1;
    closing.ThenAction = closing.ElseAction = TriggerBranch{.target = kTargetCapture}.Pack();
    steps.push_back(closing);
    return steps;
}

// ---- Packets and records ----------------------------------------------------------------------

TEST(Qx7134Protocol, CommandAndRegisterPackets)
{
    const auto info = q::CmdPacket14(2);
    EXPECT_EQ(Bytes(info.begin(), info.end()), (Bytes{2, 253, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const auto image = q::CmdPacket14(1, 0x00012345);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 6), (Bytes{1, 254, 0x45, 0x23, 0x01, 0x00}));
    const uint8_t reply[16] = {2, 253};
    EXPECT_TRUE(q::ReplyAccepted(reply, 2));
    EXPECT_FALSE(q::ReplyAccepted(reply, 1));
    const uint8_t notComplement[16] = {2, 252};
    EXPECT_FALSE(q::ReplyAccepted(notComplement, 2));

    EXPECT_EQ(q::RegisterReadPacket(q::kOpRegisterRead, q::RegisterAddress(q::kRegPointers, false), 4),
              (Bytes{0x06, 0xF9, 2, 0x02, 0x0C, 4, 0, 0, 0, 0, 0}));
    EXPECT_EQ(q::RegisterReadPacket(q::kOpBulkRead, q::RegisterAddress(q::kRegRecords, true), 10240),
              (Bytes{0x08, 0xF7, 2, 0x00, 0x05, 0x00, 0x28, 0, 0, 0, 0}));
    // the 16-byte trigger goes as 9 bytes at 0x300 and 7 at 0x309
    uint8_t trigger[16];
    for (int i = 0; i < 16; ++i)
        trigger[i] = uint8_t(0xA0 + i);
    const auto packets = q::RegisterWritePackets(q::kRegTrigger, false, trigger, 16);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(Bytes(packets[0].begin(), packets[0].begin() + 7), (Bytes{0x05, 0xFA, 2, 0x00, 0x0B, 9, 0}));
    EXPECT_EQ(packets[0].size(), 16u);
    EXPECT_EQ(packets[0][15], 0xA8);
    EXPECT_EQ(Bytes(packets[1].begin(), packets[1].begin() + 8), (Bytes{0x05, 0xFA, 2, 0x09, 0x0B, 7, 0, 0xA9}));
    const uint8_t readOut[2] = {2, 0};
    EXPECT_EQ(q::RegisterWritePackets(q::kRegControl, true, readOut, 2)[0],
              (Bytes{0x05, 0xFA, 2, 0x10, 0, 2, 0, 2, 0}));
}

TEST(Qx7134Protocol, ClockRecordImagesAndPreTrigger)
{
    struct Case {
        double rate;
        std::array<uint8_t, 4> clock;
        q::Image image;
        int group;
    };
    const Case cases[] = {
        {50e6, {1, 1, 0, 0}, q::Image::Mhz100, 1},          {100e6, {0, 0, 0, 0}, q::Image::Mhz100, 1},
        {1000, {1, 0x9F, 0x86, 0x01}, q::Image::Mhz100, 1}, {200e6, {0, 0, 0, 0}, q::Image::Mhz200, 2},
        {500e6, {0, 0, 0, 0}, q::Image::Mhz500, 4},         {300e6, {0, 0, 0, 0}, q::Image::None, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(q::ClockRecord(c.rate), c.clock) << c.rate;
        EXPECT_EQ(q::ImageFor(c.rate), c.image) << c.rate;
        EXPECT_EQ(q::RecordsPerGroup(c.rate), c.group) << c.rate;
    }
    EXPECT_EQ(q::PreTriggerCount(2048, 10), 204);
    EXPECT_EQ(q::PreTriggerCount(2048, 50), 1024);
    EXPECT_EQ(q::PreTriggerCount(2048, 1), 20);
}

// The DAC words worked by hand from the formula (the thresholds are the page's floats):
// calibration (2600, 2400) gives m = 2500, x = 2.01416 V, o = 1.57409 V; 1.7 V gives v = 1.47336 V
// and 2102.81, 0 V gives v = 2.83336 V and 1680.80; (2048, 2048) and 3.3 V give 2047.99998.
TEST(Qx7134Protocol, DacFormula)
{
    EXPECT_EQ(q::DacCode(1.7f, 2600, 2400), 2102);
    EXPECT_EQ(q::DacCode(0.0, 2600, 2400), 1680);
    EXPECT_EQ(q::DacCode(1.7f, 2601, 2400), 2102);  // (2601 + 2400) / 2 truncates to 2500
    const q::Calibration c{2600, 2400, 2048, 2048};
    const auto record = q::DacRecord(1.7f, 3.3f, c);
    EXPECT_EQ(Bytes(record.begin(), record.end()), (Bytes{0x36, 0x08, 0xFF, 0x07}));  // 2102, 2047
}

TEST(Qx7134Protocol, TriggerPacking)
{
    std::vector<TriggerStep> steps(3);
    steps[0].Mask.Words[0] = 0x11223344;
    steps[0].Mask.Words[1] = 0xAB03;
    steps[0].Value.Words[0] = 0x55667788;
    steps[0].Value.Words[1] = 0x0102;
    steps[1].Value.Words[0] = 0x99AABBCC;
    steps[1].Value.Words[1] = 0x01;
    const Bytes head = {0x44, 0x33, 0x22, 0x11, 0x03, 0x88, 0x77, 0x66, 0x55, 0x02};
    auto packed = [&](int count) {
        const auto r = q::PackTrigger(steps.data(), count);
        return Bytes(r.begin(), r.end());
    };
    Bytes one = head;
    one.insert(one.end(), {0, 0, 0, 0, 0, 3});
    EXPECT_EQ(packed(1), one);
    Bytes three = head;
    three.insert(three.end(), {0xCC, 0xBB, 0xAA, 0x99, 0x01, 3});
    EXPECT_EQ(packed(3), three);
    // two records: an edge when both branches of the first go to the second
    steps[0].ThenStep = 1;
    steps[0].ElseStep = 1;
    Bytes edge = head;
    edge.insert(edge.end(), {0xCC, 0xBB, 0xAA, 0x99, 0x01, 0});
    EXPECT_EQ(packed(2), edge);
    steps[0].ElseStep = 0;
    Bytes level = head;
    level.insert(level.end(), {0x88, 0x77, 0x66, 0x55, 0x02, 2});
    EXPECT_EQ(packed(2), level);
}

TEST(Qx7134Protocol, ReadOutPlan)
{
    // a wrapped ring with W = 2047 and c = 1 reads all 2048 records from S = 0
    q::ReadOutPlan p = q::PlanReadOut(q::kFlagWrapped | q::kFlagTriggered, 100, 2047, 1);
    EXPECT_EQ(p.first, 0);
    EXPECT_EQ(p.records, 2048);
    EXPECT_EQ(p.triggerIndex, 100);
    p = q::PlanReadOut(q::kFlagWrapped | q::kFlagTriggered, 10, 996, 4);
    EXPECT_EQ(p.first, 1000);
    EXPECT_EQ(p.records, 2048);
    EXPECT_EQ(p.triggerIndex, 10 - 1000 + 2048);
    p = q::PlanReadOut(q::kFlagTriggered, 6, 98, 2);
    EXPECT_EQ(p.first, 0);
    EXPECT_EQ(p.records, 100);
    EXPECT_EQ(p.triggerIndex, 6);
    EXPECT_EQ(q::PlanReadOut(0, 6, 98, 2).triggerIndex, -1);
}

// ---- Read-out decoding ------------------------------------------------------------------------

struct Rec {
    uint32_t word;
    uint8_t marker;
};
Bytes Records(std::initializer_list<Rec> records)
{
    Bytes bytes;
    for (const Rec& r : records) {
        uint8_t b[5];
        q::PutU32(b, r.word);
        b[4] = r.marker;
        bytes.insert(bytes.end(), b, b + 5);
    }
    return bytes;
}
constexpr uint8_t R = q::kRepeatMarker;

TEST(Qx7134Decode, RunsRepeatsAndTrigger)
{
    struct Case {
        const char* name;
        Bytes records;
        int c;
        long long triggerIndex;
        gen1::RunArray<uint32_t> values;
        gen1::RunArray<uint64_t> ends;
        gen1::RunArray<uint32_t> clocks;
        long long trigger;
    };
    const Case cases[] = {
        {"leading repeat skipped", Records({{5, R}, {7, 1}, {7, 1}, {9, 2}}), 1, -1, {7, 9}, {0, 2, 3}, {1, 2}, 3},
        {"repeat at 100 MHz", Records({{7, 0}, {3, R}, {9, 3}}), 1, 2, {7, 9}, {0, 3, 4}, {0, 3}, 3},
        {"200 MHz repeat lengthens both runs",
         Records({{1, 0}, {2, 1}, {4, R}, {0, R}, {5, 0}, {5, 0}}),
         2,
         1,
         {1, 2, 5},
         {0, 4, 8, 10},
         {0, 1, 0},
         1},
        {"repeat count 0 does not shrink", Records({{1, 0}, {2, 0}, {0, R}, {0, R}}), 2, -1, {1, 2}, {0, 1, 2}, {0}, 2},
        {"trigger in a leading repeat group", Records({{3, R}, {0, R}, {8, 0}, {8, 0}}), 2, 1, {8}, {0, 2}, {0}, 0},
        {"trigger in a later repeat group",
         Records({{6, 0}, {6, 0}, {4, R}, {0, R}, {7, 0}, {7, 0}}),
         2,
         3,
         {6, 7},
         {0, 8, 10},
         {0},
         2},
        {"trigger beyond the records", Records({{1, 0}, {2, 0}}), 1, 9, {1, 2}, {0, 1, 2}, {0}, 2},
        {"500 MHz groups",
         Records({{1, 0}, {1, 0}, {1, 0}, {1, 0}, {2, R}, {0, R}, {0, R}, {0, R}}),
         4,
         -1,
         {1},
         {0, 8},
         {0},
         8},
    };
    for (const Case& c : cases) {
        const q::DecodedCapture d = q::DecodeRecords(c.records.data(), int(c.records.size() / 5), c.c, c.triggerIndex);
        EXPECT_EQ(d.group0.values, c.values) << c.name;
        EXPECT_EQ(d.group0.ends, c.ends) << c.name;
        EXPECT_EQ(d.group1.values, c.clocks) << c.name;
        EXPECT_EQ(d.group1.End(), d.group0.End()) << c.name;
        EXPECT_EQ(d.triggerPosition, c.trigger) << c.name;
    }
}

// ---- Self-test and calibration file -------------------------------------------------------------

// A user data folder of the test's own, a fake clock for the 50 ms waits, and the simulated
// QX7134 with the port library pointed at its class.
class Qx7134Env : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder =
            std::filesystem::temp_directory_path() / ("qx7134-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        ::setenv("XDG_DATA_HOME", m_folder.c_str(), 1);
        vyn::ui::EnsureApplication();  // this thread is the UI thread the self-test talks to
    }
    void TearDown() override
    {
        CSimUsbBus::Instance().DetachAll();
        std::filesystem::remove_all(m_folder);
    }
    // The port library as the driver leaves it (the test's own link to it has no driver).
    std::shared_ptr<vynsim::CQX7134Model> AttachModel(bool asTheDriver = true)
    {
        auto model = vynsim::CQX7134Model::Attach();
        if (asTheDriver) InitializeInterface(&gen1::kQX4100InterfaceClass);
        return model;
    }

    std::filesystem::path m_folder;
    CFakeClock m_clock;
    CScopedClock m_scopedClock{m_clock};
    vyn::testkit::FakeDialogs m_dialogs;  // the self-test's notices
};

class RecordingPrompt : public q::ISelfTestPrompt {
public:
    void Notify(const char* text) override { notices.push_back(text); }
    void Progress(int percent) override
    {
        EXPECT_GE(percent, last);
        last = percent;
        ++reports;
    }
    bool Cancelled() override { return cancelAfter >= 0 && reports > cancelAfter; }
    void Done() override { done = true; }

    std::vector<std::string> notices;
    std::atomic<bool> done{false};
    int last = 0;
    int reports = 0;
    int cancelAfter = -1;
};

TEST_F(Qx7134Env, SelfTestFindsTheComparatorsSwitchingCodes)
{
    auto model = AttachModel();
    q::CCommandLayer link;
    RecordingPrompt prompt;
    const ULONGLONG before = m_clock.NowMs();
    const auto found = q::RunSelfTest(link, prompt);
    ASSERT_TRUE(found.has_value());
    const auto codes = vynsim::CQX7134Model::kSwitchingCodes;
    const q::Calibration want{codes.aUp, codes.aDown, codes.bUp, codes.bDown};
    EXPECT_EQ(found->aUp, want.aUp);
    EXPECT_EQ(found->bUp, want.bUp);
    EXPECT_EQ(found->aDown, want.aDown);
    EXPECT_EQ(found->bDown, want.bDown);
    // every code waited 50 ms on the clock: up 2300..2630, down 3000..2470
    EXPECT_EQ(m_clock.NowMs() - before, ULONGLONG(331 + 531) * 50);
    EXPECT_EQ(prompt.last, 100);

    RecordingPrompt cancelling;
    cancelling.cancelAfter = 10;
    EXPECT_FALSE(q::RunSelfTest(link, cancelling).has_value());
    EXPECT_EQ(cancelling.reports, 11);
}

// The window of the program's prompt: the bar follows the test, Cancel stops it (the window
// stays until the test has stopped), and the next run starts afresh.
TEST_F(Qx7134Env, ProgressWindowFollowsTheTestAndCancelStopsIt)
{
    q::CUiSelfTestPrompt prompt([] { return false; });
    prompt.Progress(37);
    ASSERT_NE(prompt.Window(), nullptr);
    vyn::ui::ProcessPendingEvents();
    auto* bar = dynamic_cast<CProgressCtrl*>(vyn::testkit::FindControl(*prompt.Window(), q::IDC_SELF_TEST_PROGRESS));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetPos(), 37);
    EXPECT_EQ(vyn::testkit::GetText(*prompt.Window(), IDCANCEL), "Cancel");
    vyn::testkit::Click(*prompt.Window(), IDCANCEL);
    EXPECT_TRUE(prompt.Cancelled());
    EXPECT_NE(prompt.Window(), nullptr);

    auto model = AttachModel();
    q::CCommandLayer link;
    std::optional<q::Calibration> found;
    std::thread worker([&] { found = q::RunSelfTest(link, prompt); });
    worker.join();
    EXPECT_FALSE(found.has_value());
    prompt.Done();
    EXPECT_EQ(prompt.Window(), nullptr);
    EXPECT_FALSE(prompt.Cancelled());
}

// The user's Cancel ends the first-use self-test without reporting a failed test.
TEST_F(Qx7134Env, CancellingTheFirstUseSelfTestReportsNoFailure)
{
    auto model = AttachModel();
    auto prompt = std::make_shared<RecordingPrompt>();
    prompt->cancelAfter = 3;
    auto device = std::make_unique<q::CQX7134Device>(VYN_HARDWARE_DIR);
    device->SetSelfTestPrompt(prompt);
    device->VLI_SetLanguage(1033);
    EXPECT_FALSE(device->VLI_Configure());  // starts the test on its own thread
    EXPECT_TRUE(vyn::ui::WaitServingSends([&] { return prompt->done.load(); }, 20000));
    device.reset();  // the test's thread has ended
    EXPECT_EQ(prompt->notices, std::vector<std::string>{"Test at first using,It will take a few minutes."});
}

// A device the host has not yet told its language (the first configure comes before that) starts
// its self-test speaking the program's language.
TEST_F(Qx7134Env, FirstUseNoticeBeforeTheHostTellsTheLanguageFollowsTheProgram)
{
    {
        // Seen unplugged: a test refused by an earlier case runs again.
        q::CQX7134Device unplugged(VYN_HARDWARE_DIR);
        DeviceStatus status{};
        unplugged.VLI_GetDevStatus(&status);
        ASSERT_EQ(status.State, kDeviceOffline);
    }
    auto model = AttachModel();
    for (const auto& [language, notice] :
         {std::pair{vyn::ui::kLangEnglish, "Test at first using,It will take a few minutes."},
          std::pair{vyn::ui::kLangChinese, "首次使用需要进行自检测试，这个过程需要几分钟。"}}) {
        vyn::ui::SetResourceLanguage(language);
        std::filesystem::remove(q::CalibrationFilePath());  // first use each time
        auto prompt = std::make_shared<RecordingPrompt>();
        auto device = std::make_unique<q::CQX7134Device>(VYN_HARDWARE_DIR);
        device->SetSelfTestPrompt(prompt);
        EXPECT_FALSE(device->VLI_Configure());
        EXPECT_TRUE(vyn::ui::WaitServingSends([&] { return prompt->done.load(); }, 20000));
        device.reset();
        ASSERT_EQ(prompt->notices.size(), 2u);
        EXPECT_EQ(prompt->notices[0], notice);
    }
}

TEST_F(Qx7134Env, CalibrationFileBelongsToOneDevice)
{
    const std::string path = q::CalibrationFilePath();
    // The user's data folder (under XDG_DATA_HOME, which the fixture points at its folder).
    EXPECT_EQ(path, std::string(vyn::JoinPath(vyn::GetUserDataFolder(), "Hardware/QX7134/AdjustData")));
    EXPECT_EQ(path.rfind(m_folder.string() + "/", 0), 0u) << path;
    const q::Calibration c{2610, 2490, 2630, 2470};
    ASSERT_TRUE(q::SaveCalibration(path, 0x1234ABCD, c));
    EXPECT_EQ(std::filesystem::file_size(path), 12u);
    const auto loaded = q::LoadCalibration(path, 0x1234ABCD);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->bDown, 2470);
    EXPECT_FALSE(q::LoadCalibration(path, 0x1234ABCE).has_value());
    EXPECT_FALSE(q::LoadCalibration(path + "-missing", 0x1234ABCD).has_value());
}

// ---- The driver through the host's call sequence -------------------------------------------------

class Qx7134Driver : public Qx7134Env {
protected:
    void SetUp() override
    {
        Qx7134Env::SetUp();
        const GUID none{};
        InitializeInterface(&none);  // the driver's library start sets the class
        model = AttachModel(false);
        harness = std::make_unique<vynsim::CDriverHarness>("QX7134", model);
        ASSERT_NE(harness->device, nullptr);
    }
    void TearDown() override
    {
        harness.reset();
        Qx7134Env::TearDown();
    }
    ILogicDevice& Device() { return *harness->device; }
    // A new document, then the acquisition thread's passes until the analyzer is ready: the first
    // use runs the self-test on a thread of its own meanwhile, whose notices this UI thread serves.
    DeviceStatus OpenDocument()
    {
        harness->OpenDocument();
        return PollUntil(kDeviceReady);
    }
    DeviceStatus PollUntil(BYTE state)
    {
        DeviceStatus status = harness->Poll();
        for (int pass = 0; pass < 2000 && status.State != state; ++pass) {
            vyn::ui::WaitServingSends([] { return false; }, 1);
            status = harness->Poll();
        }
        return status;
    }
    std::vector<std::string> Notices()
    {
        std::vector<std::string> texts;
        for (const auto& box : m_dialogs.Boxes())
            texts.push_back(box.text.GetString());
        return texts;
    }
    Bytes Blob()
    {
        int size = 0;
        EXPECT_TRUE(Device().VLI_Serialize(kSerializeQuerySize, &size));
        Bytes blob(size_t(size), 0);
        EXPECT_TRUE(Device().VLI_Serialize(kSerializeStoreBlob, blob.data()));
        return blob;
    }
    // The page's rate, as a document would bring it.
    bool LoadRate(float rate)
    {
        Bytes blob = Blob();
        std::memcpy(&blob[kRateOffset], &rate, 4);
        return harness->LoadBlob(blob);
    }
    // Clock channels 32-33 against the generator, like the harness does for channels 0-31.
    long long ClockMismatches()
    {
        CGetData* clocks = nullptr;
        Device().VLI_GetDataManager(1, &clocks);
        LONGLONG trigger = 0;
        Device().VLI_GetTrigPos(&trigger);
        const long long origin = (long long)model->LastCapture().triggerSample - trigger;
        long long bad = 0;
        for (LONGLONG j = 0; j < clocks->GetEnd(); ++j)
            bad += clocks->GetSample(j) != model->ExpectedClocks(uint64_t(origin + j));
        return bad;
    }

    // blob: size - 4, tag, start mode, position, rate
    static constexpr size_t kRateOffset = 16;
    std::shared_ptr<vynsim::CQX7134Model> model;
    std::unique_ptr<vynsim::CDriverHarness> harness;
};

TEST_F(Qx7134Driver, CapturesAtEachRateEqualTheGenerator)
{
    OpenDocument();
    // the first use ran the self-test and kept its result for this device
    const auto calibration = q::LoadCalibration(q::CalibrationFilePath(), 0x7134A001);
    ASSERT_TRUE(calibration.has_value());
    EXPECT_EQ(calibration->aUp, vynsim::CQX7134Model::kSwitchingCodes.aUp);
    struct Case {
        float rate;
        vynsim::qx7134wire::Image image;
        std::vector<TriggerStep> trigger;
    };
    const Case cases[] = {
        {100e6f, vynsim::qx7134wire::Image::Mhz100, vynsim::ImmediateTrigger()},
        {25e6f, vynsim::qx7134wire::Image::Mhz100, PageDataTrigger(0xFF << 17, 3 << 17)},  // late: the ring wraps
        {200e6f, vynsim::qx7134wire::Image::Mhz200, vynsim::ImmediateTrigger()},
        {200e6f, vynsim::qx7134wire::Image::Mhz200, PageDataTrigger(0xFF << 17, 2 << 17)},
        {500e6f, vynsim::qx7134wire::Image::Mhz500, vynsim::ImmediateTrigger()},
        {500e6f, vynsim::qx7134wire::Image::Mhz500, PageDataTrigger(0xFF << 17, 1 << 17)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ASSERT_TRUE(LoadRate(c.rate));
        ASSERT_TRUE(harness->Capture(c.trigger, 0xFFFFFFFF));
        EXPECT_EQ(model->LoadedImage(), c.image);
        ASSERT_TRUE(model->LastCapture().triggered);
        EXPECT_GT(harness->store->GetEnd(), 2000);
        std::string first;
        EXPECT_EQ(harness->Mismatches(0xFFFFFFFF, &first), 0) << first;
        EXPECT_EQ(ClockMismatches(), 0);
        EXPECT_GT(model->RepeatRecordsWritten(), 0);
    }
    EXPECT_TRUE(model->Wrapped());  // the last capture's trigger came late
    // a rate within the 100 MHz image changes the clock register only
    const int downloads = model->ImageDownloads();
    ASSERT_TRUE(LoadRate(100e6f));
    harness->Poll();
    harness->Poll();
    ASSERT_TRUE(LoadRate(50e6f));
    harness->Poll();
    EXPECT_EQ(model->ImageDownloads(), downloads + 1);
    EXPECT_EQ(model->ClockRegister(), (std::array<uint8_t, 4>{1, 1, 0, 0}));
    EXPECT_EQ(model->PreTriggerRegister(), 204);
}

// The trigger page's edges fire on their edge, and a table the one register cannot give exactly is
// refused with the reason, and so is the start after it; the next table it takes starts again.
TEST_F(Qx7134Driver, EdgesFireOnTheEdgeAndOtherTablesAreRefusedWithTheReason)
{
    OpenDocument();
    constexpr DWORD kChannel17 = 1u << 17;
    ASSERT_TRUE(LoadRate(100e6f));
    for (bool rising : {true, false}) {
        SCOPED_TRACE(rising ? "posedge" : "negedge");
        ASSERT_TRUE(harness->Capture(vynsim::CompiledEdgeTrigger(17, rising), 0xFFFFFFFF));
        ASSERT_TRUE(model->LastCapture().triggered);
        EXPECT_EQ(harness->Mismatches(0xFFFFFFFF), 0);
        LONGLONG trigger = 0;
        Device().VLI_GetTrigPos(&trigger);
        ASSERT_GT(trigger, 0);
        EXPECT_EQ(harness->store->GetSample(trigger) & kChannel17, rising ? kChannel17 : 0);
        EXPECT_EQ(harness->store->GetSample(trigger - 1) & kChannel17, rising ? 0 : kChannel17);
    }
    // the host told the driver its language: Chinese (936), then English
    const auto greater = PageDataTrigger(0xFF << 17, 3 << 17, kOpGreater);
    EXPECT_FALSE(Device().VLI_SetTrigger(greater.data(), int(greater.size())));
    EXPECT_FALSE(Device().VLI_Start(nullptr, 0));
    ASSERT_FALSE(Notices().empty());
    EXPECT_NE(Notices().back().find("QX7134 无法使用此触发"), std::string::npos) << Notices().back();
    Device().VLI_SetLanguage(1033);
    EXPECT_FALSE(Device().VLI_SetTrigger(greater.data(), int(greater.size())));
    EXPECT_NE(Notices().back().find("The QX7134 cannot take this trigger"), std::string::npos) << Notices().back();
    ASSERT_TRUE(harness->Capture(PageDataTrigger(0xFF << 17, 3 << 17), 0xFFFFFFFF));
    EXPECT_TRUE(model->LastCapture().triggered);
}

TEST_F(Qx7134Driver, AnotherDeviceRunsTheSelfTestAgain)
{
    ASSERT_TRUE(q::SaveCalibration(q::CalibrationFilePath(), 0x0BADBEEF, q::Calibration{1, 2, 3, 4}));
    OpenDocument();
    const auto calibration = q::LoadCalibration(q::CalibrationFilePath(), 0x7134A001);
    ASSERT_TRUE(calibration.has_value());
    EXPECT_EQ(calibration->bDown, vynsim::CQX7134Model::kSwitchingCodes.bDown);
    // the DAC words follow from the calibration found and the page's 1.7 V
    const auto dac = model->DacRegister();
    EXPECT_EQ(q::GetU16(dac.data()), q::DacCode(1.7f, 2610, 2490));
    EXPECT_EQ(q::GetU16(dac.data() + 2), q::DacCode(1.7f, 2630, 2470));
}

// VLI_Configure (the acquisition thread) only starts the first-use self-test: its notices wait for
// the UI thread while the analyzer reads as unconfigured, and Configure keeps answering at once.
TEST_F(Qx7134Driver, FirstUseSelfTestRunsOffTheConfiguringThread)
{
    Device().VLI_SetLanguage(936);
    harness->OpenDocument();
    EXPECT_TRUE(Notices().empty());  // the first notice waits for this thread
    EXPECT_EQ(harness->Poll().State, kDeviceUnconfigured);
    EXPECT_FALSE(Device().VLI_Configure());
    EXPECT_EQ(PollUntil(kDeviceReady).State, kDeviceReady);
    EXPECT_EQ(Notices(),
              (std::vector<std::string>{"首次使用需要进行自检测试，这个过程需要几分钟。", "自检测试完毕。"}));
    EXPECT_TRUE(q::LoadCalibration(q::CalibrationFilePath(), 0x7134A001).has_value());
}

// A self-test that fails is reported once and not run again on every pass; the analyzer plugged
// in again is tested again.
TEST_F(Qx7134Driver, FailedSelfTestWaitsForTheAnalyzerToReturn)
{
    Device().VLI_SetLanguage(1033);
    harness->OpenDocument();                             // the test waits at its first notice
    model->InjectFault(vynsim::SimFault::Timeout, 400);  // a transfer inside the sweeps
    auto waitForNotices = [&](size_t count) {
        vyn::ui::WaitServingSends([&] { return Notices().size() >= count; }, 20000);
    };
    waitForNotices(2);
    EXPECT_EQ(Notices(),
              (std::vector<std::string>{"Test at first using,It will take a few minutes.", "Testing failed."}));
    EXPECT_FALSE(q::LoadCalibration(q::CalibrationFilePath(), 0x7134A001).has_value());
    for (int pass = 0; pass < 5; ++pass) {
        EXPECT_EQ(harness->Poll().State, kDeviceUnconfigured);
        vyn::ui::WaitServingSends([] { return false; }, 1);
    }
    EXPECT_EQ(Notices().size(), 2u);
    model->InjectFault(vynsim::SimFault::Timeout);  // unplugged: the poll finds nothing
    EXPECT_EQ(harness->Poll().State, kDeviceOffline);
    EXPECT_EQ(PollUntil(kDeviceReady).State, kDeviceReady);
    ASSERT_EQ(Notices().size(), 4u);
    EXPECT_EQ(Notices()[3], "自检测试完毕。");  // the document's language by now
}

// A device ended while its self-test waits on the UI thread stops the test without a deadlock and
// without blaming the analyzer: a later device tests it.
TEST_F(Qx7134Driver, EndingTheDeviceStopsItsSelfTest)
{
    harness->OpenDocument();
    harness.reset();
    EXPECT_EQ(Notices().size(), 1u);
    EXPECT_FALSE(q::LoadCalibration(q::CalibrationFilePath(), 0x7134A001).has_value());
    model = AttachModel(false);  // the harness took the last one off the bus
    harness = std::make_unique<vynsim::CDriverHarness>("QX7134", model);
    EXPECT_EQ(OpenDocument().State, kDeviceReady);
    EXPECT_TRUE(q::LoadCalibration(q::CalibrationFilePath(), 0x7134A001).has_value());
}

// Defaults: tag 256, start mode 1, 10 %, 500 MHz, 1.7 V, 1.7 V, two empty stores, no trigger.
// The acquisition thread programs the analyzer from the page's settings while the UI thread
// changes them (a document opened): each pass reads one whole set of settings.
TEST_F(Qx7134Driver, ConcurrentPageChangesAndAcquisitionPasses)
{
    OpenDocument();
    Bytes low = Blob();
    Bytes high = low;
    const float thresholds[2] = {2.5f, -1.0f};
    std::memcpy(&high[kRateOffset + 4], thresholds, sizeof thresholds);
    std::atomic<bool> done{false};
    std::thread acquisition([&] {
        while (!done) {
            DeviceStatus status{};
            Device().VLI_GetDevStatus(&status);
            float rate = 0;
            Device().VLI_GetSampleRate(&rate);
        }
    });
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(harness->LoadBlob(i % 2 ? low : high));
    done = true;
    acquisition.join();
}

TEST_F(Qx7134Driver, BlobByteForByteAndCheckedOnLoad)
{
    const Bytes blob = Blob();
    const Bytes want = {
        56,   0,    0,    0,                                         // the archive's length
        0,    1,    0,    0,                                         // 256
        1,    0,    0,    0,    10,   0,    0,    0,                 // start mode, trigger position
        0x28, 0x6B, 0xEE, 0x4D,                                      // 5e8f
        0x9A, 0x99, 0xD9, 0x3F, 0x9A, 0x99, 0xD9, 0x3F,              // 1.7f (A), 1.7f (B)
        0,    0,    1,    0,    0,    0,    0,    0,    0, 0, 0, 0,  // group 0: no values, {0}
        0,    0,    1,    0,    0,    0,    0,    0,    0, 0, 0, 0,  // group 1
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,              // trigger position -1, low word first
    };
    EXPECT_EQ(blob, want);

    OpenDocument();
    ASSERT_TRUE(harness->Capture(vynsim::ImmediateTrigger(), 0xFFFFFFFF));
    const Bytes captured = Blob();
    const LONGLONG end = harness->store->GetEnd();
    struct Bad {
        const char* name;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    const Bad bad[] = {
        {"tag", 4, {0xFF, 0, 0, 0}},
        {"trigger past the end", captured.size() - 8, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"archive length", 0, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Bad& b : bad) {
        Bytes broken = captured;
        std::memcpy(&broken[b.offset], b.bytes.data(), b.bytes.size());
        EXPECT_FALSE(harness->LoadBlob(broken)) << b.name;
        float rate = 0;
        Device().VLI_GetSampleRate(&rate);
        EXPECT_EQ(rate, 5e8f) << b.name;
        EXPECT_EQ(harness->store->GetEnd(), end) << b.name;
    }
    Bytes shortened(captured.begin(), captured.end() - 20);
    q::PutU32(shortened.data(), uint32_t(shortened.size() - 4));
    EXPECT_FALSE(harness->LoadBlob(shortened));
    EXPECT_TRUE(harness->LoadBlob(captured));
    EXPECT_EQ(Blob(), captured);

    // Settings the analyzer cannot take: the capture opens and the settings become the model's
    // defaults (those the capture was made with), whatever the device held before.
    const Bad outOfRange[] = {
        {"start mode", 8, {7, 0, 0, 0}},
        {"position 150", 12, {150, 0, 0, 0}},
        {"rate 12345 Hz", 16, {0x00, 0xE4, 0x40, 0x46}},
        {"rate without an image", 16, {0x18, 0x0D, 0x8F, 0x4D}},  // 3e8f
        {"threshold 9.5 V", 20, {0x00, 0x00, 0x18, 0x41}},
        {"threshold not a number", 24, {0x00, 0x00, 0xC0, 0x7F}},
    };
    for (const Bad& b : outOfRange) {
        ASSERT_TRUE(LoadRate(200e6f));
        Bytes odd = captured;
        std::memcpy(&odd[b.offset], b.bytes.data(), b.bytes.size());
        std::vector<std::string> lines;
        std::vector<CString> notices;  // what the program shows of it, with the document
        vyn::SetTraceSinkForTesting([&](const char* line) { lines.emplace_back(line); });
        vyn::ui::SetStatusNoticeReceiver([&](const CString& text) { notices.push_back(text); });
        const bool loaded = harness->LoadBlob(odd);
        vyn::ui::SetStatusNoticeReceiver({});
        vyn::SetTraceSinkForTesting({});
        ASSERT_EQ(notices.size(), 1u) << b.name;
        EXPECT_NE(notices[0].Find("QX7134"), -1) << notices[0].GetString();
        EXPECT_TRUE(loaded) << b.name;
        EXPECT_EQ(harness->store->GetEnd(), end) << b.name;
        EXPECT_EQ(Blob(), captured) << b.name;
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("its defaults are used") != line.npos;
        })) << b.name;
    }
}

// Each fault ends in a failure the host sees, and the next capture succeeds.
TEST_F(Qx7134Driver, InjectedFaultsFailOrRetryCleanly)
{
    OpenDocument();
    ASSERT_TRUE(LoadRate(200e6f));
    struct Case {
        const char* name;
        vynsim::SimFault fault;
        int skip;
    };
    const Case cases[] = {
        // the read-out's transfers from the analyzer: flags (0), pointers (1), records (2)
        {"short flags reply", vynsim::SimFault::ShortTransfer, 0},
        {"short record read", vynsim::SimFault::ShortTransfer, 2},
        {"late pointers reply", vynsim::SimFault::LateReply, 1},
        // any transfer: the stop (0), the flags request (1)
        {"flags request times out", vynsim::SimFault::Timeout, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(harness->Capture(vynsim::ImmediateTrigger(), 0xFFFFFFFF));
        model->InjectFault(c.fault, c.skip);
        EXPECT_FALSE(Device().VLI_ReadData());
        EXPECT_EQ(harness->store->GetEnd(), 0);  // no capture rather than a half-read one
        ASSERT_TRUE(harness->Capture(vynsim::ImmediateTrigger(), 0xFFFFFFFF));
        EXPECT_EQ(harness->Mismatches(0xFFFFFFFF), 0);
    }
    // a reply that is not the command's fails the device information, not the program
    model->InjectFault(vynsim::SimFault::WrongReply);
    DeviceInfo info{};
    Device().VLI_GetDevInf(&info);
    EXPECT_EQ(info.SerialNumber[0], 0);
    Device().VLI_GetDevInf(&info);
    EXPECT_STREQ(info.SerialNumber, "7134A001");
    // unplugged during a capture: the poll says so
    model->InjectFault(vynsim::SimFault::UnplugInCapture);
    EXPECT_FALSE(harness->Capture(vynsim::ImmediateTrigger(), 0xFFFFFFFF));
    EXPECT_EQ(harness->Poll().State, kDeviceOffline);
}

TEST_F(Qx7134Driver, DeviceInformationAndBuses)
{
    DeviceInfo info{};
    ASSERT_TRUE(Device().VLI_GetDevInf(&info));
    EXPECT_STREQ(info.ModelName, "QX7134");
    EXPECT_EQ(info.PodCount, 3);
    EXPECT_STREQ(info.Pods[2].Name, "Clk");
    EXPECT_EQ(info.Pods[2].FirstChannel, 32);
    EXPECT_EQ(info.Pods[2].LastChannel, 33);
    EXPECT_EQ(info.Pods[1].Color, 0x66CCu);
    EXPECT_EQ(info.FirmwareVersion, 0x0102);
    EXPECT_EQ(info.AlgorithmVersion, 0x0134);
    EXPECT_EQ(info.UsbVersion, 0x11);
    EXPECT_STREQ(info.SerialNumber, "7134A001");
    std::vector<DeviceBus> buses(kMaxDeviceBuses);
    buses[1].Flag = 7;
    int count = 0;
    ASSERT_TRUE(Device().VLI_GetBusList(buses.data(), &count));
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(buses[1].Name, "MyBus1");
    EXPECT_EQ(buses[1].Mask.Words[0], 0xFFFFu);
    EXPECT_EQ(buses[1].Flag, 7);  // left as passed
    DWORD caps = 0;
    Device().VLI_GetTrigCaps(&caps);
    EXPECT_EQ(caps, 215u);
    CGetData* none = nullptr;
    EXPECT_FALSE(Device().VLI_GetDataManager(2, &none));
    // live levels: each poll reports the levels now and those of the poll before
    OpenDocument();
    const DeviceStatus first = harness->Poll();
    const DeviceStatus second = harness->Poll();
    EXPECT_EQ(first.State, kDeviceReady);
    EXPECT_NE(first.Levels.Words[0], second.Levels.Words[0]);
    EXPECT_EQ(second.PrevLevels.Words[0], first.Levels.Words[0]);
    EXPECT_EQ(second.PrevLevels.Words[1], first.Levels.Words[1]);
    EXPECT_EQ(second.DriverByte8, 1);
}

// ---- The set-up library's page ------------------------------------------------------------------

TEST_F(Qx7134Driver, SetupPageRoundTripsItsSettings)
{
    vyn::testkit::FakeDialogs dialogs;
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "sheet", WS_POPUP, CRect(0, 0, 400, 320), nullptr, 0));
    using vyn::testkit::FindControl;
    using vyn::testkit::GetText;
    using vyn::testkit::SetText;
    for (int codePage : {936, 1033}) {
        Device().VLI_SetLanguage(codePage);
        CWnd* page = Device().VLI_GetSetupWnd(&parent, nullptr, 0);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->GetParent(), nullptr);
        EXPECT_EQ(page->GetParent()->GetSafeHwnd(), parent.GetSafeHwnd());
        if (const char* dir = std::getenv("VYN_PICTURE_DIR")) {
            const std::string png = std::string(dir) + "/qx7134-setup-" + std::to_string(codePage) + ".png";
            EXPECT_TRUE(vyn::testkit::RenderToPng(*page, png.c_str()));
        }
    }
    CWnd* page = Device().VLI_GetSetupWnd(&parent, nullptr, 0);
    auto* rate = static_cast<CComboBox*>(FindControl(*page, IDC_QX_RATE));
    auto* depth = static_cast<CComboBox*>(FindControl(*page, IDC_QX_DEPTH));
    ASSERT_NE(rate, nullptr);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(rate->GetCount(), 19);  // 17 divided rates, 200 and 500 MHz
    EXPECT_EQ(rate->GetCurSel(), 18);
    EXPECT_EQ(depth->GetCount(), 1);
    EXPECT_EQ(GetText(*page, IDC_QX_POSITION_TEXT), "10%");
    rate->SetCurSel(17);
    SetText(*page, IDC_QX_THRESHOLD_A, "2.5");
    SetText(*page, IDC_QX_THRESHOLD_B, "-1.25");
    vyn::testkit::Click(*page, IDC_QX_START_MODE0);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    float sampleRate = 0;
    Device().VLI_GetSampleRate(&sampleRate);
    EXPECT_EQ(sampleRate, 2e8f);
    // a threshold beyond the page's range is refused and changes nothing
    SetText(*page, IDC_QX_THRESHOLD_A, "9");
    rate->SetCurSel(0);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    Device().VLI_GetSampleRate(&sampleRate);
    EXPECT_EQ(sampleRate, 2e8f);
    // the settings travel in the blob and come back in a page made again
    const Bytes blob = Blob();
    int startMode = -1;
    float a = 0;
    float b = 0;
    std::memcpy(&startMode, &blob[8], 4);
    std::memcpy(&a, &blob[20], 4);
    std::memcpy(&b, &blob[24], 4);
    EXPECT_EQ(startMode, 0);
    EXPECT_EQ(a, 2.5f);
    EXPECT_EQ(b, -1.25f);
    page = Device().VLI_GetSetupWnd(&parent, nullptr, 0);
    EXPECT_EQ(static_cast<CComboBox*>(FindControl(*page, IDC_QX_RATE))->GetCurSel(), 17);
    EXPECT_EQ(GetText(*page, IDC_QX_THRESHOLD_B), "-1.25");
    // the start mode is what VLI_Start sends
    OpenDocument();
    ASSERT_TRUE(harness->Capture(vynsim::ImmediateTrigger(), 0xFFFFFFFF));
    EXPECT_EQ(harness->Mismatches(0xFFFFFFFF), 0);
}

}  // namespace
