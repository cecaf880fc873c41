// The runner hosts the built SPI.plu and ModBus.plu from the plug-in folder: the simulated
// analyzer's SPI-like traffic and its ModBus RTU exchange decode to the words its generator sends; a
// raw file and a synthesised capture too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "Captures.h"
#include "ChangeFinder.h"
#include "GroupChecks.h"
#include "ItemListing.h"
#include "ItemWriter.h"
#include "PlugHost.h"
#include "SignalSynth.h"

namespace {

const std::string kSpiPlug = std::string(VYN_PLUG_DIR) + "/SPI.plu";
const std::string kModBusPlug = std::string(VYN_PLUG_DIR) + "/ModBus.plu";

std::map<std::string, std::vector<std::string>> WordsByRow(CPlugHost& host)
{
    std::map<std::string, std::vector<std::string>> words;
    for (const DecodedItem& item : host.Items())
        words[host.Rows().Rows[item.row].Name].push_back(item.text);
    return words;
}

// ModBus over `rounds` rounds of the simulated analyzer's serial traffic (212 bits of 1736 ticks
// each, at the plug-in's default 115200 baud RTU): requests on channel 15, answers read from
// `responseBus`; analyzed.
void AnalyzeSimulatedModBus(CPlugHost& host, int rounds, const char* responseBus)
{
    ASSERT_TRUE(host.Load(kModBusPlug)) << host.Error();
    host.SetCapture(SimulatedCapture(rounds * 212 * 1736), kSimulatedRate, 32);
    ASSERT_TRUE(host.SetSetting("requestBus", "15")) << host.Error();
    ASSERT_TRUE(host.SetSetting("responseBus", responseBus)) << host.Error();
    ASSERT_TRUE(host.Analyze()) << host.Error();
}

TEST(PlugRun, SimulatedAnalyzerSpiTrafficDecodesToTheGeneratorsWords)
{
    CPlugHost host;
    ASSERT_TRUE(host.Load(kSpiPlug)) << host.Error();
    // The simulated QX5532 drives CS, SCK, MOSI, MISO on channels 11 to 14, mode 0, MSB first;
    // one round of its traffic is 60 steps of 24 ticks.
    host.SetCapture(SimulatedCapture(2 * 60 * 24), kSimulatedRate, 32);
    for (const auto& [field, value] : {std::pair{"chipSelectChoice", "12"},
                                       {"clockBus", "12"},
                                       {"mosiBus", "13"},
                                       {"misoBus", "14"},
                                       {"bitOrder", "msb"}})
        ASSERT_TRUE(host.SetSetting(field, value)) << host.Error();
    ASSERT_TRUE(host.Analyze()) << host.Error();
    ASSERT_EQ(host.Rows().Count, 2);
    auto words = WordsByRow(host);
    EXPECT_EQ(words["MOSI"], (std::vector<std::string>{"0x9F", "0x00", "0x55", "0x9F", "0x00", "0x55"}));
    EXPECT_EQ(words["MISO"], (std::vector<std::string>{"0xFF", "0xC2", "0xAA", "0xFF", "0xC2", "0xAA"}));
}

TEST(PlugRun, SimulatedAnalyzerSerialLinesDecodeAsAModBusExchange)
{
    CPlugHost host;
    ASSERT_NO_FATAL_FAILURE(AnalyzeSimulatedModBus(host, 2, "25"));  // answers on channel 25
    auto words = WordsByRow(host);
    auto bytes = [&](const char* row) {
        std::vector<std::string> data;
        for (const std::string& word : words[row])
            if (word.rfind("0x", 0) == 0) data.push_back(word);
        return data;
    };
    const std::vector<std::string> request = {"0x01", "0x03", "0x00", "0x00", "0x00", "0x01", "0x84", "0x0A"};
    const std::vector<std::string> response = {"0x01", "0x03", "0x02", "0x00", "0x2A", "0x39", "0x9B"};
    std::vector<std::string> twice = request;
    twice.insert(twice.end(), request.begin(), request.end());
    EXPECT_EQ(bytes("Request"), twice);
    twice = response;
    twice.insert(twice.end(), response.begin(), response.end());
    EXPECT_EQ(bytes("Response"), twice);
    // each line's frames: address, function, data and the CRC as it came
    EXPECT_EQ(std::count(words["ModeBusREQ"].begin(), words["ModeBusREQ"].end(), "CRC:0x840A"), 2);
    EXPECT_EQ(std::count(words["ModeBusRSP"].begin(), words["ModeBusRSP"].end(), "CRC:0x399B"), 2);
}

TEST(PlugRun, RawSampleFileAndSynthesisedCaptureAgree)
{
    CSignalBuilder signal(4);
    SerialTiming timing;
    timing.mode = 3;
    const LONGLONG end = AddSerialWords(signal, {0, 1, 2, 3}, timing, {{0x12, 0x34}, {0xAB, 0xCD}}, 0);
    auto synthesised = signal.Build(end);
    // The same samples as a raw file of one byte a sample.
    const auto path = std::filesystem::temp_directory_path() / "plugrun_test_raw.bin";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (LONGLONG n = 0; n < end; ++n) {
            const unsigned char sample = static_cast<unsigned char>(synthesised->Source().GetSample(n).Words[0]);
            std::fwrite(&sample, 1, 1, f);
        }
        std::fclose(f);
    }
    std::string error;
    auto raw = LoadRawCapture(path.string(), 4, &error);
    std::filesystem::remove(path);
    ASSERT_TRUE(raw) << error;
    std::vector<std::string> decoded[2];
    for (int i = 0; i < 2; ++i) {
        CPlugHost host;
        ASSERT_TRUE(host.Load(kSpiPlug)) << host.Error();
        if (i == 0)
            host.SetCapture(std::move(synthesised), 1e6, 4);
        else
            host.SetCapture(std::move(raw), 1e6, OneBusPerChannel(4));
        for (const auto& [field, value] : {std::pair{"chipSelectChoice", "1"}, {"mode", "3"}, {"bitOrder", "msb"}})
            ASSERT_TRUE(host.SetSetting(field, value)) << host.Error();
        ASSERT_TRUE(host.Analyze());
        for (const DecodedItem& item : host.Items())
            decoded[i].push_back(std::to_string(item.start) + " " + item.text);
    }
    EXPECT_EQ(decoded[0].size(), 4u);
    EXPECT_EQ(decoded[0], decoded[1]);
}

