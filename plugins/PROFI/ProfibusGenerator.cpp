// PROFIBUS telegrams on channel 0, asynchronous or synchronous, idle between them.
#include "ProfibusGenerator.h"

#include <cmath>
#include <sstream>

#include "SignalGenerators.h"
#include "SignalSynth.h"

std::vector<unsigned char> ProfibusTelegramBytes(const ProfibusTelegram& t)
{
    auto byte = [](int v) { return static_cast<unsigned char>(v & 0xFF); };
    if (t.sd == 0xE5) return {0xE5};
    if (t.sd == 0xDC) return {0xDC, byte(t.da), byte(t.sa)};
    std::vector<unsigned char> body{byte(t.da), byte(t.sa), byte(t.fc)};
    body.insert(body.end(), t.data.begin(), t.data.end());
    unsigned sum = 0;
    for (unsigned char b : body)
        sum += b;
    std::vector<unsigned char> bytes{byte(t.sd)};
    if (t.sd == 0x68) {
        const unsigned char length = byte(static_cast<int>(body.size()));
        bytes.insert(bytes.end(), {length, length, 0x68});
    }
    bytes.insert(bytes.end(), body.begin(), body.end());
    bytes.push_back(byte(static_cast<int>(sum)));
    bytes.push_back(0x16);
    return bytes;
}

std::vector<unsigned char> ProfibusSyncFrameBytes(const ProfibusTelegram& t)
{
    std::vector<unsigned char> bytes = ProfibusTelegramBytes(t);
    if ((t.sd == 0x10 || t.sd == 0x68 || t.sd == 0xA2) && bytes.size() > 2)
        bytes.erase(bytes.end() - 2, bytes.end());  // no FCS and ED here
    unsigned crc = 0xFFFF;
    for (unsigned char b : bytes) {
        crc ^= static_cast<unsigned>(b) << 8;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) != 0 ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    crc ^= 0xFFFF;
    bytes.push_back(static_cast<unsigned char>(crc >> 8));
    bytes.push_back(static_cast<unsigned char>(crc & 0xFF));
    return bytes;
}

bool ParseProfibusTelegram(const std::string& text, ProfibusTelegram* t, std::string* why)
{
    std::vector<std::string> parts;
    std::stringstream list(text);
    for (std::string part; std::getline(list, part, ':');)
        parts.push_back(part);
    if (!text.empty() && text.back() == ':') parts.push_back("");
    const std::string kind = parts.empty() ? "" : parts[0];
    const size_t wanted = kind == "sc"                     ? 1
                          : kind == "sd4"                  ? 3
                          : kind == "sd1"                  ? 4
                          : kind == "sd2" || kind == "sd3" ? 5
                                                           : 0;
    auto fail = [&] {
        *why =
            "--profibus: \"" + text + "\" is not sd1:DA:SA:FC, sd2:DA:SA:FC:DATA, sd3:DA:SA:FC:DATA, sd4:DA:SA or sc";
        return false;
    };
    if (wanted == 0 || parts.size() != wanted) return fail();
    t->sd = kind == "sc" ? 0xE5 : kind == "sd4" ? 0xDC : kind == "sd1" ? 0x10 : kind == "sd2" ? 0x68 : 0xA2;
    std::vector<unsigned char> fields;
    for (size_t i = 1; i < parts.size() && i < 4; ++i) {
        std::vector<unsigned char> one;
        if (!ParseHexBytes(parts[i], &one) || one.size() != 1) return fail();
        fields.push_back(one[0]);
    }
    if (fields.size() > 0) t->da = fields[0];
    if (fields.size() > 1) t->sa = fields[1];
    if (fields.size() > 2) t->fc = fields[2];
    t->data.clear();
    if (parts.size() == 5 && !ParseHexBytes(parts[4], &t->data)) return fail();
    if (t->sd == 0xA2 && t->data.size() != 8) return *why = "--profibus: sd3 carries 8 data bytes", false;
    if (t->data.size() > 246) return *why = "--profibus: sd2 carries at most 246 data bytes", false;
    return true;
}

std::vector<bool> ProfibusUartLevels(const std::vector<unsigned char>& bytes)
{
    std::vector<bool> levels;
    for (unsigned char b : bytes) {
        levels.push_back(false);
        int ones = 0;
        for (int i = 0; i < 8; ++i) {
            levels.push_back(((b >> i) & 1) != 0);
            ones += (b >> i) & 1;
        }
        levels.push_back(ones % 2 != 0);  // even parity
        levels.push_back(true);
    }
    return levels;
}

namespace {

enum Cell { k0, k1, kHigh, kLow };  // data 0 and 1, non-data N+ and N-

std::vector<Cell> SyncCells(const std::vector<unsigned char>& bytes)
{
    std::vector<Cell> cells{k1, k0, k1, k0, k1, k0, k1, k0, k1, kHigh, kLow, k1, k0, kLow, kHigh, k0};
    for (unsigned char b : bytes)
        for (int i = 7; i >= 0; --i)
            cells.push_back(((b >> i) & 1) != 0 ? k1 : k0);
    cells.insert(cells.end(), {k1, kHigh, kLow, kHigh, kLow, k1, k0, k1});
    return cells;
}

}  // namespace

