// The QX4100 family: trigger records and blobs byte for byte, the circular read-back, and each
// build driven through the host's call sequence against its simulated analyzer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Protocol.h"
#include "SettingsBlobFor.h"
#include "drivers/gen1/common/SettingsBlob.h"
#include "drivers/gen1/common/SetupDialog.h"
#include "drivers/sim/QX4100Model.h"
#include "drivers/sim/harness/DriverHarness.h"
#include "platform/core/CArchive.h"
#include "platform/testkit/UiTestKit.h"

namespace q = qx4100;
namespace {

TEST(Qx4100Protocol, TriggerRecordByteForByte)
{
    std::vector<TriggerStep> steps(2);
    TriggerStep& s = steps[0];
    s.Mask.Words[0] = 0x00A1B2C3;
    s.Value.Words[0] = 0x00010203;
    s.Count = 0x11223344;
    s.Condition = 0x0603;  // byte 100: compare 3 (greater); byte 101: 6 (less or equal); bits 11, 12 clear
    s.ThenStep = 1;
    s.ThenAction = 0x1D;  // target 1, codes 3 and 1
    s.ElseStep = 0;
    s.ElseAction = 0x26;
    steps[1].Condition = 0x1802;  // bits 11, 12 set
    steps[1].ElseStep = 1;
    const std::vector<uint8_t> hw = q::PackTriggerTable(reinterpret_cast<const uint8_t*>(steps.data()), 2);
    ASSERT_EQ(hw.size(), 64u);
    const uint8_t want0[18] = {
        1,
        0,  // then step, else step
        0x19,
        0x2E,  // actions: M2[3] | M2[1] << 2 | 0x10, M2[1] | M2[2] << 2 | 0x20
        0xC3,
        0xB2,
        0xA1,
        0x00,  // mask
        0x03,
        0x02,
        0x01,
        0x00,  // value
        1,     // M3[3]
        0x44,
        0x33,
        0x22,
        0x11,                // count
        0x05 | 0x08 | 0x10,  // M3[6], NOT bit 11, NOT bit 12
    };
    EXPECT_EQ(std::memcmp(hw.data(), want0, sizeof want0), 0);
    EXPECT_EQ(std::count(hw.begin() + 18, hw.begin() + 32, 0), 14);
    EXPECT_EQ(hw[32 + q::kHwElseStep], 1);
    EXPECT_EQ(hw[32 + q::kHwCompare], 3);   // M3[2]
    EXPECT_EQ(hw[32 + q::kHwCompare2], 0);  // bits 11 and 12 set: neither NOT bit
    EXPECT_TRUE(q::PackTriggerTable(reinterpret_cast<const uint8_t*>(steps.data()), 17).empty());
}

// An edge step (bit 7 of the condition) that waits on itself keeps waiting on its own record,
// wherever the records before it put that record: here the rise at the start takes two records
// (the wait for the channel to be low, then the rise), so the fall's record is 2, not its step 1.
TEST(Qx4100Protocol, AnEdgeStepWaitsOnItsOwnRecord)
{
    constexpr WORD kEqualOnEdge = 0x0082;
    std::vector<TriggerStep> steps(3);
    for (TriggerStep& step : steps)
        step.Mask.Words[0] = 0x1;
    steps[0].Value.Words[0] = 0x1;  // rises
    steps[0].Condition = kEqualOnEdge;
    steps[0].ThenStep = 1;
    steps[1].Value.Words[0] = 0x0;  // then falls
    steps[1].Condition = kEqualOnEdge;
    steps[1].ThenStep = 2;
    steps[1].ThenAction = 0x10;  // capture
    steps[1].ElseStep = 1;
    steps[2].Mask.Words[0] = 0;
    steps[2].ThenStep = steps[2].ElseStep = 2;
    const std::vector<uint8_t> hw = q::PackTriggerTable(reinterpret_cast<const uint8_t*>(steps.data()), 3);
    ASSERT_EQ(hw.size(), 4u * q::kHardwareRecordSize);
    auto record = [&](int i) { return &hw[size_t(i) * q::kHardwareRecordSize]; };
    const struct {
        int thenRecord, elseRecord, compare;
        uint32_t value;
    } want[] = {
        {1, 0, q::kM3[7], 1},  // the channel is not yet high: wait
        {2, 1, q::kM3[2], 1},  // high after low: the rise; else its own record
        {3, 2, q::kM3[2], 0},  // low after high: the fall captures; else its own record, not step 1
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record(i)[q::kHwThenStep], want[i].thenRecord);
        EXPECT_EQ(record(i)[q::kHwElseStep], want[i].elseRecord);
        EXPECT_EQ(record(i)[q::kHwCompare], want[i].compare);
        EXPECT_EQ(q::GetU32(record(i) + q::kHwValue), want[i].value);
    }
    EXPECT_EQ(record(3)[q::kHwThenStep], 3) << "the closing step follows the records";
}