// Samples whose channels change at different paces (channel c every c+1 samples, some never).
std::vector<unsigned char> PacedSamples(int channels, LONGLONG samples)
{
    const size_t unit = static_cast<size_t>((channels + 7) / 8);
    std::vector<unsigned char> bytes(unit * static_cast<size_t>(samples), 0);
    for (LONGLONG n = 0; n < samples; ++n)
        for (int c = 0; c < channels; c += 3)
            if ((n / (c + 1)) % 2 == 1) bytes[static_cast<size_t>(n) * unit + c / 8] |= 1u << (c % 8);
    return bytes;
}

TEST(PlugRun, RunsFromRawSamplesAnswerAsTheSamplesDo)
{
    struct Case {
        int channels;
        LONGLONG samples;
    };
    for (const Case& c : {Case{4, 9000}, Case{12, 700}, Case{20, 600}, Case{40, 500}, Case{48, 400}, Case{256, 300}}) {
        const std::vector<unsigned char> bytes = PacedSamples(c.channels, c.samples);
        std::string error;
        auto runs = RunCaptureFromSamples(bytes.data(), bytes.size(), c.channels, &error);
        ASSERT_TRUE(runs) << error;
        auto reference = CaptureFromRawSamples(bytes.data(), bytes.size(), c.channels);
        ASSERT_EQ(runs->End(), c.samples);
        for (LONGLONG n = 0; n < c.samples; ++n)
            ASSERT_EQ(runs->Source().GetSample(n), reference->Source().GetSample(n)) << c.channels << " at " << n;
        // Walks both ways under masks of a fast, a slow and a never-changing channel.
        for (int channel : {0, 3, 1, c.channels - 1}) {
            ChannelMask mask;
            mask.set(static_cast<size_t>(channel));
            for (bool forward : {true, false}) {
                LONGLONG ours = forward ? 0 : c.samples - 1, theirs = ours;
                for (int step = 0; step < 5000; ++step) {
                    const LONGLONG before = ours;
                    if (forward) {
                        runs->Source().NextChange(&ours, mask);
                        reference->Source().NextChange(&theirs, mask);
                    } else {
                        runs->Source().PrevChange(&ours, mask);
                        reference->Source().PrevChange(&theirs, mask);
                    }
                    ASSERT_EQ(ours, theirs) << c.channels << " channel " << channel << " step " << step;
                    if (ours == before) break;
                }
            }
        }
    }
    std::string error;
    const unsigned char odd[3] = {1, 2, 3};
    EXPECT_EQ(RunCaptureFromSamples(odd, 3, 16, &error), nullptr);
    EXPECT_EQ(error, "not a whole number of 2-byte samples");
}

// Raw samples of `channels` channels in which channel c flips at each sample with the chance
// flips[c % flips.size()]; the bits above the last channel are random noise.
std::vector<unsigned char> RandomSamples(int channels, size_t samples, const std::vector<double>& flips, unsigned seed)
{
    const size_t unit = static_cast<size_t>((channels + 7) / 8);
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(unit * samples);
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(random());
    std::vector<bool> level(static_cast<size_t>(channels), false);
    for (size_t n = 0; n < samples; ++n)
        for (int c = 0; c < channels; ++c) {
            if (std::bernoulli_distribution(flips[static_cast<size_t>(c) % flips.size()])(random))
                level[static_cast<size_t>(c)] = !level[static_cast<size_t>(c)];
            unsigned char& byte = bytes[n * unit + static_cast<size_t>(c) / 8];
            const auto bit = static_cast<unsigned char>(1u << (c % 8));
            byte = static_cast<unsigned char>(level[static_cast<size_t>(c)] ? byte | bit : byte & ~bit);
        }
    return bytes;
}

