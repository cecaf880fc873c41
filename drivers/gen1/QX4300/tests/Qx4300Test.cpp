// The QX4300 family: its own arithmetic, its blob, and each build driven through the host's call
// sequence against its simulated analyzer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Family.h"
#include "Protocol.h"
#include "SettingsBlobFor.h"
#include "drivers/gen1/common/SettingsBlob.h"
#include "drivers/sim/QX5200Model.h"
#include "drivers/sim/harness/DriverHarness.h"
#include "platform/core/CArchive.h"
#include "platform/testkit/UiTestKit.h"

namespace q = qx4300;
namespace {

// Both references are bound during static initialisation, so FindModel has to work before main
// runs and must know these names: a null result, which CreateDevice tests for, would be
// dereferenced here.
const gen1::ModelFacts& k4632 = *q::FindModel("QX4632");
const gen1::ModelFacts& k4332 = *q::FindModel("QX4332");

TEST(Qx4300Protocol, ValidateChecksInPlaceUpTo100MHz)
{
    // Each refused row breaks a single limit, so a wrong verdict points at one check. Depth
    // 0x100000 passes and 0x100001 fails; clock mode 3 passes and 4 fails. At 5 Hz the ratio to
    // 100 MHz is 20,000,000, more than the 16,777,216 values that 24 bits can hold.
    struct Case {
        float rate;
        int clockMode;
        int percent;
        uint32_t depth;
        bool ok;
    } cases[] = {
        {1e8f, 0, 10, 0x100000, true},  {25e6f, 3, 99, 1024, true}, {1.5e8f, 0, 10, 4096, false},
        {1e8f, 0, 10, 0x100001, false}, {1e8f, 4, 10, 4096, false}, {0.0f, 0, 10, 4096, false},
        {1e8f, 0, 0, 4096, false},      {5.0f, 0, 10, 4096, false},  // divider beyond 24 bits
        {0.023f, 0, 10, 4096, false},                                // beyond 32 bits: must not wrap into range
    };
    for (const Case& c : cases) {
        q::CaptureSettings s;
        s.Rate = c.rate;
        s.ClockMode = c.clockMode;
        s.TriggerPercent = c.percent;
        s.Depth = c.depth;
        const q::CaptureSettings before = s;
        EXPECT_EQ(q::Validate(s, k4632), c.ok) << c.rate << " " << c.clockMode;
        EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);  // nothing is derived
    }
}

TEST(Qx4300Protocol, ClockPriorityAndPreTrigger)
{
    q::CaptureSettings s = q::DefaultSettings(k4632);
    EXPECT_EQ(s.Depth, 0x100000u);
    EXPECT_EQ(q::ClockFor(s).clockByte, 0);
    s.Rate = 25e6f;
    EXPECT_EQ(q::ClockFor(s).clockByte, 1);
    // 25 MHz is a quarter of 100 MHz, and the divider is expected one below that ratio: 4 - 1 = 3.
    EXPECT_EQ(q::ClockFor(s).divider, 3u);
    s.ClockMode = 3;
    EXPECT_EQ(q::ClockFor(s).clockByte, 3);  // the clock mode is the clock byte
    s.Priority = 1;
    s.Filter = 2;
    EXPECT_EQ(q::ControlValue(s), 0xA2);  // 0x22 with priority 1: the opposite of the QX5200 record
    // Only Priority changes between the two checks, so the difference 0xA2 - 0x82 = 0x20 belongs
    // to it alone: set for 1, clear for 0.
    s.Priority = 0;
    EXPECT_EQ(q::ControlValue(s), 0x82);
    s.TriggerPercent = 1;
    s.Depth = 1024;
    // 1% of 1024 is 10.24, and the fraction is dropped.
    EXPECT_EQ(q::PreTriggerCount(s), 10u);  // no minimum, no pairing
}

