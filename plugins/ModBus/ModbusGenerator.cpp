// Modbus RTU or ASCII frames on channel 0, the CRC or LRC added to the bytes given.
#include "ModbusGenerator.h"

#include <sstream>

#include "SignalGenerators.h"
#include "SignalSynth.h"
#include "plugins/shared/ModbusCrc.h"

namespace {

// Appends one character as line levels, one entry a bit: the start bit, the data bits with the
// lowest first, the parity bit if there is one, the stop bit. With 8 data bits that is 10 entries,
// or 11 with parity.
void AddCharacter(std::vector<bool>& levels, unsigned value, int dataBits, int parity)
{
    levels.push_back(false);  // start bit
    int ones = 0;
    for (int b = 0; b < dataBits; ++b) {
        const bool bit = ((value >> b) & 1) != 0;
        levels.push_back(bit);
        ones += bit ? 1 : 0;
    }
    // For 0x11, which has two ones, even parity adds a low bit and odd parity a high one. A parity
    // of 0 adds no bit at all, so the character is one bit shorter.
    if (parity == 1) levels.push_back(ones % 2 != 0);  // even: the ones with it are even
    if (parity == 2) levels.push_back(ones % 2 == 0);
    levels.push_back(true);  // stop bit
}

// Gives 2n + 5 characters for n bytes: the colon, two digits a byte, two for the LRC, CR and LF.
// All are below 0x80, so sending them with 7 data bits loses nothing.
std::vector<unsigned char> AsciiCharacters(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    unsigned sum = 0;
    std::vector<unsigned char> text{':'};
    auto hex = [&](unsigned char b) {
        text.push_back(static_cast<unsigned char>(digits[b >> 4]));
        text.push_back(static_cast<unsigned char>(digits[b & 15]));
    };
    for (unsigned char b : bytes) {
        hex(b);
        sum += b;
    }
    // The bytes 11 03 00 6B 00 03 add up to 0x82, so the LRC is 0x7E and goes out as "7E". The sum
    // is unsigned, so negating it wraps and the mask keeps the low byte.
    hex(static_cast<unsigned char>(-sum & 0xFF));  // the LRC: the two's complement of the sum
    text.push_back('\r');
    text.push_back('\n');
    return text;
}

}  // namespace

std::vector<bool> ModbusLineLevels(const std::vector<std::vector<unsigned char>>& frames, const ModbusLineSpec& spec)
{
    std::vector<bool> levels;
    for (const std::vector<unsigned char>& bytes : frames) {
        levels.insert(levels.end(), static_cast<size_t>(spec.gapBits), true);
        std::vector<unsigned char> characters = bytes;
        if (spec.ascii) {
            characters = AsciiCharacters(bytes);
        } else {
            // The CRC covers only the bytes given, so it is taken from them and not from the copy
            // that grows. A CRC of 0x8776 is sent as 0x76, then 0x87.
            const unsigned crc = ModbusCrc(bytes.data(), bytes.size());
            characters.push_back(static_cast<unsigned char>(crc & 0xFF));
            characters.push_back(static_cast<unsigned char>(crc >> 8));
        }
        for (size_t i = 0; i < characters.size(); ++i) {
            // No pause goes before the first character or after the last, so the silence between
            // two frames is exactly gapBits after the stop bit.
            if (i > 0) levels.insert(levels.end(), static_cast<size_t>(spec.characterGapBits), true);
            AddCharacter(levels, characters[i], spec.ascii ? 7 : 8, spec.parity);
        }
    }
    levels.insert(levels.end(), static_cast<size_t>(spec.gapBits), true);
    return levels;
}

namespace {

bool MakeModbus(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LONGLONG bitSamples = 0, gap = 0, characterGap = 0, parity = 0, repeat = 0;
    if (!options.Integer("bit-samples", 4, 1 << 20, 16, &bitSamples, why) ||
        !options.Integer("gap", 12, 100000, 40, &gap, why) ||
        !options.Integer("char-gap", 0, 100000, 0, &characterGap, why) ||
        !options.Integer("parity", 0, 2, 0, &parity, why) || !options.Integer("repeat", 1, 1 << 24, 1, &repeat, why))
        return false;
    std::vector<std::vector<unsigned char>> frames;
    std::stringstream list(value);
    // An empty piece between commas is refused, while a comma at the very end yields no further
    // piece and passes. An empty value never enters the loop and is caught by the check after it.
    for (std::string text; std::getline(list, text, ',');) {
        std::vector<unsigned char> frame;
        if (text.empty() || !ParseHexBytes(text, &frame))
            return *why = "--modbus: \"" + text + "\" is not a frame of hexadecimal bytes", false;
        frames.push_back(frame);
    }
    if (frames.empty()) return *why = "--modbus wants frames: BYTES,... in hexadecimal", false;
    std::string baudRate;
    if (!options.BitRateSetting("bit-samples", bitSamples, 1, &baudRate, why)) return false;
    std::vector<std::vector<unsigned char>> all;
    for (LONGLONG r = 0; r < repeat; ++r)
        all.insert(all.end(), frames.begin(), frames.end());
    // The values are positional and must follow the field order of ModbusLineSpec. The ranges
    // checked above let them fit an int and keep the gaps from being negative.
    const ModbusLineSpec spec{options.Has("ascii"), static_cast<int>(parity), static_cast<int>(gap),
                              static_cast<int>(characterGap)};
    CSignalBuilder signal(1);
    const LONGLONG end = AddLineBits(signal, 0, ModbusLineLevels(all, spec), bitSamples, 0);
    out->capture = signal.Build(end);
    out->channels = 1;
    // These settings let the decoder read the signal as generated: only the request line is in
    // use, on channel 0, and the mode and parity numbers equal the values of ModBusMode and
    // ModBusParity.
    out->settings = {{"baudRate", baudRate},
                     {"useResponse", "0"},
                     {"requestBus", "0"},
                     {"mode", spec.ascii ? "1" : "0"},
                     {"parity", std::to_string(parity)}};
    return true;
}

}  // namespace

const SignalGenerator& ModbusGenerator()
{
    // The defaults in brackets are only text; they repeat those passed to options.Integer in
    // MakeModbus and must be changed together with them.
    static const SignalGenerator generator{
        "modbus",
        "BYTES,...",
        "Modbus frames on channel 0 (hexadecimal bytes; the CRC or LRC added)",
        {{"bit-samples", "N", "samples a bit (16)"},
         {"gap", "N", "idle bits before each frame (40)"},
         {"char-gap", "N", "idle bits between the characters of a frame (0)"},
         {"parity", "N", "0 none, 1 even, 2 odd (0)"},
         {"ascii", nullptr, "ASCII frames of 7-bit characters instead of RTU"},
         {"repeat", "N", "send the frames N times (1)"}},
        MakeModbus,
    };
    return generator;
}
