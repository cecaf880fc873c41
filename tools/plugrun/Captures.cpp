/*
 * Turns raw sample files into captures and back, builds a capture from simulated traffic and
 * parses a bus argument. Loading passes one descriptor through the checks, the look at the first
 * bytes and RunCaptureFromFile, and closes it on each way out. The functions share no state; those
 * that take error set it only when they fail, so the return value tells the outcome.
 */
#include "Captures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "SignalGenerator.h"

namespace {

struct Packing {
    const char* name;
    const char* ending;  // of the file's name
    std::string magic;   // the first bytes; empty where they are too short to tell raw samples from it
    const char* unpack;  // the command that writes the file unpacked beside it
};
// The xz magic needs its length given because it ends in a zero byte, and its literal is split
// because the 7 would otherwise be read as part of the hex escape.
const Packing kPackings[] = {
    {"xz", ".xz",
     std::string("\xFD"
                 "7zXZ\0",
                 6),
     "xz -dk"},
    {"zstd", ".zst", std::string("\x28\xB5\x2F\xFD", 4), "zstd -d"},
    {"gzip", ".gz", "", "gzip -dk"},
    {"bzip2", ".bz2", "", "bzip2 -dk"},
};

// The packing the file's name ends in or its first bytes say, or null.
const Packing* PackingOf(const std::string& path, const unsigned char* data, size_t size)
{
    for (const Packing& packing : kPackings) {
        const size_t ending = std::strlen(packing.ending);
        // "a.xz" is compared from index 1; a path that is just ".xz" is not matched by name.
        const bool named = path.size() > ending && path.compare(path.size() - ending, ending, packing.ending) == 0;
        const bool marked = !packing.magic.empty() && size >= packing.magic.size() &&
                            std::memcmp(data, packing.magic.data(), packing.magic.size()) == 0;
        if (named || marked) return &packing;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<CRunCapture> LoadRawCapture(const std::string& path, int channels, std::string* error, CaptureForm form)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    // Set by whichever check fails, so one place closes the descriptor; errno becomes text before
    // close can change it.
    std::string why;
    if (::fstat(descriptor, &info) != 0)
        why = std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        why = S_ISDIR(info.st_mode) ? "is a folder" : "not a regular file";
    unsigned char head[8] = {};
    // Reading at offset 0 leaves the descriptor's own offset alone for RunCaptureFromFile. A short
    // file gives fewer than eight bytes, and PackingOf compares only magics that fit.
    const ssize_t headBytes = why.empty() ? ::pread(descriptor, head, sizeof head, 0) : 0;
    if (why.empty() && headBytes < 0) why = std::strerror(errno);
    if (!why.empty()) {
        ::close(descriptor);
        *error = "cannot open " + path + ": " + why;
        return nullptr;
    }
    if (const Packing* packing = PackingOf(path, head, static_cast<size_t>(headBytes))) {
        ::close(descriptor);
        *error = path + " is " + packing->name + "-compressed, not raw samples: unpack it first (" + packing->unpack +
                 " " + path + ")";
        return nullptr;
    }
    auto capture = RunCaptureFromFile(descriptor, static_cast<size_t>(info.st_size), channels, &why, form);
    ::close(descriptor);
    if (!capture)
        *error = "cannot read " + path + " as raw samples of " + std::to_string(channels) + " channels: " + why;
    return capture;
}

bool WriteRawCapture(CEdgeCapture& capture, int channels, const std::string& path, std::string* error)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot write " + path;
        return false;
    }
    // Rounded up to whole bytes: 12 channels take 2 bytes a sample.
    const size_t unit = static_cast<size_t>((channels + 7) / 8);
    ChannelMask all;
    for (int c = 0; c < channels; ++c)
        all.set(static_cast<size_t>(c));
    bool ok = true;
    // Run by run: each stretch of equal samples is written in one go.
    for (LONGLONG position = 0; ok && position < capture.End();) {
        const ChannelMask sample = capture.Source().GetSample(position);
        LONGLONG next = position;
        capture.Source().NextChange(&next, all);
        // If NextChange leaves the position where it was, the run lasts to the capture's end;
        // without this the loop would not advance.
        const LONGLONG runEnd = next == position ? capture.End() : next;
        std::vector<unsigned char> bytes(unit * static_cast<size_t>(runEnd - position));
        // Lowest channels first: byte 5 of a sample is bits 8 to 15 of Words[1].
        for (size_t n = 0; n < bytes.size(); n += unit)
            for (size_t b = 0; b < unit; ++b)
                bytes[n + b] = static_cast<unsigned char>(sample.Words[b / 4] >> (8 * (b % 4)));
        ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        position = runEnd;
    }
    // Closing flushes what fwrite left buffered, so a full disk may show only here.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) *error = "cannot write " + path;
    return ok;
}

std::unique_ptr<CEdgeCapture> SimulatedCapture(LONGLONG samples)
{
    const vynsim::SignalGenerator generator = vynsim::SignalGenerator::Default();
    CSignalBuilder signal(32);
    uint32_t previous = 0;
    for (LONGLONG tick = 0; tick < samples; ++tick) {
        const uint32_t level = generator.Level(static_cast<uint64_t>(tick));
        // At tick 0 every channel counts as changed, so each gets a starting level, low ones too.
        // Later only differences are set: from 0101 to 0110, channel 0 falls and channel 1 rises.
        const uint32_t changed = tick == 0 ? ~0u : level ^ previous;
        for (uint32_t bits = changed; bits != 0; bits &= bits - 1) {
            const int channel = __builtin_ctz(bits);
            signal.Set(channel, tick, (level >> channel) & 1u);
        }
        previous = level;
    }
    return signal.Build(samples);
}

bool ParseBus(const std::string& text, int channels, PlugBusEntry* bus, std::string* error)
{
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
        *error = "--bus wants NAME=c,c,... (channel numbers), not \"" + text + "\"";
        return false;
    }
    ChannelMask mask;
    std::stringstream list(text.substr(equals + 1));
    for (std::string item; std::getline(list, item, ',');) {
        char* stop = nullptr;
        const long channel = std::strtol(item.c_str(), &stop, 10);
        // A number too big for long comes back as LONG_MAX, which fails the upper bound; "3x"
        // stops at the x.
        if (item.empty() || *stop != '\0' || channel < 0 || channel >= channels) {
            *error = "--bus " + text + ": \"" + item + "\" is not a channel of 0.." + std::to_string(channels - 1);
            return false;
        }
        if (mask.test(static_cast<size_t>(channel))) {
            *error = "--bus " + text + ": channel " + item + " given twice";
            return false;
        }
        mask.set(static_cast<size_t>(channel));
    }
    // Written only once the whole list has passed, so a refused argument leaves *bus untouched.
    bus->Mask = mask;
    bus->Name = text.substr(0, equals).c_str();
    return true;
}