// The divider field holds 32 bits: a slower rate is refused rather than programmed wrapped.
TEST(Qx4100Protocol, ARateWhoseDividerDoesNotFitIsRefused)
{
    struct Case {
        float rate;
        bool ok;
        uint32_t divider;
    } cases[] = {{1e8f, true, 0}, {1e6f, true, 99}, {0.5f, true, 199999999}, {0.023f, false, 0}, {0.001f, false, 0}};
    for (const Case& c : cases) {
        q::CaptureSettings s;
        s.Rate = c.rate;
        EXPECT_EQ(q::Validate(s), c.ok) << c.rate;
        if (c.ok) {
            EXPECT_EQ(q::Divider(s), c.divider) << c.rate;
        }
    }
}

TEST(Qx4100Protocol, CircularReadBackAndItsRefusals)
{
    std::vector<uint8_t> buffer(q::kReadBufferBytes, 0);
    for (uint32_t i = 0; i < q::kMemorySamples; ++i) {
        buffer[i * 3] = uint8_t(i);
        buffer[i * 3 + 1] = uint8_t(i >> 8);
        buffer[i * 3 + 2] = 0xA5;
    }
    const uint64_t whole = uint64_t(q::kMemorySamples) * 3;
    gen1::SampleRuns runs;
    ASSERT_TRUE(q::DecodeSamples(buffer.data(), buffer.size(), whole, 100, 0xFFFFFF, runs));
    ASSERT_EQ(runs.End(), q::kMemorySamples);
    EXPECT_EQ(runs.values.front(), 0xA50064u);       // sample 100 first
    EXPECT_EQ(runs.values[32767 - 100], 0xA57FFFu);  // then up to 32767
    EXPECT_EQ(runs.values[32768 - 100], 0xA50000u);  // then 0 ..
    EXPECT_EQ(runs.values.back(), 0xA50063u);        // .. 99
    ASSERT_TRUE(q::DecodeSamples(buffer.data(), buffer.size(), 30, 0, 0xFFFF, runs));
    EXPECT_EQ(runs.values.front(), 0u);  // the 16-channel build keeps two bytes
    struct Bad {
        const uint8_t* data;
        size_t capacity;
        uint64_t length;
        uint32_t start;
    } bad[] = {
        {nullptr, buffer.size(), 30, 0},      {buffer.data(), 0, 30, 0},    {buffer.data(), 0x20001, 30, 0},
        {buffer.data(), buffer.size(), 0, 0}, {buffer.data(), 300, 301, 0}, {buffer.data(), buffer.size(), 30, 10},
    };
    gen1::SampleRuns untouched;
    untouched.AppendSample(7);
    for (const Bad& b : bad) {
        gen1::SampleRuns r = untouched;
        EXPECT_FALSE(q::DecodeSamples(b.data, b.capacity, b.length, b.start, 0xFFFFFF, r));
        EXPECT_EQ(r.values, untouched.values);
    }
    q::Pointers p{5, 200, 300};
    EXPECT_EQ(q::GeometryFor(false, false, p, 908).length, 900u);
    EXPECT_EQ(q::GeometryFor(false, false, p, 908).triggerPosition, 0x8000);
    const q::ReadGeometry plain = q::GeometryFor(true, false, p, 908);
    EXPECT_EQ(plain.triggerPosition, 201);
    EXPECT_EQ(plain.length, 903u);
    const q::ReadGeometry wrapped = q::GeometryFor(true, true, p, 0);
    EXPECT_EQ(wrapped.startSample, 196u);  // (0x7FFF + 200 - 5 + 2) mod 0x8000
    EXPECT_EQ(wrapped.triggerPosition, 5);
    EXPECT_EQ(q::CaptureStateFromFlags(0x03), 3);
    EXPECT_EQ(q::CaptureStateFromFlags(0x02), 1);
    EXPECT_EQ(q::CaptureStateFromFlags(0x08), 2);
}

