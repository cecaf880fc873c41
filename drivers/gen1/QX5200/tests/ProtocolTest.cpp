/*
 * Checks the protocol layer of the analyzer family by feeding it fixed settings and hand-built
 * byte buffers; no driver or simulator is involved. The tests follow a capture in order: settings
 * are validated and turned into clock, channel and pre-trigger values, then replies are parsed,
 * then read-back memory is decoded into runs of equal samples. The last group packs trigger steps
 * into 32-byte hardware records. Helpers build the inputs: validated settings, little-endian word
 * buffers and trigger step tables. Expected numbers are written out by hand, so a change to a
 * register layout or rounding rule has to be made here too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Family.h"
#include "Protocol.h"

namespace q = qx5200;
namespace {

const q::ModelConstants& k5532 = *q::FindModel("QX5532");

// Default settings with only the rate chosen. They go through Validate because the clock type and
// base rate are derived there, and ClockFor and InRange depend on those fields. A refused rate
// marks the test as failed but still returns the settings.
q::CaptureSettings Async(float rate)
{
    q::CaptureSettings s;
    s.Rate = rate;
    EXPECT_TRUE(q::Validate(s, k5532));
    return s;
}

// Validate works in place: on success it fills the derived fields and may move the rate, as 150
// MHz becomes 200 MHz. With an external clock (modes 2 and 3) the rate asked for is replaced by
// 1e8, while mode 1 keeps it.
TEST(Qx5200Protocol, ValidateDerivesClockTypeAndRefusesOutOfRange)
{
    struct Case {
        float rate;
        int clockMode;
        int percent;
        uint32_t depth;
        bool ok;
        int clockType;
        float finalRate;
    } cases[] = {
        {1.5e8f, 0, 10, 0x80000, true, 2, 2e8f},  // above 100 MHz only 200 MHz exists
        {1e8f, 0, 10, 0x80000, true, 1, 1e8f},
        {25e6f, 0, 99, 1024, true, 1, 25e6f},
        {5e6f, 2, 1, 4096, true, 250, 1e8f},
        {5e6f, 3, 50, 4096, true, 251, 1e8f},
        {5e6f, 1, 50, 4096, true, 0, 5e6f},
        {2.1e8f, 0, 10, 4096, false, 0, 0},
        {0.0f, 0, 10, 4096, false, 0, 0},
        {1e8f, 0, 0, 4096, false, 0, 0},
        {1e8f, 0, 100, 4096, false, 0, 0},
        {1e8f, 0, 10, 0x80001, false, 0, 0},
        {1e8f, 4, 10, 4096, false, 0, 0},
        // the divider must fit the clock register's 24 bits: 1e8 / 6 - 1 does, 1e8 / 5 - 1 does not
        {6.0f, 0, 10, 4096, true, 1, 6.0f},
        {5.0f, 0, 10, 4096, false, 0, 0},
        {0.023f, 0, 10, 4096, false, 0, 0},  // a divider beyond 32 bits must not wrap into range
    };
    for (const Case& c : cases) {
        q::CaptureSettings s;
        s.Rate = c.rate;
        s.ClockMode = c.clockMode;
        s.TriggerPercent = c.percent;
        s.Depth = c.depth;
        const q::CaptureSettings before = s;
        EXPECT_EQ(q::Validate(s, k5532), c.ok) << c.rate << " " << c.clockMode;
        if (!c.ok) {
            // A refusal must leave the record byte for byte as it was, so a caller can go on using
            // its old settings without keeping a copy.
            EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
            continue;
        }
        EXPECT_EQ(s.ClockType, c.clockType);
        EXPECT_FLOAT_EQ(s.Rate, c.finalRate);
        // The comparison uses the rate after Validate has adjusted it, not the one asked for: 150
        // MHz counts as 200 MHz here.
        EXPECT_EQ(s.RateChanged, s.Rate == s.AppliedRate ? 0 : 1);
    }
}

// The divider is stored one less than the division: 25 MHz is 1e8 / (3 + 1), and 33333333 Hz gives
// 2, which reads back as 33333333.3 Hz. Hence the tolerance of 1 Hz.
TEST(Qx5200Protocol, ClockBytesAndTheirReading)
{
    struct Case {
        float rate;
        uint8_t clockByte;
        uint32_t divider;
    } cases[] = {{1e8f, 0x00, 0}, {25e6f, 0x01, 3}, {1e6f, 0x01, 99}, {2e8f, 0x1F, 0}, {33333333.0f, 0x01, 2}};
    for (const Case& c : cases) {
        const q::ClockSetting clock = q::ClockFor(Async(c.rate));
        EXPECT_EQ(clock.clockByte, c.clockByte) << c.rate;
        EXPECT_EQ(clock.divider, c.divider) << c.rate;
        // Only the low divider byte is filled, which suffices because the largest divider in the
        // table is 99. A case above 255 would need the next bytes too.
        const uint8_t bytes[4] = {clock.clockByte, uint8_t(clock.divider), 0, 0};
        const q::ClockReading reading = q::DecodeClock(bytes);
        EXPECT_EQ(reading.clockType, c.rate > 1e8f ? 2 : 1);
        EXPECT_NEAR(reading.rate, c.rate > 1e8f ? 2e8 : 1e8 / (c.divider + 1), 1);
    }
    // Clock byte 3 must read back as type 251, the same type Validate derives for clock mode 3, or
    // set and read clocks would not compare equal.
    const uint8_t external[4] = {0x03, 0, 0, 0};
    EXPECT_EQ(q::DecodeClock(external).clockType, 251);
}

TEST(Qx5200Protocol, PreTriggerCount)
{
    // Half of the default depth is 0x40000, so this line also relies on a default depth of
    // 0x80000.
    q::CaptureSettings s = Async(2e8f);
    s.TriggerPercent = 50;
    EXPECT_EQ(q::PreTriggerCount(s), 0x40000u);
    s.TriggerPercent = 1;
    s.Depth = 64;
    // One percent of 64 is less than one sample; the count is raised to the minimum of 32.
    EXPECT_EQ(q::PreTriggerCount(s), 32u);
    s.TriggerPercent = 99;
    s.Depth = 1024;
    // The result, 991, is odd even at 200 MHz: the limit at the end is applied after the count is
    // made even, and swapping the two steps would change it.
    EXPECT_EQ(q::PreTriggerCount(s), 1024u - 33);  // 1013 made even, then kept 33 short of the end
    s = Async(1e8f);
    s.TriggerPercent = 33;
    s.Depth = 1001;
    // 33 percent of 1001 is 330.33, and the fraction is dropped.
    EXPECT_EQ(q::PreTriggerCount(s), 330u);  // odd counts only at 200 MHz are made even
}

// Run-length words need bit 31 as their marker, so channel 31 has to travel in the lowest free
// channel. Bit 7 of the compression byte switches run-length on and the low five bits name the
// carrier, 0x1F being none: 0x83 is run-length with channel 3 as carrier. With all 32 channels in
// use no carrier is left and run-length is dropped. The timing state is a separate result: the
// last case compresses and still expects 0.
TEST(Qx5200Protocol, ChannelSetupPerClockModeAndChannelsInUse)
{
    struct Case {
        int clockMode;
        int timingState;
        uint32_t inUse;
        uint32_t mask;
        uint8_t compression;
        int timingAfter;
    } cases[] = {
        {0, 0, 0x0000FFFF, 0x0000FFFF, 0x1F, 0},
        {0, 1, 0x0000FFFF, 0x0000FFFF, 0x9F, 1},
        {0, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0x1F, 0},
        {0, 1, 0x80000007, 0x8000000F, 0x83, 1},  // channel 3 carries channel 31
        {0, 1, 0x80000006, 0x80000007, 0x80, 1},  // channel 0 carries it
        {2, 0, 0x0000FFFF, 0x0000FFFE, 0x9F, 1},  // channel 0 is the clock input
        {3, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0x00, 0},
        {2, 0, 0x80000001, 0x80000003, 0x81, 0},
    };
    for (const Case& c : cases) {
        q::CaptureSettings s;
        s.ClockMode = c.clockMode;
        s.TimingState = c.timingState;
        const q::ChannelSetup setup = q::ChannelSetupFor(s, c.inUse);
        EXPECT_EQ(setup.mask, c.mask) << std::hex << c.inUse;
        EXPECT_EQ(setup.compression, c.compression) << std::hex << c.inUse;
        EXPECT_EQ(setup.timingState, c.timingAfter) << std::hex << c.inUse;
    }
}

TEST(Qx5200Protocol, StatusFlagsAndDac)
{
    // Bit 4 must be set for there to be a capture state at all. With it, 0x12 is running, 0x13
    // adds bit 0 for busy, and 0x18 without bit 1 is complete.
    EXPECT_EQ(q::CaptureStateFromFlags(0x18), 2);
    EXPECT_EQ(q::CaptureStateFromFlags(0x13), 3);
    EXPECT_EQ(q::CaptureStateFromFlags(0x12), 1);
    EXPECT_EQ(q::CaptureStateFromFlags(0x02), -1);
    // The DAC code falls as the voltage rises, by about 310 steps per volt: from 1.7 V to 2.0 V it
    // drops by 93, from 2034 to 1941.
    EXPECT_EQ(q::DacFromVolts(1.7), 2034);
    EXPECT_EQ(q::DacFromVolts(2.0), 1941);
    EXPECT_EQ(q::DacFromVolts(0.98), 2257);
    EXPECT_EQ(q::OpcodeFlags(0xF20D), 30);
    EXPECT_EQ(q::OpcodeFlags(0xF40B), 0);
}

// A record from a document is taken only when its derived fields agree with its clock mode and
// rate (they choose the image and the clock); the applied rate is the one that was programmed.
TEST(Qx5200Protocol, DocumentSettingsAgreeWithThemselves)
{
    // Each case below spoils one field of a copy of this accepted record, so a refusal can only
    // come from that field. At 1 Hz, for example, the clock type still agrees but the divider
    // 99999999 exceeds 24 bits.
    q::CaptureSettings sound = Async(25e6f);
    EXPECT_TRUE(q::InRange(sound, k5532));
    struct Case {
        const char* what;
        void (*change)(q::CaptureSettings&);
    } cases[] = {
        {"external clock mode with an internal clock type", [](q::CaptureSettings& s) { s.ClockMode = 2; }},
        {"200 MHz clock type at 25 MHz", [](q::CaptureSettings& s) { s.ClockType = q::kClockType200MHz; }},
        {"base rate of the other clock", [](q::CaptureSettings& s) { s.BaseRate = 2e8f; }},
        {"rate too low for the divider", [](q::CaptureSettings& s) { s.Rate = 1.0f; }},
        {"unknown clock type", [](q::CaptureSettings& s) { s.ClockType = 7; }},
    };
    for (const Case& c : cases) {
        q::CaptureSettings s = sound;
        c.change(s);
        EXPECT_FALSE(q::InRange(s, k5532)) << c.what;
    }

    q::CaptureSettings live = Async(25e6f);
    const q::CaptureSettings programmed = live;
    live.Rate = 1e6f;  // changed on the set-up page while the capture was being set up
    // The applied rate must come from the settings that were programmed, not from the live ones
    // edited meanwhile. The samples were taken at 25 MHz, so that is the rate reported, while the
    // pending 1 MHz shows up as RateChanged.
    q::Family::Applied(live, programmed);
    EXPECT_FLOAT_EQ(live.AppliedRate, 25e6f);
    EXPECT_EQ(live.RateChanged, 1);
    EXPECT_FLOAT_EQ(q::Family::SampleRate(live), 25e6f);
    // ClockMode 1 programs the undivided internal clock: that is what reads back
    q::CaptureSettings kept = Async(5e6f);
    kept.ClockMode = q::kClockModeKept;
    ASSERT_TRUE(q::Validate(kept, k5532));
    // The expected type differs from the record's own ClockType, which Validate sets to 0 in this
    // mode. Comparing the clock read back with that field would never match.
    EXPECT_EQ(q::ExpectedClockType(kept), q::kClockTypeInternal);
}

// The layout the cases pin down: bytes 0 and 1 are ignored, bytes 2 to 7 hold three 16-bit words,
// low byte first, byte 8 the configured flag, byte 9 the identity, byte 10 the USB version and
// bytes 11 to 14 the device id. The all-ones case would show a sign extension.
TEST(Qx5200Protocol, IdentificationReplyFields)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;  // reply bytes from 0
        q::Identity want;
    } cases[] = {
        {"all zero", {}, {}},
        {"configured QX5532",
         {0x02, 0xFD, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x02, 0x0B, 0x07, 0xEF, 0xBE, 0xAD, 0xDE},
         {0x0102, 0x0304, 0x0506, true, 0x0B, 0x07, 0xDEADBEEF}},
        {"unconfigured: only bit 1 of byte 8 counts",
         {0, 0, 0, 0, 0, 0, 0, 0, 0xFD, 0x0C},
         {0, 0, 0, false, 0x0C, 0, 0}},
        {"highest values", std::vector<uint8_t>(15, 0xFF), {0xFFFF, 0xFFFF, 0xFFFF, true, 0xFF, 0xFF, 0xFFFFFFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Zero-filled, so a case lists only its leading bytes; the list must not be longer than
        // the reply.
        uint8_t reply[q::kReplySize] = {};
        std::copy(c.bytes.begin(), c.bytes.end(), reply);
        const q::Identity id = q::ParseIdentity(reply);
        EXPECT_EQ(id.firmwareVersion, c.want.firmwareVersion);
        EXPECT_EQ(id.algorithmVersion, c.want.algorithmVersion);
        EXPECT_EQ(id.versionWord, c.want.versionWord);
        EXPECT_EQ(id.configured, c.want.configured);
        EXPECT_EQ(id.identity, c.want.identity);
        EXPECT_EQ(id.usbVersion, c.want.usbVersion);
        EXPECT_EQ(id.deviceId, c.want.deviceId);
    }
}

// Byte 0 holds the flags, with bit 3 for triggered and bit 5 passed to the host. Byte 1 is
// progress scaled from 0-255 to percent and cut down: 128 gives 50 and 1 gives 0. Bytes 2 and 3
// are skipped, which is why the running case fills them with noise. Four little-endian words
// follow from byte 4.
TEST(Qx5200Protocol, StatusReadFields)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int captureState;
        bool triggered;
        bool passedToHost;
        uint8_t progress;
        uint32_t levels, prevLevels, freqA, freqB;
    } cases[] = {
        {"complete and triggered", {0x18, 255}, 2, true, false, 100, 0, 0, 0, 0},
        {"running, bit 5 handed on",
         {0x32, 128, 0x5A, 0xEE, 1, 2, 3, 4, 5, 6, 7, 8, 0x10, 0x27, 0, 0, 0x20, 0x4E, 0, 0},
         1,
         false,
         true,
         50,
         0x04030201,
         0x08070605,
         10000,
         20000},
        {"busy", {0x13, 1}, 3, false, false, 0, 0, 0, 0, 0},
        {"no capture state without bit 4", {0x0B}, -1, true, false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t bytes[q::kStatusBytes] = {};
        std::copy(c.bytes.begin(), c.bytes.end(), bytes);
        const q::StatusReading r = q::ParseStatus(bytes);
        EXPECT_EQ(r.captureState, c.captureState);
        EXPECT_EQ(r.triggered, c.triggered);
        EXPECT_EQ(r.passedToHost, c.passedToHost);
        EXPECT_EQ(r.progressPercent, c.progress);
        EXPECT_EQ(r.levels, c.levels);
        EXPECT_EQ(r.prevLevels, c.prevLevels);
        EXPECT_EQ(r.freqCountA, c.freqA);
        EXPECT_EQ(r.freqCountB, c.freqB);
    }
}

// Runs longer than 32 bits can count: the trigger position and the end stay 64-bit numbers.
TEST(Qx5200Protocol, TriggerPositionBeyond32Bits)
{
    // Three full runs are needed: two would put the trigger at 4294967293, still within 32 bits,
    // while three put it at 6442450939.
    std::vector<uint32_t> words = {0, 0, 0x5};  // header, first sample
    for (int i = 0; i < 3; ++i)
        words.push_back(q::kRunLengthMarker | 0x7FFFFFFF);  // 0x7FFFFFFE more samples each
    words.push_back(0x6);                                   // the trigger word
    words.push_back(0);                                     // trailer
    words.push_back(0);
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        q::PutU32(&bytes[i * 4], words[i]);
    q::SampleRuns runs;
    const q::DecodeResult r =
        q::DecodeReadBack({bytes.data(), bytes.size(), q::kRunLengthMarker, 1u << 30, false}, {6, 0}, runs);
    ASSERT_TRUE(r.ok);
    const int64_t before = 1 + 3 * int64_t(0x7FFFFFFE);
    EXPECT_EQ(r.triggerPosition, before);
    EXPECT_EQ(runs.End(), uint64_t(before) + 1);
    EXPECT_GT(r.triggerPosition, int64_t(UINT32_MAX));
}

TEST(Qx5200Protocol, TriggerWordAndReadWindow)
{
    // A memory of 1000 words with the write pointer at 50. Not wrapped, words 0 to 50 are read, 51
    // * 4 = 204 bytes.
    q::CaptureInfo info;
    info.last = 999;
    info.triggerAddress = 100;
    info.writeAddress = 50;
    info.triggered = true;
    EXPECT_EQ(q::TriggerInfoFor(info, 1).triggerWord, 100);
    EXPECT_EQ(q::ReadWindowFor(info, 1).byteCount, 204u);
    info.wrapped = true;
    // After a wrap the oldest word is the one after the write pointer, so reading starts at 51 and
    // address 100 becomes word 49 of the buffer. With 2 as the second argument both shift by one
    // more word: start 52, trigger word 48.
    EXPECT_EQ(q::TriggerInfoFor(info, 1).triggerWord, 49);  // (999 + 100 - 50) mod 1000
    EXPECT_EQ(q::TriggerInfoFor(info, 2).triggerWord, 48);
    EXPECT_EQ(q::ReadWindowFor(info, 1).startWord, 51u);
    EXPECT_EQ(q::ReadWindowFor(info, 2).startWord, 52u);
    EXPECT_EQ(q::ReadWindowFor(info, 1).byteCount, 4000u);
    info.compressed = true;
    info.offsetWord = 0x80000007;
    // The extra offset is taken from the offset word without its top bit.
    EXPECT_EQ(q::TriggerInfoFor(info, 1).extra, 7);
    info.triggered = false;
    // Without a trigger the word lies one past the last one read, so it can't be mistaken for a
    // recorded sample.
    EXPECT_EQ(q::TriggerInfoFor(info, 1).triggerWord, 1000);
    uint8_t pointers[16] = {0xFF, 0xFF, 0xFF, 0x7F};  // a last address far beyond the memory
    // The address is limited to the model's last word, 0x80000 - 1; otherwise a garbled reply
    // would ask for far more than the memory holds.
    EXPECT_EQ(q::ParseCapturePointers(pointers, k5532, 1).last, 0x7FFFFu);
}

// Writes the low byte first by shifting, so the buffer matches the device's order whatever the
// host's order is.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(w >> (8 * i)));
    return bytes;
}

TEST(Qx5200Decoders, PlainBufferDropsHeaderAndTrailer)
{
    // Each word holds its own index, so no two neighbours merge and every run value tells which
    // word it came from. Dropping two words at each end leaves 2 to 253, and trigger word 40
    // becomes position 38.
    std::vector<uint32_t> words(256);
    for (uint32_t i = 0; i < words.size(); ++i)
        words[i] = i;
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    q::SampleRuns runs;
    const q::DecodeResult r = q::DecodeReadBack({bytes.data(), bytes.size(), 0, 0, false}, {40, 0}, runs);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(runs.End(), 252u);
    EXPECT_EQ(runs.values.front(), 2u);
    EXPECT_EQ(runs.values.back(), 253u);
    EXPECT_EQ(r.triggerPosition, 38);
}

TEST(Qx5200Decoders, RunLengthWordsAndCarrier)
{
    constexpr uint32_t M = q::kRunLengthMarker;
    // header, header, A, run 5, B (channel 31 in carrier bit 0), C, trailer, trailer
    const auto bytes = Words({0, 0, 0x10, M | 5, 0x21, 0x30, 0, 0});
    q::SampleRuns runs;
    const q::DecodeResult r = q::DecodeReadBack({bytes.data(), bytes.size(), M, 1, false}, {5, 2}, runs);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(runs.values, (gen1::RunArray<uint32_t>{0x10, 0x80000020, 0x30}));
    // The ends start with 0, so there is one more entry than values and run i covers ends[i] up
    // to, but not including, ends[i + 1]. A count includes the sample before it: the count 5 makes
    // A last five samples, not six.
    EXPECT_EQ(runs.ends, (gen1::RunArray<uint64_t>{0, 5, 6, 7}));
    EXPECT_EQ(r.triggerPosition, 6 + 2);  // words 2..4 cover positions 0..5; e = 2
    // the trigger on the first sample word, or on a leading count word, is position 0 (+ e)
    for (int64_t t : {2, 1, 0})
        EXPECT_EQ(q::DecodeReadBack({bytes.data(), bytes.size(), M, 1, false}, {t, 3}, runs).triggerPosition, 3) << t;
}

TEST(Qx5200Decoders, DoubleRatePairs)
{
    constexpr uint32_t M = q::kRunLengthMarker;
    const auto plain = Words({1, 1, 2, 3});
    q::SampleRuns runs;
    // The three extra bytes in the size do not make a whole word and must be ignored.
    EXPECT_EQ(q::DecodeReadBack({plain.data(), plain.size() + 3, 0, 0, true}, {3, 0}, runs).triggerPosition, 3);
    EXPECT_EQ(runs.ends, (gen1::RunArray<uint64_t>{0, 2, 3, 4}));
    // leading run pair skipped; first pair opens two runs; equal pair then 3 repeats
    const auto rle = Words({M | 9, M | 9, 4, 4, 5, 5, M | 4, M | 4, 6, 7});
    const q::DecodeResult r = q::DecodeReadBack({rle.data(), rle.size(), M, 1u << 31, true}, {8, 0}, runs);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(runs.values, (gen1::RunArray<uint32_t>{4, 4, 5, 6, 7}));
    // The equal words of the first pair stay two runs of one sample. The pair of fives lasts (1 +
    // 3) * 2 = 8 samples, from 2 up to 10.
    EXPECT_EQ(runs.ends, (gen1::RunArray<uint64_t>{0, 1, 2, 10, 11, 12}));
    EXPECT_EQ(r.triggerPosition, 10);
    struct Case {
        int64_t t;
        int64_t position;
    } firstPair[] = {{2, 0}, {3, 1}, {4, 2}, {5, 3}, {7, 7}};  // words 2 and 3 are the first pair
    // A trigger may fall on a count word: word 6 stands for three samples, 4 to 6, so word 7
    // begins at position 7.
    for (const Case& c : firstPair)
        EXPECT_EQ(q::DecodeReadBack({rle.data(), rle.size(), M, 1u << 31, true}, {c.t, 0}, runs).triggerPosition,
                  c.position)
            << c.t;
}

// A count word with no sample before it has nothing to repeat, four plain words are all header and
// trailer, and 7 bytes are less than one double-rate pair. After a refusal the runs are empty.
TEST(Qx5200Decoders, BuffersWithoutSamplesAreRefused)
{
    constexpr uint32_t M = q::kRunLengthMarker;
    const auto onlyRuns = Words({0, 0, M | 3, M | 3, 0, 0});
    const auto tooShort = Words({0, 0, 5, 0});
    q::SampleRuns runs;
    EXPECT_FALSE(q::DecodeReadBack({onlyRuns.data(), onlyRuns.size(), M, 1, false}, {0, 0}, runs).ok);
    EXPECT_FALSE(q::DecodeReadBack({tooShort.data(), tooShort.size(), 0, 0, false}, {0, 0}, runs).ok);
    EXPECT_FALSE(q::DecodeReadBack({onlyRuns.data(), 7, 0, 0, true}, {0, 0}, runs).ok);
    EXPECT_EQ(runs.End(), 0u);
}

// Gives each step its own mask bit and value, so a packed record shows which step it was taken
// from. Conditions and actions have more bits set than the hardware record keeps, which exposes
// the masking. The program type goes into the first step only, so count must be at least 1.
std::vector<uint8_t> Steps(int count, uint16_t kind)
{
    std::vector<uint8_t> steps(size_t(count) * q::kTriggerStepSize, 0);
    for (int i = 0; i < count; ++i) {
        uint8_t* s = &steps[size_t(i) * q::kTriggerStepSize];
        q::PutU32(s + q::kStepMask, 0x100u << i);
        q::PutU32(s + q::kStepValue, 0x100u << i);
        q::PutU32(s + q::kStepValue2, 0x11 * (i + 1));
        q::PutU32(s + q::kStepCount, 1000 + i);
        q::PutU16(s + q::kStepCondition, 0x1FFF);
        s[q::kStepThenStep] = uint8_t(i + 1);
        s[q::kStepThenAction] = 0xD5;
        s[q::kStepElseStep] = uint8_t(i);
        s[q::kStepElseAction] = 0xFF;
    }
    q::PutU16(&steps[q::kStepProgramType], kind);
    return steps;
}

TEST(Qx5200TriggerPacking, DefaultRecord)
{
    const auto steps = Steps(1, 0x0010);
    const auto hw = q::PackTriggerTable(steps.data(), 1);
    ASSERT_EQ(hw.size(), 32u);
    EXPECT_EQ(q::GetU32(&hw[0]), 0x100u);
    EXPECT_EQ(q::GetU32(&hw[8]), 0x11u);
    EXPECT_EQ(q::GetU32(&hw[12]), 1000u);
    EXPECT_EQ(hw[16], 0x77);  // bits 0-2 and 4-6; bits 3 and 7 zero
    EXPECT_EQ(hw[17], 0x7F);
    EXPECT_EQ(hw[20], 1);
    // The action 0xD5 loses its two top bits, and so does 0xFF in the else action below.
    EXPECT_EQ(hw[21], 0x15);  // bits 0-5
    EXPECT_EQ(hw[25], 0x3F);
    EXPECT_EQ(hw[18] | hw[19] | hw[22] | hw[23] | hw[26] | hw[31], 0);
}

TEST(Qx5200TriggerPacking, EdgeKindsWithAndWithoutTheirThreeRecords)
{
    for (uint16_t kind : {uint16_t(2), uint16_t(4)}) {
        const auto three = Steps(3, kind);
        const auto hw = q::PackTriggerTable(three.data(), 3);
        ASSERT_EQ(hw.size(), 96u);
        // With all three records present, the first hardware record mixes two steps: the mask
        // comes from s1 and the value from s0. The second names itself as both next steps, and the
        // third is left zero.
        EXPECT_EQ(q::GetU32(&hw[0]), 0x200u);  // s1's mask
        EXPECT_EQ(q::GetU32(&hw[8]), 0x100u);  // s0's value
        EXPECT_EQ(hw[16], 0xF7);
        EXPECT_EQ(hw[17], 1);
        EXPECT_EQ(hw[32 + 20], 1);
        EXPECT_EQ(hw[32 + 24], 1);
        EXPECT_EQ(std::count(hw.begin() + 64, hw.end(), 0), 32);
        // fewer records than the kind needs: packed one by one, nothing read or written beyond
        for (int count : {1, 2}) {
            const auto few = Steps(count, kind);
            const auto packed = q::PackTriggerTable(few.data(), count);
            ASSERT_EQ(packed.size(), size_t(count) * 32);
            EXPECT_EQ(q::GetU32(&packed[0]), 0x100u);
        }
    }
}

TEST(Qx5200TriggerPacking, StateMachineAndDataCount)
{
    const auto machine = Steps(2, 0x2000);
    auto hw = q::PackTriggerTable(machine.data(), 2);
    // Mask and value are the same single bit 0x100 here, so nothing is left once the value bits
    // are taken out.
    EXPECT_EQ(q::GetU32(&hw[8]), 0u);  // s0's mask without its value bits
    EXPECT_EQ(hw[16], 0xF7);
    EXPECT_EQ(hw[32 + 17] & 0x40, 0);
    auto wide = Steps(2, 0x2000);
    // The special packing of the first record depends on its mask having one channel; with two,
    // the condition byte returns to the default 0x77.
    q::PutU32(&wide[0], 0x3);  // two channels: packed by default
    hw = q::PackTriggerTable(wide.data(), 2);
    EXPECT_EQ(hw[16], 0x77);
    const auto count = Steps(4, 0x0800);
    hw = q::PackTriggerTable(count.data(), 4);
    EXPECT_EQ(hw[3 * 32 + 24], 3);
    EXPECT_TRUE(q::PackTriggerTable(count.data(), 0).empty());
    // An empty result is how the packer refuses a table: zero records, or more than the 256 that
    // fit.
    EXPECT_TRUE(q::PackTriggerTable(count.data(), 257).empty());
}

}  // namespace