// Sample n read straight from the bytes, a channel at a time.
ChannelMask SampleFromBytes(const std::vector<unsigned char>& bytes, int channels, size_t n)
{
    const size_t unit = static_cast<size_t>((channels + 7) / 8);
    ChannelMask sample;
    for (int c = 0; c < channels; ++c)
        if ((bytes[n * unit + static_cast<size_t>(c) / 8] >> (c % 8)) & 1) sample.set(static_cast<size_t>(c));
    return sample;
}

bool DifferUnder(const ChannelMask& a, const ChannelMask& b, const ChannelMask& mask)
{
    for (int w = 0; w < ChannelMask::kWords; ++w)
        if (((a.Words[w] ^ b.Words[w]) & mask.Words[w]) != 0) return true;
    return false;
}

// The loader's runs against a reading of the file sample by sample: every sample, the run count
// of each group of 32 channels, and the change walks both ways under busy, rare and quiet channels.
TEST(PlugRun, CountBitsCountsEveryBitOfTheWord)
{
    const auto oneByOne = [](uint64_t word) {
        int ones = 0;
        for (; word != 0; word >>= 1)
            ones += static_cast<int>(word & 1);
        return ones;
    };
    std::vector<uint64_t> words = {0,
                                   ~uint64_t{0},
                                   1,
                                   uint64_t{1} << 63,
                                   0x8000000000000001u,
                                   uint64_t{0xFF} << 28,
                                   0x5555555555555555u,
                                   0xAAAAAAAAAAAAAAAAu,
                                   0x00000000FFFFFFFFu};
    std::mt19937_64 random(11);
    for (int k = 0; k < 200; ++k)
        words.push_back(random() & random());
    for (uint64_t word : words)
        EXPECT_EQ(CountBits(word), oneByOne(word)) << std::hex << word;
}

TEST(PlugRun, RunsFromRawSamplesMatchASampleBySampleReading)
{
    struct Case {
        const char* name;
        int channels;
        std::vector<size_t> sizes;
        std::vector<double> flips;
        bool changeAtLast;  // everything quiet but the last sample
    };
    const std::vector<size_t> chunkEdges = {1, 2, 3, 63, 64, 65, 66, 127, 128, 129, 130};
    const Case cases[] = {
        {"busy, rare and quiet channels of one byte", 4, {5000}, {0.5, 0.25, 0.002, 0}, false},
        {"every sample a change", 8, {1000}, {1}, false},
        {"no change", 16, {777}, {0}, false},
        {"odd sizes around the search's steps", 1, chunkEdges, {0.5}, false},
        {"odd sizes of two-byte samples", 16, chunkEdges, {0.3, 0}, false},
        {"odd sizes of four-byte samples", 32, chunkEdges, {0.3, 0}, false},
        {"two-byte samples", 12, {4099}, {0.5, 0.001, 0.1}, false},
        {"three-byte samples", 20, {3001}, {0.4, 0.002}, false},
        {"four-byte samples", 32, {2050}, {0.3, 0, 0.01}, false},
        {"five-byte samples, two groups", 40, {1500}, {0.5, 0.01}, false},
        {"rare changes of one byte", 1, {20000}, {0.003}, false},
        {"rare changes of two-byte samples", 16, {9000}, {0.002, 0}, false},
        {"rare changes of four-byte samples", 32, {9000}, {0.0005}, false},
        {"a change at the last sample", 8, {2, 64, 65, 1000}, {0}, true},
        {"a change at the last four-byte sample", 32, {2, 64, 65, 1000}, {0}, true},
    };
    unsigned seed = 1;
    for (const Case& c : cases)
        for (const size_t samples : c.sizes) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(samples) + " samples");
            std::vector<unsigned char> bytes = RandomSamples(c.channels, samples, c.flips, ++seed);
            if (c.changeAtLast) bytes[bytes.size() - 1] ^= 0x80;
            // Runs from the samples all at once and a stretch at a time as a file is read, and the
            // samples kept.
            struct Loading {
                CaptureForm form;
                size_t stretch;
            };
            for (const Loading loading :
                 {Loading{CaptureForm::Runs, 0}, Loading{CaptureForm::Runs, 1}, Loading{CaptureForm::Runs, 7},
                  Loading{CaptureForm::Runs, 65}, Loading{CaptureForm::Runs, 200}, Loading{CaptureForm::Samples, 0}}) {
                const size_t stretch = loading.stretch;
                SCOPED_TRACE(loading.form == CaptureForm::Samples ? "samples kept"
                                                                  : "stretches of " + std::to_string(stretch));
                std::string error;
                auto runs =
                    RunCaptureFromSamples(bytes.data(), bytes.size(), c.channels, &error, stretch, loading.form);
                ASSERT_TRUE(runs) << error;
                ASSERT_EQ(runs->KeepsSamples(), loading.form == CaptureForm::Samples);
                ASSERT_EQ(runs->End(), static_cast<LONGLONG>(samples));
                std::vector<ChannelMask> reference;
                for (size_t n = 0; n < samples; ++n)
                    reference.push_back(SampleFromBytes(bytes, c.channels, n));
                size_t expectedRuns = 0;
                for (int group = 0; group * 32 < c.channels; ++group) {
                    expectedRuns += 1;
                    for (size_t n = 1; n < samples; ++n)
                        expectedRuns += reference[n].Words[group] != reference[n - 1].Words[group];
                }
                EXPECT_EQ(runs->Runs(), expectedRuns);
                for (size_t n = 0; n < samples; ++n)
                    ASSERT_EQ(runs->Source().GetSample(static_cast<LONGLONG>(n)), reference[n]) << "at " << n;
                // Jumps anywhere and short steps both ways, as two walks over one group's lines ask.
                std::mt19937 steps(seed);
                const LONGLONG last = static_cast<LONGLONG>(samples) - 1;
                for (LONGLONG k = 0, at = 0; k < 3000; ++k) {
                    const LONGLONG step = static_cast<LONGLONG>(steps() % 41) - 20;
                    at = k % 5 == 0 ? static_cast<LONGLONG>(steps() % samples)
                                    : std::clamp(at + step, LONGLONG{0}, last);
                    ASSERT_EQ(runs->Source().GetSample(at), reference[static_cast<size_t>(at)]) << "at " << at;
                }
                ChannelMask all;
                for (int channel = 0; channel < c.channels; ++channel)
                    all.set(static_cast<size_t>(channel));
                for (const ChannelMask& mask : {all, ChannelMask().set(0), ChannelMask().set(2),
                                                ChannelMask().set(static_cast<size_t>(c.channels - 1))}) {
                    std::vector<LONGLONG> changes, forward, backward;
                    for (size_t n = 1; n < samples; ++n)
                        if (DifferUnder(reference[n], reference[n - 1], mask))
                            changes.push_back(static_cast<LONGLONG>(n));
                    for (LONGLONG at = 0, before = -1; at != before;) {
                        before = at;
                        runs->Source().NextChange(&at, mask);
                        if (at != before) forward.push_back(at);
                    }
                    for (LONGLONG at = static_cast<LONGLONG>(samples) - 1, before = -1; at != before;) {
                        before = at;
                        runs->Source().PrevChange(&at, mask);
                        if (at != before) backward.push_back(at + 1);
                    }
                    std::reverse(backward.begin(), backward.end());
                    EXPECT_EQ(forward, changes);
                    // Backwards the source does not report a stretch that ends at sample 0.
                    if (!changes.empty() && changes.front() == 1) changes.erase(changes.begin());
                    EXPECT_EQ(backward, changes);
                }
            }
        }
}

