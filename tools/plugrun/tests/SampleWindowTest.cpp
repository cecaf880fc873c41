// Samples read from a capture file a zone at a time: they answer as a copy of them does while the
// window's zones come and go, the memory they hold stays near the window's, the loader keeps a
// file's runs only while they take less than that window, and a file cut short after loading ends
// the program with its cause.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "RunCapture.h"
#include "SampleGroup.h"

namespace {

// A file of the bytes in the temporary folder, removed with the object; Open() gives a descriptor.
class CTempFile {
public:
    CTempFile(const std::string& name, const std::vector<unsigned char>& bytes)
        : m_path(std::filesystem::temp_directory_path() / name)
    {
        std::FILE* file = std::fopen(m_path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file == nullptr) return;
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }
    ~CTempFile() { std::filesystem::remove(m_path); }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

std::unique_ptr<CRunCapture> LoadFile(const CTempFile& file, size_t bytes, int channels, CaptureForm form,
                                      size_t zoneBytes, std::string* error)
{
    const int descriptor = ::open(file.Path().c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(descriptor, 0);
    auto capture = RunCaptureFromFile(descriptor, bytes, channels, error, form, zoneBytes);
    ::close(descriptor);  // a mapping outlives its descriptor
    return capture;
}

// Samples of `channels` channels: channel c flips at a sample with the chance flips[c % size].
std::vector<unsigned char> FlippingSamples(int channels, size_t samples, const std::vector<double>& flips,
                                           unsigned seed)
{
    const size_t unit = static_cast<size_t>((channels + 7) / 8);
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(unit * samples);
    std::vector<unsigned char> level(unit, 0);
    for (size_t n = 0; n < samples; ++n) {
        for (int c = 0; c < channels; ++c)
            if (std::bernoulli_distribution(flips[static_cast<size_t>(c) % flips.size()])(random))
                level[static_cast<size_t>(c) / 8] ^= static_cast<unsigned char>(1u << (c % 8));
        std::memcpy(&bytes[n * unit], level.data(), unit);
    }
    return bytes;
}

// Kilobytes of the process's own memory in use (RssAnon in /proc/self/status), where the window's
// zones lie.
long AnonymousKilobytes()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    long kilobytes = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "RssAnon:", 8) == 0) kilobytes = std::strtol(line + 8, nullptr, 10);
    std::fclose(status);
    return kilobytes;
}

// ThreadSanitizer keeps memory of its own beside every page touched: there the process's memory
// says nothing of the window's.
#if defined(__SANITIZE_THREAD__)
constexpr bool kMemoryTells = false;
#else
constexpr bool kMemoryTells = true;
#endif