TEST(Qx4300Protocol, TriggerWordOneLaterWhenPlain)
{
    // One CaptureInfo runs through the whole test and gains a flag at each step, so every
    // expectation builds on the flags set before it. With last = 999 the ring holds 1000 words,
    // and the untriggered answer 1000 is the word just past its end.
    gen1::CaptureInfo info;
    info.last = 999;
    info.triggerAddress = 100;
    info.writeAddress = 50;
    EXPECT_EQ(q::TriggerInfoFor(info).triggerWord, 1000);  // not triggered
    info.triggered = true;
    EXPECT_EQ(q::TriggerInfoFor(info).triggerWord, 101);
    info.wrapped = true;
    EXPECT_EQ(q::TriggerInfoFor(info).triggerWord, 50);  // (999 + 100 - 50 + 1) mod 1000
    info.compressed = true;
    // With the wrap flag still set, the compressed form goes without the added one: 999 + 100 - 50
    // = 1049, which is 49 mod 1000. The top bit of offsetWord is not part of the count, so extra
    // comes out as 7.
    info.offsetWord = 0x80000007;
    EXPECT_EQ(q::TriggerInfoFor(info).triggerWord, 49);
    EXPECT_EQ(q::TriggerInfoFor(info).extra, 7);
}

TEST(Qx4300Protocol, RevisionChoosesTheQx4332Image)
{
    gen1::Identity id;
    q::CaptureSettings s = q::DefaultSettings(k4332);
    for (auto [idByte, revision, image] :
         {std::tuple{0x41, 1, "/h/ConfigureQX4332.dll"}, std::tuple{0x42, 2, "/h/ConfigureQX4332-a.dll"}}) {
        id.deviceId = 0x12345600u | uint32_t(idByte);
        q::Family::OnIdentity(s, id, k4332);
        EXPECT_EQ(s.Revision, revision);
        EXPECT_EQ(q::ImagePath("/h", s, k4332), image);
    }
    // The identity still holds the loop's last value, low byte 0x42, which gave the QX4332
    // revision 2. A revision of 0 here therefore shows that the model decides, not the identity
    // alone.
    q::CaptureSettings other = q::DefaultSettings(k4632);
    q::Family::OnIdentity(other, id, k4632);
    EXPECT_EQ(other.Revision, 0);  // the other builds leave it 0
    EXPECT_EQ(q::ImagePath("/h", other, k4632), "/h/ConfigureQX4632.dll");
}

// Kinds 0x2000 and 0x800 have no forms of their own here: every record is packed by default.
TEST(Qx4300Protocol, StateMachineKindsPackedRecordByRecord)
{
    std::vector<TriggerStep> steps(4);
    for (TriggerStep& s : steps) {
        s.Mask.Words[0] = 0x1;
        s.Value.Words[0] = 0x1;
        s.ThenStep = 2;
        s.ElseStep = 1;
        s.ProgramType = 0x0800;
    }
    // This points into steps and is no copy, so the ProgramType changed further down reaches the
    // second packing. Resizing the vector in between would leave the pointer dangling.
    const auto* raw = reinterpret_cast<const uint8_t*>(steps.data());
    const std::vector<uint8_t> packed = q::Family::PackTrigger(raw, 4);
    ASSERT_EQ(packed.size(), 128u);
    EXPECT_EQ(packed[3 * 32 + gen1::kHwElseStep], 1);  // not the QX5200's closing 3
    steps[0].ProgramType = 0x2000;
    const std::vector<uint8_t> machine = q::Family::PackTrigger(raw, 2);
    EXPECT_EQ(gen1::GetU32(&machine[gen1::kHwValue2]), 0u);  // default packing, no edge form
}

using qx4300::testing::Blob;