// Each group's own searches, in both forms a capture is kept in, against the samples: NextChange,
// PrevChange and batches of changes from positions at the edges of the summaries' blocks (64 runs
// or 1024 samples, 64 blocks a super-block), around the changes, at the capture's end and
// anywhere, under masks of busy lines, of lines quiet across many blocks and of lines that never
// change; and a walk batch after batch, each going on from the last one's end.
TEST(PlugRun, CaptureGroupsSearchAsTheSamplesDo)
{
    struct Case {
        const char* name;
        int channels;
        size_t samples;
        std::vector<double> flips;
        bool blockEdgeLine = false;  // channel 1 changes only at blocks' first samples
    };
    const Case cases[] = {
        {"a clock beside lines quiet for many blocks", 4, 200000, {0.4, 0.00002, 0, 0.001}},
        {"two-byte words", 12, 70000, {0.3, 0.0001, 0}},
        {"three-byte words", 20, 40000, {0.2, 0, 0.00005}},
        {"four-byte words", 32, 70000, {0.1, 0, 0.0001, 0.00001}},
        {"groups of four and one bytes", 40, 30000, {0.3, 0.0002, 0}},
        {"groups of four, four and three bytes", 88, 20000, {0.05, 0, 0.0003}},
        {"a line that changes only at blocks' first samples", 8, 140000, {0.3, 0, 0}, true},
        // A group where one line alone changes keeps two values for all its runs.
        {"one busy line among still ones", 8, 140000, {0, 0.2, 0, 0, 0, 0, 0, 0}},
        {"one busy line in three-byte words", 20, 70000, {0, 0, 0.3, 0, 0, 0, 0, 0, 0, 0,
                                                          0, 0, 0,   0, 0, 0, 0, 0, 0, 0}},
    };
    unsigned seed = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = RandomSamples(c.channels, c.samples, c.flips, ++seed);
        if (c.blockEdgeLine)  // channel 1 high from sample 1024 to 2047 and from 131072 (a super-block's first) on
            for (size_t n = 0; n < c.samples; ++n)
                bytes[n] = static_cast<unsigned char>((bytes[n] & ~2u) | ((n / 1024 == 1 || n >= 131072) ? 2u : 0u));
        std::vector<ChannelMask> reference;
        for (size_t n = 0; n < c.samples; ++n)
            reference.push_back(SampleFromBytes(bytes, c.channels, n));
        const auto end = static_cast<LONGLONG>(c.samples);
        std::vector<LONGLONG> positions;
        for (const LONGLONG edge :
             {LONGLONG{0}, LONGLONG{1}, LONGLONG{63}, LONGLONG{64}, LONGLONG{65}, LONGLONG{1023}, LONGLONG{1024},
              LONGLONG{1025}, LONGLONG{4095}, LONGLONG{4096}, LONGLONG{65535}, LONGLONG{65536}, LONGLONG{65537},
              end - 1025, end - 1024, end - 65, end - 64, end - 2, end - 1})
            if (edge < end) positions.push_back(edge);
        std::mt19937 random(seed);
        for (int k = 0; k < 150; ++k)
            positions.push_back(static_cast<LONGLONG>(random() % c.samples));
        for (const CaptureForm form : {CaptureForm::Runs, CaptureForm::Samples}) {
            SCOPED_TRACE(form == CaptureForm::Runs ? "runs" : "samples kept");
            std::string error;
            auto capture = RunCaptureFromSamples(bytes.data(), bytes.size(), c.channels, &error, 0, form);
            ASSERT_TRUE(capture) << error;
            ASSERT_EQ(capture->Groups(), static_cast<size_t>((c.channels + 31) / 32));
            for (size_t g = 0; g < capture->Groups(); ++g) {
                SCOPED_TRACE("group " + std::to_string(g));
                CCaptureGroup& group = capture->Group(g);
                const int groupChannels = std::min(32, c.channels - static_cast<int>(g) * 32);
                std::vector<DWORD> words;
                for (const ChannelMask& sample : reference)
                    words.push_back(sample.Words[g]);
                for (size_t n = 0; n < c.samples; ++n)
                    ASSERT_EQ(group.GetSample(static_cast<LONGLONG>(n)), words[n]) << "at " << n;
                const DWORD all = groupChannels == 32 ? ~DWORD{0} : (DWORD{1} << groupChannels) - 1;
                // Every channel's pace is in the flips table: the first few channels cover it.
                std::vector<DWORD> masks = {all, 0x6 & all};
                for (int channel = 0; channel < std::min(groupChannels, 5); ++channel)
                    masks.push_back(DWORD{1} << channel);
                for (const DWORD mask : masks) {
                    SCOPED_TRACE("mask " + std::to_string(mask));
                    std::vector<LONGLONG> changes;  // samples that differ under mask from the one before
                    for (size_t n = 1; n < c.samples; ++n)
                        if (((words[n] ^ words[n - 1]) & mask) != 0) changes.push_back(static_cast<LONGLONG>(n));
                    std::vector<LONGLONG> asked = positions;
                    for (size_t k = 0; k < std::min<size_t>(changes.size(), 20); ++k)
                        for (const LONGLONG around : {changes[k] - 1, changes[k], changes[k] + 1})
                            asked.push_back(std::clamp(around, LONGLONG{0}, end - 1));
                    for (const LONGLONG from : asked) {
                        ExpectSearchesFrom(group, mask, changes, from);
                        const auto next = std::upper_bound(changes.begin(), changes.end(), from);
                        for (const int count : {1, 3, 64, 1000}) {
                            std::vector<LONGLONG> found(static_cast<size_t>(count));
                            std::vector<DWORD> samples(static_cast<size_t>(count));
                            LONGLONG at = from;
                            const int got = group.NextChanges(&at, mask, found.data(), samples.data(), count);
                            const auto expected = std::min<LONGLONG>(count, changes.end() - next);
                            ASSERT_EQ(got, expected) << count << " changes from " << from;
                            for (int k = 0; k < got; ++k) {
                                ASSERT_EQ(found[k], next[k]) << "change " << k << " of a batch from " << from;
                                ASSERT_EQ(samples[k], words[static_cast<size_t>(found[k])]) << "at " << found[k];
                            }
                            ASSERT_EQ(at, got == 0 ? from : found[got - 1]);
                        }
                    }
                    EXPECT_EQ(ChangesInBatches<7>(group, mask), changes);
                }
            }
        }
    }
}

