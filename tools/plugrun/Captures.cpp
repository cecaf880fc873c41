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