LONGLONG AddProfibusSyncFrame(CSignalBuilder& signal, int channel, const std::vector<unsigned char>& bytes,
                              LONGLONG bitSamples, LONGLONG start)
{
    const LONGLONG half = bitSamples / 2;
    LONGLONG at = start;
    for (Cell cell : SyncCells(bytes)) {
        const bool first = cell == k1 || cell == kHigh;
        const bool second = cell == k0 || cell == kHigh;
        signal.Set(channel, at, first);
        signal.Set(channel, at + half, second);
        at += bitSamples;
    }
    signal.Set(channel, at, false);  // idle low
    return at;
}

namespace {

constexpr double kProfibusSyncBitRate = 31250;  // bit/s of the synchronous layer
constexpr int kMinSyncBitSamples = 8;           // a Manchester bit the decoder still finds its halves in

bool MakeProfibus(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LONGLONG bitSamples = 0, gap = 0, repeat = 0;
    if (!options.Integer("bit-samples", 4, 1 << 20, 16, &bitSamples, why) ||
        !options.Integer("gap", 12, 100000, 33, &gap, why) || !options.Integer("repeat", 1, 1 << 24, 1, &repeat, why))
        return false;
    const bool synchronous = options.Has("sync");
    std::vector<std::vector<unsigned char>> telegrams;
    std::stringstream list(value);
    for (std::string text; std::getline(list, text, ',');) {
        ProfibusTelegram telegram;
        if (!ParseProfibusTelegram(text, &telegram, why)) return false;
        telegrams.push_back(synchronous ? ProfibusSyncFrameBytes(telegram) : ProfibusTelegramBytes(telegram));
    }
    if (telegrams.empty()) return *why = "--profibus wants telegrams: sd1:DA:SA:FC,...", false;
    CSignalBuilder signal(1);
    LONGLONG at = 0;
    std::string baudRate;
    if (synchronous) {
        // The synchronous layer runs at 31.25 kbit/s whatever the sample rate; the decoder steps
        // through it a whole number of samples a bit.
        const double exactBit = options.SampleRate() / kProfibusSyncBitRate;
        const LONGLONG syncBit = std::llround(exactBit);
        if (syncBit < kMinSyncBitSamples || std::fabs(exactBit - static_cast<double>(syncBit)) > 1e-9 * exactBit)
            return *why = "--sync wants a --rate that is a whole multiple of 31250 Hz, at least " +
                          std::to_string(std::llround(kMinSyncBitSamples * kProfibusSyncBitRate)) + " Hz",
                   false;
        const LONGLONG gapSamples = gap * syncBit;
        signal.Set(0, 0, false);
        for (LONGLONG r = 0; r < repeat; ++r)
            for (const std::vector<unsigned char>& bytes : telegrams)
                at = AddProfibusSyncFrame(signal, 0, bytes, syncBit, at + gapSamples);
        at += gapSamples;
    } else {
        if (!options.BitRateSetting("bit-samples", bitSamples, 1, &baudRate, why)) return false;
        std::vector<bool> levels;
        for (LONGLONG r = 0; r < repeat; ++r) {
            for (const std::vector<unsigned char>& bytes : telegrams) {
                levels.insert(levels.end(), static_cast<size_t>(gap), true);
                const std::vector<bool> characters = ProfibusUartLevels(bytes);
                levels.insert(levels.end(), characters.begin(), characters.end());
            }
        }
        levels.insert(levels.end(), static_cast<size_t>(gap), true);
        at = AddLineBits(signal, 0, levels, bitSamples, 0);
    }
    out->capture = signal.Build(at);
    out->channels = 1;
    out->settings = {{"bus", "0"}, {"transmission", synchronous ? "1" : "0"}};
    if (!synchronous) out->settings.push_back({"baudRate", baudRate});
    return true;
}

}  // namespace

const SignalGenerator& ProfibusGenerator()
{
    static const SignalGenerator generator{
        "profibus",
        "TELEGRAM,...",
        "PROFIBUS telegrams on channel 0 (sd1:DA:SA:FC, sd2:DA:SA:FC:DATA, sd3:..., sd4:DA:SA, sc; hexadecimal)",
        {{"bit-samples", "N", "samples a bit of the asynchronous layer (16)"},
         {"gap", "N", "idle bits before each telegram (33)"},
         {"sync", nullptr,
          "the synchronous Manchester layer at 31.25 kbit/s (--rate a multiple of 31250, from 250000)"},
         {"repeat", "N", "send the telegrams N times (1)"}},
        MakeProfibus,
    };
    return generator;
}