// The loader keeps runs unless they take more room than the samples (a run costs two bytes and its
// group's word, and its block an eighth of a byte, a sample its bytes), as the first megabytes read
// show, and the samples are
// searched sixteen bytes at a time (one group of one, two or four bytes).
TEST(PlugRun, KeepsSamplesWhereRunsTakeMoreRoom)
{
    struct Case {
        const char* name;
        int channels;
        size_t samples;
        size_t busyFrom, busyTo;  // where a channel toggles every `period` samples
        size_t period;
        bool keepsSamples;
    };
    const size_t big = size_t{5} << 20;  // beyond the samples that choose
    const Case cases[] = {
        {"a toggle every sample", 1, 1000, 0, 1000, 1, true},
        {"a toggle every 3 one-byte samples: 3.1 bytes a run", 8, 6000, 0, 6000, 3, true},
        {"a toggle every 4 one-byte samples", 8, 8000, 0, 8000, 4, false},
        {"a toggle every four-byte sample: 6.1 bytes a run", 32, 2000, 0, 2000, 1, true},
        {"a toggle every 2 four-byte samples", 32, 3000, 0, 3000, 2, false},
        {"busy at first, quiet later", 1, big, 0, big / 2, 1, true},
        {"quiet at first, busy later", 1, big, big - big / 8, big, 2, false},
        {"a toggle every sample of three-byte samples, scanned a sample at a time", 24, 3000, 0, 3000, 1, false},
        {"a toggle every sample of five-byte samples, two groups", 40, 3000, 0, 3000, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t unit = static_cast<size_t>((c.channels + 7) / 8);
        std::vector<unsigned char> bytes(c.samples * unit, 0);
        for (size_t n = c.busyFrom; n < c.busyTo; ++n)
            bytes[n * unit] = static_cast<unsigned char>((n - c.busyFrom) / c.period % 2);
        std::string error;
        auto capture = RunCaptureFromSamples(bytes.data(), bytes.size(), c.channels, &error);
        ASSERT_TRUE(capture) << error;
        EXPECT_EQ(capture->KeepsSamples(), c.keepsSamples);
        LONGLONG at = static_cast<LONGLONG>(c.busyTo) - 1;
        ChannelMask mask;
        capture->Source().PrevChange(&at, mask.set(0));
        EXPECT_EQ(at, static_cast<LONGLONG>(c.busyTo - (c.busyTo - c.busyFrom - 1) % c.period) - 2);
    }
}

// A file larger than one read, of samples whose size does not divide the reads: the same runs
// as the samples taken from memory at once, whether built into runs or kept as samples.
TEST(PlugRun, ReadsALargeFileAStretchAtATime)
{
    const int channels = 24;
    const size_t samples = 900000;  // more than one read of kept samples too
    const std::vector<unsigned char> bytes = RandomSamples(channels, samples, {0.3, 0.01, 0}, 7);
    const auto path = std::filesystem::temp_directory_path() / "plugrun_test_large.bin";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    std::string error;
    auto whole = RunCaptureFromSamples(bytes.data(), bytes.size(), channels, &error, 0, CaptureForm::Runs);
    ASSERT_TRUE(whole) << error;
    for (const CaptureForm form : {CaptureForm::Runs, CaptureForm::Samples}) {
        SCOPED_TRACE(form == CaptureForm::Runs ? "runs" : "samples kept");
        auto read = LoadRawCapture(path.string(), channels, &error, form);
        ASSERT_TRUE(read) << error;
        ASSERT_EQ(read->End(), whole->End());
        EXPECT_EQ(read->Runs(), whole->Runs());
        for (LONGLONG n = 0; n < read->End(); ++n)
            ASSERT_EQ(read->Source().GetSample(n), whole->Source().GetSample(n)) << "at " << n;
    }
    std::filesystem::remove(path);
}

TEST(PlugRun, BusesFromTheCommandLine)
{
    struct Case {
        const char* text;
        bool parses;
        ChannelMask mask;
        const char* error;
    };
    ChannelMask data;
    data.set(2), data.set(5), data.set(3);
    const Case cases[] = {
        {"DATA=2,5,3", true, data, ""},
        {"DATA=", false, {}, "--bus wants NAME=c,c,... (channel numbers), not \"DATA=\""},
        {"=1", false, {}, "--bus wants NAME=c,c,... (channel numbers), not \"=1\""},
        {"D=1,x", false, {}, "--bus D=1,x: \"x\" is not a channel of 0..7"},
        {"D=8", false, {}, "--bus D=8: \"8\" is not a channel of 0..7"},
        {"D=1,1", false, {}, "--bus D=1,1: channel 1 given twice"},
    };
    for (const Case& c : cases) {
        PlugBusEntry bus;
        std::string error;
        EXPECT_EQ(ParseBus(c.text, 8, &bus, &error), c.parses) << c.text;
        EXPECT_EQ(error, c.error);
        if (c.parses) {
            EXPECT_EQ(bus.Mask, c.mask) << c.text;
        }
    }
}

// A plug-in without its own item list: its items are read off its Draw, a window at a time, so a
// short pulse far into a long capture keeps its label.
TEST(PlugRun, DrawnItemsDoNotDependOnTheCapturesLength)
{
    CPlugHost host;
    ASSERT_TRUE(host.Load(std::string(VYN_TEST_PLUG_DIR) + "/OlderBasePulse.plu")) << host.Error();
    const LONGLONG end = LONGLONG{1} << 31;
    CSignalBuilder signal(1);
    signal.Set(0, end - 1000, true);
    signal.Set(0, end - 999, false);
    host.SetCapture(signal.Build(end), 1e6, 1);
    ASSERT_TRUE(host.Analyze()) << host.Error();
    const std::vector<DecodedItem> items = host.Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].start, end - 1000);
    EXPECT_EQ(items[0].text, "P");
}