using qx4100::testing::Blob;

// The older capture record: version, settings at 132, then two words, a 64-bit count, samples
// (`held` of them). The host passes it on only when its first word equals its size, so its size
// is padded to one whose low byte is the version.
std::vector<uint8_t> LegacyRecord(int version, uint64_t count, int filter, int percent, float rate, uint64_t held = 64)
{
    const size_t samplesAt = version == 1 ? q::kLegacySamplesOffset1 : q::kLegacySamplesOffset2;
    size_t size = samplesAt + 16 + 4 * std::min<uint64_t>(count, held);
    size += (size_t(version) - size % 256 + 256) % 256;
    std::vector<uint8_t> record(size, 0);
    q::PutU32(record.data(), uint32_t(size));
    std::memcpy(&record[132], &filter, 4);
    std::memcpy(&record[136], &percent, 4);
    std::memcpy(&record[140], &rate, 4);
    std::memcpy(&record[samplesAt + 8], &count, 8);
    for (uint64_t i = 0; i < std::min<uint64_t>(count, 64); ++i)
        q::PutU32(&record[samplesAt + 16 + i * 4], uint32_t(i / 4));
    return record;
}

struct Qx4100Harness : vynsim::CDriverHarness {
    explicit Qx4100Harness(const char* model) : Qx4100Harness(model, vynsim::CQX4100Model::Attach(model)) {}
    std::shared_ptr<vynsim::CQX4100Model> sim;
    vyn::testkit::FakeDialogs dialogs;  // answers the notice of a failed read-back

private:
    Qx4100Harness(const char* model, std::shared_ptr<vynsim::CQX4100Model> attached)
        : CDriverHarness(model, attached),
          sim(std::move(attached))
    {}
};

TEST(Qx4100Blob, SixteenFieldsByteForByteAndTheOlderRecord)
{
    Qx4100Harness h("QX4124");
    q::CaptureSettings s;
    s.TriggerPercent = 40;
    s.Rate = 5e6f;
    s.Filter = 1;
    s.Reserved[6] = 9;
    ASSERT_TRUE(h.LoadBlob(Blob(412401, s)));
    int size = 0;
    ASSERT_TRUE(h.device->VLI_Serialize(kSerializeQuerySize, &size));
    std::vector<uint8_t> written(static_cast<size_t>(size), 0);
    ASSERT_TRUE(h.device->VLI_Serialize(kSerializeStoreBlob, written.data()));
    EXPECT_EQ(written, Blob(412401, s));
    EXPECT_FALSE(h.LoadBlob(Blob(411601, s)));  // the QX4116's tag
    s.Rate = 2e8f;                              // out of range: the defaults instead
    EXPECT_TRUE(h.LoadBlob(Blob(412401, s)));
    float defaultRate = 0;
    h.device->VLI_GetSampleRate(&defaultRate);
    EXPECT_FLOAT_EQ(defaultRate, q::CaptureSettings{}.Rate);

    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(h.LoadBlob(LegacyRecord(version, 64, 2, 30, 1e6f)));
        h.device->VLI_GetDataManager(0, &h.store);
        EXPECT_EQ(h.store->GetEnd(), 64);
        EXPECT_EQ(h.store->GetSample(63), 15u);
        float rate = 0;
        h.device->VLI_GetSampleRate(&rate);
        EXPECT_FLOAT_EQ(rate, 1e6f);
    }
    // a count beyond what any analyzer of the family held, or settings out of range: refused
    EXPECT_FALSE(h.LoadBlob(LegacyRecord(2, 0x8001, 0, 30, 1e6f)));
    EXPECT_FALSE(h.LoadBlob(LegacyRecord(1, 10, 3, 30, 1e6f)));
    EXPECT_FALSE(h.LoadBlob(LegacyRecord(1, 10, 0, 30, 0.0f)));
    // a record shorter than its count says, or too short for its settings and count
    EXPECT_FALSE(h.LoadBlob(LegacyRecord(2, 0x8000, 0, 30, 1e6f, 64)));
    std::vector<uint8_t> shortRecord(257, 0);
    shortRecord[0] = shortRecord[1] = 1;  // 01 01 00 00: a section of 257 bytes
    EXPECT_FALSE(h.LoadBlob(shortRecord));
    EXPECT_EQ(h.store->GetEnd(), 64);  // the capture loaded last stays
}