struct Qx4300Harness : vynsim::CDriverHarness {
    explicit Qx4300Harness(const char* model) : Qx4300Harness(model, vynsim::CQX5200Model::Attach(model)) {}
    std::shared_ptr<vynsim::CQX5200Model> sim;
    vyn::testkit::FakeDialogs dialogs;  // answers the notice of a failed read-back

private:
    // The simulated analyzer is attached once, before this constructor runs, because the base
    // class needs it ahead of any member. The base is initialised first and takes a copy of the
    // pointer, so moving it into sim afterwards cannot empty what the base received.
    Qx4300Harness(const char* model, std::shared_ptr<vynsim::CQX5200Model> attached)
        : CDriverHarness(model, attached),
          sim(std::move(attached))
    {}
};

using qx4300::testing::Settings;

TEST(Qx4300Blob, CurrentFormatByteForByteAndTheOlderKeepsFilter)
{
    Qx4300Harness h("QX4632");
    q::CaptureSettings s = Settings(25e6f, 0, 1, 8192);
    s.Filter = 2;
    s.Priority = 1;
    s.Reserved[5] = 77;
    ASSERT_TRUE(h.LoadBlob(Blob(463202, s, false)));
    int size = 0;
    ASSERT_TRUE(h.device->VLI_Serialize(kSerializeQuerySize, &size));
    std::vector<uint8_t> written(static_cast<size_t>(size), 0);
    ASSERT_TRUE(h.device->VLI_Serialize(kSerializeStoreBlob, written.data()));
    const std::vector<uint8_t> expected = Blob(463202, s, false);
    EXPECT_EQ(written, expected);  // tag, 18 fields in order, an empty store

    q::CaptureSettings older = Settings(1e6f, 0, 0, 4096);
    older.Filter = 0;  // not in the older format: the loaded settings keep Filter 2
    ASSERT_TRUE(h.LoadBlob(Blob(463201, older, true)));
    float rate = 0;
    h.device->VLI_GetSampleRate(&rate);
    EXPECT_FLOAT_EQ(rate, 1e6f);
    ASSERT_TRUE(h.device->VLI_Serialize(kSerializeQuerySize, &size));
    written.assign(size_t(size), 0);
    ASSERT_TRUE(h.device->VLI_Serialize(kSerializeStoreBlob, written.data()));
    // The older record has 16 fields, without Filter and the sixth reserved value. Both survive
    // from the first load, so the store, written back under the current tag 463202, has to show 2
    // and 77 although the older blob carried neither.
    older.Filter = 2;
    older.Reserved[5] = 77;
    EXPECT_EQ(written, Blob(463202, older, false));
    // another build's tag is refused; settings out of range give way to the model's defaults
    EXPECT_FALSE(h.LoadBlob(Blob(433202, s, false)));
    // Only the rate leaves its range. The load still returns true, so the replacement shows only
    // when the rate is read back.
    s.Rate = 1.5e8f;
    EXPECT_TRUE(h.LoadBlob(Blob(463202, s, false)));
    h.device->VLI_GetSampleRate(&rate);
    EXPECT_FLOAT_EQ(rate, q::DefaultSettings(k4632).Rate);
}

struct CaptureCase {
    const char* name;
    float rate;
    int clockMode;
    int timingState;
    DWORD buses;
};