// Zones of one page: the window reads zones in all the time, samples of three and five bytes
// across their boundaries; every answer as from a copy in memory.
TEST(SampleWindow, SamplesReadInZonesAnswerAsACopyWhileTheZonesComeAndGo)
{
    struct Case {
        const char* name;
        int channels;
        size_t samples;
        std::vector<double> flips;
    };
    const Case cases[] = {
        {"one-byte samples", 4, 300000, {0.3, 0.001, 0, 0.02}},
        {"three-byte samples", 20, 120000, {0.2, 0, 0.0005}},
        {"five-byte samples, two groups sharing the window", 40, 90000, {0.25, 0.002, 0}},
    };
    unsigned seed = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> bytes = FlippingSamples(c.channels, c.samples, c.flips, ++seed);
        const CTempFile file("plugrun_window_test.bin", bytes);
        std::string error;
        auto fromFile = LoadFile(file, bytes.size(), c.channels, CaptureForm::Samples, 4096, &error);
        ASSERT_TRUE(fromFile) << error;
        ASSERT_TRUE(fromFile->ReadsSamplesFromFile());
        auto copy = RunCaptureFromSamples(bytes.data(), bytes.size(), c.channels, &error, 0, CaptureForm::Samples);
        ASSERT_TRUE(copy) << error;
        ASSERT_FALSE(copy->ReadsSamplesFromFile());
        ISampleSource& ours = fromFile->Source();
        ISampleSource& theirs = copy->Source();
        const auto end = static_cast<LONGLONG>(c.samples);
        for (LONGLONG n = 0; n < end; n += 7)
            ASSERT_EQ(ours.GetSample(n), theirs.GetSample(n)) << "at " << n;
        std::mt19937 random(seed);
        for (int k = 0; k < 2000; ++k) {  // anywhere, back and forth across zones
            const auto n = static_cast<LONGLONG>(random() % c.samples);
            ASSERT_EQ(ours.GetSample(n), theirs.GetSample(n)) << "at " << n;
        }
        for (const int channel : {0, 1, 2, c.channels - 1}) {
            ChannelMask mask;
            mask.set(static_cast<size_t>(channel));
            for (const bool forward : {true, false}) {
                LONGLONG a = forward ? 0 : end - 1, b = a;
                for (int step = 0; step < 20000; ++step) {
                    const LONGLONG before = a;
                    forward ? ours.NextChange(&a, mask) : ours.PrevChange(&a, mask);
                    forward ? theirs.NextChange(&b, mask) : theirs.PrevChange(&b, mask);
                    ASSERT_EQ(a, b) << "channel " << channel << " step " << step;
                    if (a == before) break;
                }
            }
            // Batches, as the decoders' line readers take them.
            LONGLONG a = 0, b = 0;
            for (int got = 1; got > 0;) {
                LONGLONG positions[2][300];
                ChannelMask samples[2][300];
                got = ours.NextChanges(&a, mask, positions[0], samples[0], 300);
                ASSERT_EQ(got, theirs.NextChanges(&b, mask, positions[1], samples[1], 300));
                for (int k = 0; k < got; ++k) {
                    ASSERT_EQ(positions[0][k], positions[1][k]);
                    ASSERT_EQ(samples[0][k], samples[1][k]);
                }
            }
        }
    }
}

// The window summarises each zone of a file as it first reads it in, its first sample against a
// copy of the one before (the file of a few zones stays in the window). A line that changes only where a block of the summary
// begins (so at each zone's first sample too), in the first and in a second group: a search under
// it finds every change, as in a copy of the samples.
TEST(SampleWindow, ChangesWhereTheZonesJoinAreFound)
{
    struct Case {
        const char* name;
        int channels;
        int line;
    };
    const Case cases[] = {{"one-byte samples", 8, 3}, {"five-byte samples, the second group", 40, 37}};
    constexpr size_t kBytes = size_t{7} << 20;  // several zones
    constexpr size_t kBlock = CSampleGroup::kBlock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t unit = static_cast<size_t>(c.channels + 7) / 8, samples = kBytes / unit;
        std::vector<unsigned char> bytes(samples * unit);
        bool level = false;
        size_t changes = 0;
        for (size_t n = 0; n < samples; ++n) {
            if (n % kBlock == 0 && n / kBlock % 3 != 2) {  // most blocks' first samples
                level = !level;
                changes += n > 0;  // sample 0 is no change
            }
            bytes[n * unit + static_cast<size_t>(c.line) / 8] = static_cast<unsigned char>(level << (c.line % 8));
        }
        const CTempFile file("plugrun_window_reads.bin", bytes);
        std::string error;
        auto fromFile =
            LoadFile(file, bytes.size(), c.channels, CaptureForm::Samples, CSampleWindow::kZoneBytes, &error);
        ASSERT_TRUE(fromFile) << error;
        ASSERT_TRUE(fromFile->ReadsSamplesFromFile());
        auto copy = RunCaptureFromSamples(bytes.data(), bytes.size(), c.channels, &error, 0, CaptureForm::Samples);
        ASSERT_TRUE(copy) << error;
        ChannelMask mask;
        mask.set(static_cast<size_t>(c.line));
        // The first walk reads each zone in as it comes to it; the second passes over blocks by
        // their summaries alone.
        for (const char* walk : {"first walk", "second walk"}) {
            SCOPED_TRACE(walk);
            size_t found = 0;
            for (LONGLONG a = 0, b = 0;; ++found) {
                const LONGLONG before = a;
                fromFile->Source().NextChange(&a, mask);
                copy->Source().NextChange(&b, mask);
                ASSERT_EQ(a, b) << "change " << found;
                if (a == before) break;
            }
            EXPECT_EQ(found, changes);
        }
    }
}