// The lines of items as printf forms them (TSV: the header first, texts and row names escaped).
std::string PrintfLines(const std::vector<DecodedItemView>& items, const PlugRowList& rows, bool tsv)
{
    std::string lines = tsv ? "row\ttype\tvalue\tstart\tend\ttext\n" : "";
    auto escaped = [tsv](std::string text) {
        if (tsv)
            for (const auto& [from, to] : {std::pair{"\\", "\\\\"}, {"\t", "\\t"}, {"\n", "\\n"}, {"\r", "\\r"}})
                for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += 2)
                    text.replace(at, 1, to);
        return text;
    };
    for (const DecodedItemView& item : items) {
        const std::string row = escaped(item.row >= 0 && item.row < rows.Count ? rows.Rows[item.row].Name : "?");
        const std::string text = escaped(item.text);
        std::vector<char> line(text.size() + row.size() + 200);
        if (tsv)
            std::snprintf(line.data(), line.size(), "%s\t%d\t%d\t%lld\t%lld\t%s\n", row.c_str(), item.type, item.value,
                          static_cast<long long>(item.start), static_cast<long long>(item.end), text.c_str());
        else
            std::snprintf(line.data(), line.size(), "%lld-%lld %s: %s\n", static_cast<long long>(item.start),
                          static_cast<long long>(item.end), row.c_str(), text.c_str());
        lines += line.data();
    }
    return lines;
}

