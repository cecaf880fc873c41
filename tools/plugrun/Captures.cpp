#include "Captures.h"

#include <cstdio>

#include "SignalGenerator.h"

std::unique_ptr<CEdgeCapture> LoadRawCapture(const std::string& path, int channels, std::string* error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot open " + path;
        return nullptr;
    }
    std::vector<unsigned char> bytes;
    unsigned char block[1 << 16];
    for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
        bytes.insert(bytes.end(), block, block + got);
    std::fclose(file);
    auto capture = CaptureFromRawSamples(bytes.data(), bytes.size(), channels);
    if (!capture) *error = path + ": not a whole number of " + std::to_string((channels + 7) / 8) + "-byte samples";
    return capture;
}

bool WriteRawCapture(CEdgeCapture& capture, int channels, const std::string& path, std::string* error)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot write " + path;
        return false;
    }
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
        const LONGLONG runEnd = next == position ? capture.End() : next;
        std::vector<unsigned char> bytes(unit * static_cast<size_t>(runEnd - position));
        for (size_t n = 0; n < bytes.size(); n += unit)
            for (size_t b = 0; b < unit; ++b)
                bytes[n + b] = static_cast<unsigned char>(sample.Words[b / 4] >> (8 * (b % 4)));
        ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        position = runEnd;
    }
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
        const uint32_t changed = tick == 0 ? ~0u : level ^ previous;
        for (uint32_t bits = changed; bits != 0; bits &= bits - 1) {
            const int channel = __builtin_ctz(bits);
            signal.Set(channel, tick, (level >> channel) & 1u);
        }
        previous = level;
    }
    return signal.Build(samples);
}