// The bytes the process has read from files so far (rchar in /proc/self/io), or -1 where the
// system does not count them.
long long BytesReadSoFar()
{
    std::FILE* io = std::fopen("/proc/self/io", "r");
    if (io == nullptr) return -1;
    long long bytes = -1;
    char line[256];
    while (std::fgets(line, sizeof line, io) != nullptr)
        if (std::strncmp(line, "rchar:", 6) == 0) bytes = std::strtoll(line + 6, nullptr, 10);
    std::fclose(io);
    return bytes;
}

// A decoder searches its lines apart (a clock's changes fetched thousands of samples ahead of a
// frame line's), so its searches go back and forth across a zone's end, each after a while of
// decoding, in which the reader goes on ahead: the zone behind stays in the window, and every zone
// is read from the file once.
TEST(SampleWindow, SearchesGoingBackAndForthAcrossAZonesEndReadEachZoneOnce)
{
    constexpr size_t kSlot = size_t{64} << 10;
    constexpr size_t kOverlap = CSampleWindow::kZoneSamples;  // of one-byte samples
    constexpr size_t kZone = kSlot - kOverlap;
    constexpr size_t kZones = 16;
    std::vector<unsigned char> bytes(kZones * kZone);
    for (size_t n = 0; n < bytes.size(); ++n)
        bytes[n] = static_cast<unsigned char>(n * 7 / 5);
    const CTempFile file("plugrun_window_back_and_forth.bin", bytes);
    const long long readBefore = BytesReadSoFar();
    if (readBefore < 0) GTEST_SKIP() << "the system does not count a process's reads";
    {
        const int descriptor = ::open(file.Path().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        CSampleWindow window(descriptor, bytes.size(), 1, kSlot);
        ::close(descriptor);
        ASSERT_TRUE(window.Reads());
        const auto expectSample = [&](size_t n) {
            window.Need(n, n + 1);
            EXPECT_EQ(window.Base()[n], bytes[n]) << "sample " << n;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // decoding
        };
        for (size_t end = kZone; end < bytes.size(); end += kZone)
            for (int turn = 0; turn < 3; ++turn) {
                expectSample(end + kOverlap + 100);  // the clock, past the overlap: in the next zone's slot only
                expectSample(end - 100);             // the frame line, still in the zone before
            }
    }
    const long long read = BytesReadSoFar() - readBefore;
    EXPECT_LE(read, static_cast<long long>(bytes.size() + kZones * (kOverlap + 1)))
        << "zones read again: " << static_cast<double>(read) / static_cast<double>(kZone) << " zones' bytes read";
}

// A busy line read through from start to end, as a decoder does: the window holds about its zones'
// room of the file, never the whole.
TEST(SampleWindow, AWalkThroughTheFileHoldsAboutAWindowOfIt)
{
    constexpr size_t kSamples = size_t{24} << 20;
    constexpr size_t kZone = size_t{256} << 10;  // a window of 1.5 MiB
    std::vector<unsigned char> bytes(kSamples);
    for (size_t n = 0; n < kSamples; ++n)
        bytes[n] = static_cast<unsigned char>(n / 3 % 2);  // a toggle every three samples
    const CTempFile file("plugrun_window_walk.bin", bytes);
    std::string error;
    auto capture = LoadFile(file, bytes.size(), 1, CaptureForm::Chosen, kZone, &error);
    ASSERT_TRUE(capture) << error;
    ASSERT_TRUE(capture->ReadsSamplesFromFile());
    // The window's 1.5 MiB, and a few of the system's huge pages that the process's other memory takes.
    const long loaded = AnonymousKilobytes();
    const long bound = 8 << 10;
    LONGLONG at = 0, expected = 3, positions[512];
    ChannelMask samples[512];
    ChannelMask line;
    line.set(0);
    long most = 0;
    for (int got = 512, batch = 0; got == 512; ++batch) {
        got = capture->Source().NextChanges(&at, line, positions, samples, 512);
        for (int k = 0; k < got; ++k, expected += 3)
            ASSERT_EQ(positions[k], expected);
        if (batch % 256 == 0) most = std::max(most, AnonymousKilobytes() - loaded);
    }
    EXPECT_EQ(expected, static_cast<LONGLONG>(kSamples));  // every third sample changes, up to the last
    if (kMemoryTells) {
        EXPECT_LT(most, bound) << "while walking";
    }
}

// A decoder that looks back: a walk forward through a busy line that jumps back now and then, by
// less than a window (zones still held) and by several (zones given up while the reader went
// ahead), and searches on from there. Every answer is the file's, and the memory held stays about
// the window's while the reader keeps ahead of the walk.
TEST(SampleWindow, ASearchJumpingBackWhileTheReaderIsAheadAnswersFromTheFileWithinTheWindow)
{
    constexpr size_t kSamples = size_t{24} << 20;
    constexpr size_t kZone = size_t{256} << 10;  // a window of 1.5 MiB
    const std::vector<unsigned char> bytes = FlippingSamples(2, kSamples, {0.2, 0.0005}, 7);
    const CTempFile file("plugrun_window_back.bin", bytes);
    std::string error;
    auto capture = LoadFile(file, bytes.size(), 2, CaptureForm::Samples, kZone, &error);
    ASSERT_TRUE(capture) << error;
    ASSERT_TRUE(capture->ReadsSamplesFromFile());
    ISampleSource& source = capture->Source();
    const auto level = [&](size_t n, int channel) { return (bytes[n] >> channel) & 1; };
    // The next change of the channel after sample n, from the bytes; kSamples where there is none.
    const auto nextChange = [&](size_t n, int channel) {
        for (++n; n < kSamples && level(n, channel) == level(n - 1, channel);)
            ++n;
        return n;
    };
    const long loaded = AnonymousKilobytes();
    long most = 0;
    ChannelMask line;
    line.set(0);
    LONGLONG at = 0, positions[512];
    ChannelMask samples[512];
    for (int got = 512, batch = 0; got == 512; ++batch) {
        const size_t from = static_cast<size_t>(at);
        got = source.NextChanges(&at, line, positions, samples, 512);
        for (int k = 0, n = static_cast<int>(from); k < got; ++k) {
            n = static_cast<int>(nextChange(static_cast<size_t>(n), 0));
            ASSERT_EQ(positions[k], n) << "batch " << batch;
            ASSERT_EQ(samples[k].Words[0], bytes[static_cast<size_t>(n)]);
        }
        if (batch % 64 != 63) continue;
        // Back by half a zone and by five, as a decoder that reads a frame again; the slow line's
        // changes from there on.
        for (const size_t back : {kZone / 2, 5 * kZone}) {
            SCOPED_TRACE(back);
            const size_t to = static_cast<size_t>(at) > back ? static_cast<size_t>(at) - back : 0;
            ASSERT_EQ(source.GetSample(static_cast<LONGLONG>(to)).Words[0], bytes[to]);
            ChannelMask slow;
            slow.set(1);
            LONGLONG change = static_cast<LONGLONG>(to);
            source.NextChange(&change, slow);
            const size_t expected = nextChange(to, 1);
            ASSERT_EQ(change, static_cast<LONGLONG>(expected < kSamples ? expected : to));
        }
        most = std::max(most, AnonymousKilobytes() - loaded);
    }
    EXPECT_EQ(nextChange(static_cast<size_t>(at), 0), kSamples) << "the walk ended before the last change";
    if (kMemoryTells) {
        EXPECT_LT(most, 8 << 10) << "while walking";
    }
}

// Runs of a file are kept while they take less room than the samples read where they lie would
// (a window's worth) or than a sixteenth of the samples, and where the samples are in memory, less
// than the samples.
TEST(SampleWindow, RunsOfAFileAreKeptWhileTheyTakeLessThanTheWindow)
{
    struct Case {
        const char* name;
        size_t period;     // samples between toggles
        size_t zoneBytes;  // runs are kept below eight zones' room
        bool fromFile;
    };
    constexpr size_t kSamples = size_t{1} << 20;
    const Case cases[] = {
        {"a toggle every 7 samples: runs of 0.45 of the samples, above a window of 128 KiB", 7, 16 << 10, true},
        {"the same runs under a window larger than the file", 7, 1 << 20, false},
        {"a toggle every 30 samples: runs of 107 KiB, below the window", 30, 16 << 10, false},
        {"a toggle every 60 samples under a window of 32 KiB: runs above it, below a sixteenth", 60, 4 << 10, false},
        {"a toggle every 45 samples under a window of 32 KiB: runs above a sixteenth", 45, 4 << 10, true},
        {"a toggle every 3 samples: runs above the samples themselves", 3, 1 << 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes(kSamples);
        for (size_t n = 0; n < kSamples; ++n)
            bytes[n] = static_cast<unsigned char>(n / c.period % 2);
        const CTempFile file("plugrun_window_choice.bin", bytes);
        std::string error;
        auto capture = LoadFile(file, bytes.size(), 1, CaptureForm::Chosen, c.zoneBytes, &error);
        ASSERT_TRUE(capture) << error;
        EXPECT_EQ(capture->ReadsSamplesFromFile(), c.fromFile);
        EXPECT_EQ(capture->KeepsSamples(), c.fromFile);
        auto inMemory = RunCaptureFromSamples(bytes.data(), bytes.size(), 1, &error);
        ASSERT_TRUE(inMemory) << error;
        EXPECT_EQ(inMemory->KeepsSamples(), c.period <= 3) << "in memory";  // a run takes 3.1 bytes
    }
}

TEST(SampleWindowDeathTest, AFileCutShortAfterLoadingEndsTheRunWithItsCause)
{
    const std::vector<unsigned char> bytes(size_t{1} << 20, 0x55);
    const CTempFile file("plugrun_window_cut.bin", bytes);
    std::string error;
    auto capture = LoadFile(file, bytes.size(), 8, CaptureForm::Samples, 4096, &error);
    ASSERT_TRUE(capture) << error;
    ASSERT_TRUE(capture->ReadsSamplesFromFile());
    EXPECT_EXIT(
        {
            std::filesystem::resize_file(file.Path(), 0);
            (void)capture->Source().GetSample(static_cast<LONGLONG>(bytes.size()) - 1);
        },
        ::testing::ExitedWithCode(1), "the capture file was cut short while it was read");
}

// The file cut short while a walk is under way, behind the zones the reader has gone ahead to:
// the walk goes on through what is left (a zone the reader could not read does not end the run
// while no search needs it), and ends with the cause at the first sample that was cut off. The
// whole walk runs in the child, which has the reader thread of its own.
TEST(SampleWindowDeathTest, AFileCutShortBehindTheReaderEndsTheRunWhereASearchNeedsWhatIsGone)
{
    constexpr size_t kZone = 4096;
    const std::vector<unsigned char> bytes = FlippingSamples(8, 64 * kZone, {0.3}, 11);
    const CTempFile file("plugrun_window_cut_ahead.bin", bytes);
    std::string error;
    auto capture = LoadFile(file, bytes.size(), 8, CaptureForm::Samples, kZone, &error);
    ASSERT_TRUE(capture) << error;
    const size_t left = bytes.size() / 2;
    EXPECT_EXIT(
        {
            ISampleSource& source = capture->Source();
            ChannelMask line;
            line.set(0);
            LONGLONG at = 0;
            // Into the file's first quarter, the reader going on ahead; then the second half cut off.
            while (at < static_cast<LONGLONG>(left / 2))
                source.NextChange(&at, line);
            std::filesystem::resize_file(file.Path(), left);
            // Every sample left, and the changes back from its end (a search forward would look
            // past it).
            bool same = true;
            for (size_t n = 0; n < left; ++n)
                same = same && source.GetSample(static_cast<LONGLONG>(n)).Words[0] == bytes[n];
            for (at = static_cast<LONGLONG>(left) - 1; at > 0;) {
                const LONGLONG before = at;
                source.PrevChange(&at, line);
                if (at == before) break;
                same = same && (bytes[static_cast<size_t>(at)] & 1) != (bytes[static_cast<size_t>(at) + 1] & 1);
            }
            std::fprintf(stderr, same ? "what is left answers as before\n" : "what is left answers otherwise\n");
            (void)source.GetSample(static_cast<LONGLONG>(left));
            std::fprintf(stderr, "a sample that was cut off answered\n");
        },
        ::testing::ExitedWithCode(1),
        "what is left answers as before\nplugrun: the capture file was cut short while it was read");
}

}  // namespace