// What `write` writes to a file.
template <class Write>
std::string WrittenText(const Write& write)
{
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return {};
    EXPECT_TRUE(write(file));
    std::string written(static_cast<size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(written.data(), 1, written.size(), file), written.size());
    std::fclose(file);
    return written;
}

// What the writer prints for items against lines formed with printf: numbers of every length and
// sign, texts to escape, a text longer than the writer's block, an unknown row; in blocks of the
// usual size and in blocks a few lines long.
TEST(PlugRun, ItemLinesAsPrintfFormsThem)
{
    PlugRowList rows;
    rows.Count = 2;
    std::snprintf(rows.Rows[0].Name, sizeof rows.Rows[0].Name, "Data");
    std::snprintf(rows.Rows[1].Name, sizeof rows.Rows[1].Name, "A\tB");
    const std::string longText(700000, 'x');
    std::vector<DecodedItemView> items;
    std::vector<LONGLONG> numbers = {0,
                                     9,
                                     10,
                                     99,
                                     100,
                                     12345,
                                     -7,
                                     -100,
                                     99999999,
                                     100000000,
                                     999999999,
                                     1000000000,
                                     -12345678901,
                                     10000000000000000,
                                     123456789012345678,
                                     LLONG_MAX,
                                     LLONG_MIN,
                                     10203040506070809,
                                     9000000000000001,
                                     1000000000000000,
                                     987654321012345};
    // Every digit count, at its first and last number, either sign.
    for (LONGLONG power = 1; power <= LLONG_MAX / 10; power *= 10)
        for (const LONGLONG number : {power, 10 * power - 1, -power, 1 - 10 * power})
            numbers.push_back(number);
    for (const LONGLONG number : numbers)
        items.push_back(
            {0, static_cast<int>(number % 1000), static_cast<int>(number % 100000), number, number / 2, "0x1F"});
    // Items that start where the one before ended, across digit counts and signs.
    for (const auto& [start, end] : std::vector<std::pair<LONGLONG, LONGLONG>>{
             {-12, -1}, {-1, 9}, {9, 10}, {10, 99999}, {99999, 100000}, {100000, 100000}, {100000, LLONG_MAX}})
        items.push_back({0, 3, 4, start, end, "run"});
    items.push_back({1, INT_MIN, INT_MAX, 5, 6, "tab\there\nline\rback\\slash"});
    // Texts read eight bytes at a time (short ones in one or two words read overlapping): escapes
    // in a later word, at a word's edges, where only one of two overlapping words sees them, none.
    for (const char* text :
         {"Data:0x1F", "eight ch", "sixteen chars ok", "12345678\t2345678\\", "1234567\n", "123456789012345\r12", "\\",
          "a\tb", "ab\n", "abc\rdef", "ab\\c", "x", "12345678\t012", "1234\n6789abcdef", "\t2345678901234\n"})
        items.push_back({1, 1, 2, 7, 8, text});
    // Bytes above 0x7F (kept as they are) beside escapes, other control bytes (kept too).
    for (const char* text : {"\xC2\xB5s", "caf\xC3\xA9\\\xFF\xDC", "\x80\t\xFF", "\x01\x1F\x7F bell",
                             "\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\n"})
        items.push_back({1, 1, 2, 7, 8, text});
    // A byte to escape at every place of the texts of up to sixteen bytes (looked at in words).
    std::vector<std::string> placed;
    for (size_t length = 1; length <= 16; ++length)
        for (size_t at = 0; at < length; ++at) {
            std::string text(length, 'a');
            text[at] = "\t\n\r\\"[(length + at) % 4];
            placed.push_back(text);
        }
    for (const std::string& text : placed)
        items.push_back({1, 1, 2, 7, 8, text.c_str()});
    items.push_back({7, 1, 2, 3, 4, longText.c_str()});
    items.push_back({0, 1, 2, 3, 4, ""});
    for (const size_t blockBytes : {COrderedOutput::kBlockBytes, size_t{300}})
        for (const bool tsv : {true, false}) {
            const std::string written = WrittenText([&](std::FILE* file) {
                COrderedOutput output(file, 1, 1, blockBytes, 2);
                CItemWriter writer(output, 0, rows, tsv);
                writer.BeginPart(0);
                for (const DecodedItemView& item : items)
                    writer.Write(item);
                writer.EndPart();
                output.Close(0);
                return output.Finish();
            });
            EXPECT_TRUE(written == PrintfLines(items, rows, tsv))
                << (tsv ? "TSV" : "lines") << " in blocks of " << blockBytes << ": " << written.substr(0, 2000);
        }
}