class Qx4300CaptureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(Qx4300CaptureTest, SamplesEqualTheGeneratorAtEveryRateAndForm)
{
    Qx4300Harness h(GetParam());
    ASSERT_TRUE(h.device && h.sim);
    h.OpenDocument();
    DeviceInfo info{};
    ASSERT_TRUE(h.device->VLI_GetDevInf(&info));
    EXPECT_STREQ(info.ModelName, GetParam());
    EXPECT_EQ(info.PodCount, 2);
    EXPECT_EQ(h.Poll().State, kDeviceReady);
    // The mask 0x01FE7FFF selects bits 0 to 14 and 17 to 24, so both 16-bit halves take part with
    // gaps at their edges, while 0x0000FFFF stays within the lower half.
    const CaptureCase cases[] = {
        {"plain 100 MHz", 1e8f, 0, 0, 0x0000FFFF},
        {"plain 25 MHz", 25e6f, 0, 0, 0x01FE7FFF},
        {"run-length 100 MHz", 1e8f, 0, 1, 0x01FE7FFF},
        {"run-length with channel 31 carried", 1e8f, 0, 1, 0x81FE0003},
        {"external clock rising", 1e8f, 2, 0, 0x01FE7FFE},
    };
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const q::CaptureSettings s = Settings(c.rate, c.clockMode, c.timingState, 4096);
        ASSERT_TRUE(h.LoadBlob(Blob(q::FindModel(GetParam())->blobTagCurrent, s, false)));
        const auto trigger = c.clockMode ? vynsim::ImmediateTrigger() : vynsim::EdgeTrigger(31, true);
        ASSERT_TRUE(h.Capture(trigger, c.buses));
        EXPECT_TRUE(h.sim->LastCapture().triggered);
        // A minimum length is demanded first, because finding no mismatches in a nearly empty
        // store would prove little.
        EXPECT_GT(h.store->GetEnd(), 1000);
        std::string first;
        EXPECT_EQ(h.Mismatches(c.buses, &first), 0) << first;
        float rate = 0;
        h.device->VLI_GetSampleRate(&rate);
        EXPECT_FLOAT_EQ(rate, c.rate);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, Qx4300CaptureTest, ::testing::Values("QX4632", "QX4332", "QX4532"));

TEST(Qx4300Driver, Qx4332LoadsTheImageOfItsRevision)
{
    // The newline belongs to the expected text: without it "ConfigureQX4332" would also be found
    // inside "ConfigureQX4332-a", and the first case could pass with the wrong image.
    for (auto [idByte, image] : {std::pair{0x41u, "ConfigureQX4332\n"}, std::pair{0x42u, "ConfigureQX4332-a\n"}}) {
        Qx4300Harness h("QX4332");
        h.sim->PowerCycle();
        h.sim->SetDeviceId(0xC0DE0000u | idByte);
        h.OpenDocument();
        EXPECT_EQ(h.Poll().State, kDeviceReady);
        const std::vector<uint8_t> loaded = h.sim->LastImage();
        const std::string text(loaded.begin(), loaded.end());
        EXPECT_NE(text.find(std::string("image ") + image), std::string::npos) << text;
    }
}

TEST(Qx4300Driver, FaultsEndInFailureOrCleanRetry)
{
    // Each of the 16 pairs of fault and skip count gets a fresh harness, so no fault carries over
    // into the next pair.
    for (vynsim::SimFault fault : {vynsim::SimFault::Timeout, vynsim::SimFault::ShortTransfer,
                                   vynsim::SimFault::WrongReply, vynsim::SimFault::LateReply}) {
        for (int skip : {0, 3, 9, 17}) {
            SCOPED_TRACE(testing::Message() << int(fault) << " after " << skip);
            Qx4300Harness h("QX4532");
            h.OpenDocument();
            ASSERT_TRUE(h.LoadBlob(Blob(453202, Settings(1e8f, 0, 1, 4096), false)));
            h.Poll();
            h.sim->InjectFault(fault, skip);
            // A capture that fails may leave an empty store or correct samples, but not a store
            // with wrong ones.
            if (!h.Capture(vynsim::EdgeTrigger(31, true), 0x01FE7FFF, 50)) {
                EXPECT_TRUE(h.store->GetEnd() == 0 || h.Mismatches(0x01FE7FFF) == 0);
            }
            // The retry uses the same device object without reopening the document, so the driver
            // has to recover by itself from whatever state the fault left.
            h.sim->InjectFault(vynsim::SimFault::None);
            ASSERT_TRUE(h.Capture(vynsim::EdgeTrigger(31, true), 0x01FE7FFF));
            EXPECT_EQ(h.Mismatches(0x01FE7FFF), 0);
        }
    }
}

}  // namespace