class Qx4100CaptureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(Qx4100CaptureTest, SamplesEqualTheGeneratorAtEveryRate)
{
    Qx4100Harness h(GetParam());
    ASSERT_TRUE(h.device && h.sim);
    h.OpenDocument();
    DeviceInfo info{};
    ASSERT_TRUE(h.device->VLI_GetDevInf(&info));
    EXPECT_STREQ(info.ModelName, GetParam());
    const bool wide = std::string(GetParam()) == "QX4124";
    EXPECT_EQ(info.PodCount, wide ? 2 : 1);
    EXPECT_EQ(info.Pods[info.PodCount - 1].LastChannel, wide ? 23 : 15);
    std::vector<DeviceBus> buses(kMaxDeviceBuses);
    int count = 0;
    h.device->VLI_GetBusList(buses.data(), &count);
    EXPECT_EQ(count, wide ? 2 : 1);
    DWORD caps = 0;
    h.device->VLI_GetTrigCaps(&caps);
    EXPECT_EQ(caps, 0x0F17u);  // no value with an edge, no data queue
    const DeviceStatus status = h.Poll();
    EXPECT_EQ(status.State, kDeviceReady);
    EXPECT_NE(status.Levels.Words[0], status.PrevLevels.Words[0]);  // OR and AND of a moving signal
    const DWORD all = wide ? 0x00FFFFFF : 0x0000FFFF;
    struct Case {
        const char* what;
        float rate;
        std::vector<TriggerStep> trigger;
    } cases[] = {
        {"immediate at 100 MHz", 1e8f, vynsim::ImmediateTrigger()},
        {"late pattern at 25 MHz: the memory wraps", 25e6f, vynsim::PatternTrigger(0x1FE, 0x40u << 1)},
        {"immediate at 1 MHz", 1e6f, vynsim::ImmediateTrigger()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        q::CaptureSettings s;
        s.Rate = c.rate;
        s.TriggerPercent = 30;
        ASSERT_TRUE(h.LoadBlob(Blob(q::FindModel(GetParam())->blobTag, s)));
        ASSERT_TRUE(h.Capture(c.trigger, all));
        EXPECT_TRUE(h.sim->LastCapture().triggered);
        EXPECT_GT(h.store->GetEnd(), 1000);
        std::string first;
        EXPECT_EQ(h.Mismatches(all, &first), 0) << first;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, Qx4100CaptureTest, ::testing::Values("QX4124", "QX4116"));

// A read-back that stops early, even in its first chunk, is a failure: no zero-filled buffer is
// decoded as a capture, and no capture is left behind.
TEST(Qx4100Driver, AShortReadBackLeavesNoCapture)
{
    Qx4100Harness h("QX4116");
    h.OpenDocument();
    ASSERT_TRUE(h.Capture(vynsim::ImmediateTrigger(), 0xFFFF));
    ASSERT_GT(h.store->GetEnd(), 0);
    h.sim->InjectFault(vynsim::SimFault::ShortTransfer, 1);  // the sample-read reply passes, the first chunk is cut
    EXPECT_FALSE(h.device->VLI_ReadData());
    EXPECT_EQ(h.store->GetEnd(), 0);
    EXPECT_TRUE(h.device->VLI_ReadData());  // reading again succeeds
    EXPECT_EQ(h.Mismatches(0xFFFF), 0);
}

TEST(Qx4100Driver, TriggerTablesAndFaults)
{
    Qx4100Harness h("QX4124");
    h.OpenDocument();
    std::vector<TriggerStep> seventeen(17);
    EXPECT_FALSE(h.device->VLI_SetTrigger(seventeen.data(), 17));
    EXPECT_FALSE(h.device->VLI_SetTrigger(nullptr, 1));
    ASSERT_TRUE(h.device->VLI_SetTrigger(seventeen.data(), 16));
    EXPECT_EQ(h.sim->TriggerRecords().size(), 16u * 32);
    for (vynsim::SimFault fault : {vynsim::SimFault::Timeout, vynsim::SimFault::ShortTransfer,
                                   vynsim::SimFault::WrongReply, vynsim::SimFault::LateReply}) {
        for (int skip : {0, 2, 5, 11}) {
            SCOPED_TRACE(testing::Message() << int(fault) << " after " << skip);
            h.sim->InjectFault(fault, skip);
            if (!h.Capture(vynsim::ImmediateTrigger(), 0xFFFFFF, 50)) {
                EXPECT_TRUE(h.store->GetEnd() == 0 || h.Mismatches(0xFFFFFF) == 0);
            }
            h.sim->InjectFault(vynsim::SimFault::None);
            ASSERT_TRUE(h.Capture(vynsim::ImmediateTrigger(), 0xFFFFFF));
            EXPECT_EQ(h.Mismatches(0xFFFFFF), 0);
        }
    }
}

// The QX4100's own small page: frequency, fixed thresholds, filter and the trigger position in
// its 32K memory; OK hands the rate, filter and position to the driver.
TEST(Qx4100SetupPage, EditsRateFilterAndPosition)
{
    vyn::testkit::FakeDialogs dialogs;
    Qx4100Harness h("QX4124");
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "sheet", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
    h.device->VLI_SetLanguage(1033);
    CWnd* page = h.device->VLI_GetSetupWnd(&parent, nullptr, 0);
    ASSERT_NE(page, nullptr);
    using vyn::testkit::FindControl;
    using vyn::testkit::GetText;
    EXPECT_EQ(FindControl(*page, gen1::IDC_ASYNC), nullptr);  // no clock, priority or depth controls
    EXPECT_EQ(FindControl(*page, gen1::IDC_DEPTH), nullptr);
    EXPECT_FALSE(FindControl(*page, gen1::IDC_THRESHOLD_A)->IsWindowEnabled());
    EXPECT_EQ(GetText(*page, gen1::IDC_POSITION_TEXT), "32K X 10%");
    vyn::testkit::SetText(*page, gen1::IDC_FREQUENCY, "25");
    page->SendMessage(WM_COMMAND, MAKEWPARAM(gen1::IDC_FREQUENCY, EN_CHANGE), 0);
    EXPECT_EQ(GetText(*page, gen1::IDC_PERIOD), "40.00ns");
    vyn::testkit::Click(*page, gen1::IDC_FILTER_2);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    int size = 0;
    ASSERT_TRUE(h.device->VLI_Serialize(kSerializeQuerySize, &size));
    std::vector<uint8_t> blob(static_cast<size_t>(size), 0);
    ASSERT_TRUE(h.device->VLI_Serialize(kSerializeStoreBlob, blob.data()));
    float rate = 0;
    int filter = 0;
    std::memcpy(&rate, blob.data() + 8 + 4, 4);
    std::memcpy(&filter, blob.data() + 8 + 4 * 8, 4);
    EXPECT_FLOAT_EQ(rate, 25e6f);
    EXPECT_EQ(filter, 2);
}

}  // namespace