// Parts handed by several producers at once, in blocks of every length, come out in the parts'
// order: producers that take turns at every block, parts without blocks, no parts at all.
TEST(PlugRun, OrderedOutputWritesThePartsInTheirOrder)
{
    struct Case {
        size_t parts;
        int producers;
        size_t blocksEach;
    } cases[] = {{40, 3, 1}, {40, 4, 2}, {7, 1, 1}, {1, 2, 3}, {0, 2, 1}};
    for (const Case& c : cases) {
        constexpr size_t kBlockBytes = 16;
        // Part k: k % 5 blocks (none for some), each its own letter, the last cut short by k % 3.
        auto partText = [](size_t part) {
            const size_t blocks = part % 5;
            return std::string(blocks > 0 ? blocks * kBlockBytes - part % 3 : 0, static_cast<char>('a' + part % 26));
        };
        std::string expected;
        for (size_t part = 0; part < c.parts; ++part)
            expected += partText(part);
        const std::string written = WrittenText([&](std::FILE* file) {
            COrderedOutput output(file, c.parts, c.producers, kBlockBytes, c.blocksEach);
            std::atomic<size_t> nextPart{0};
            auto produce = [&](int producer) {
                for (size_t part; (part = nextPart++) < c.parts;) {
                    output.BeginPart(producer, part);
                    const std::string text = partText(part);
                    for (size_t at = 0; at < text.size(); at += kBlockBytes) {
                        char* block = output.Take(producer);
                        const size_t bytes = std::min(kBlockBytes, text.size() - at);
                        std::memcpy(block, text.data() + at, bytes);
                        output.Hand(producer, part, block, bytes);
                    }
                    output.EndPart(producer, part);
                }
                output.Close(producer);
            };
            std::vector<std::thread> producers;
            for (int producer = 0; producer < c.producers; ++producer)
                producers.emplace_back(produce, producer);
            for (std::thread& producer : producers)
                producer.join();
            return output.Finish();
        });
        EXPECT_EQ(written, expected) << c.parts << " parts, " << c.producers << " producers";
    }
}

// ModBus lists its rows a part at a time: its listing in parts, on several threads, in blocks a
// few lines long or shorter than a line, is the whole listing, with rows of no items (the
// response line is quiet) and parts of one item.
TEST(PlugRun, ListingInPartsIsTheWholeListing)
{
    CPlugHost host;
    ASSERT_NO_FATAL_FAILURE(AnalyzeSimulatedModBus(host, 3, "30"));
    const std::optional<std::vector<LONGLONG>> counts = host.RowItemCounts();
    ASSERT_TRUE(counts);
    EXPECT_TRUE(std::count(counts->begin(), counts->end(), 0) > 0 &&
                *std::max_element(counts->begin(), counts->end()) > 20);
    const std::vector<DecodedItem> items = host.Items();
    std::vector<DecodedItemView> views;
    for (const DecodedItem& item : items)
        views.push_back({item.row, item.type, item.value, item.start, item.end, item.text.c_str()});
    struct Case {
        int threads;
        LONGLONG partItems;
        size_t blockBytes;
    } cases[] = {{1, ListingShape::kPartItems, COrderedOutput::kBlockBytes},
                 {3, 1, 64},
                 {2, 5, 256},
                 {4, 7, 1024},
                 {8, 1000, 200}};
    for (const bool tsv : {true, false})
        for (const Case& c : cases) {
            const std::string written = WrittenText([&](std::FILE* file) {
                return WriteItemListing(host, file, tsv, {c.threads, c.partItems, c.blockBytes});
            });
            EXPECT_TRUE(written == PrintfLines(views, host.Rows(), tsv))
                << c.threads << " threads, parts of " << c.partItems << ", blocks of " << c.blockBytes << ": "
                << written.substr(0, 2000);
        }
}

// Rows cut into parts of at most so many items, in order; a row without items has none.
TEST(PlugRun, RowsCutIntoParts)
{
    struct Case {
        std::vector<LONGLONG> counts;
        LONGLONG most;
        std::vector<RowPart> parts;
    } cases[] = {
        {{}, 4, {}},
        {{0, 0}, 4, {}},
        {{3}, 4, {{0, 0, 3}}},
        {{0, 9, 0, 4}, 4, {{1, 0, 4}, {1, 4, 8}, {1, 8, 9}, {3, 0, 4}}},
        {{2, 1}, 1, {{0, 0, 1}, {0, 1, 2}, {1, 0, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CutRows(c.counts, c.most), c.parts) << c.counts.size() << " rows, parts of " << c.most;
}

TEST(PlugRun, RefusesWhatItCannotRun)
{
    CPlugHost host;
    EXPECT_FALSE(host.Load("/nonexistent/Nothing.plu"));
    EXPECT_EQ(host.Error().rfind("cannot open /nonexistent/Nothing.plu: ", 0), 0u) << host.Error();
    std::string error;
    EXPECT_EQ(LoadRawCapture("/nonexistent/capture.bin", 8, &error), nullptr);
    EXPECT_FALSE(error.empty());
    ControlSetting setting;
    EXPECT_TRUE(ParseControlSetting("2035=#1", &setting));
    EXPECT_EQ(setting.id, 2035u);
    EXPECT_FALSE(ParseControlSetting("x=1", &setting));
}

}  // namespace
