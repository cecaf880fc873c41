// HART frames on channel 0 as 8O1 characters: five 0xFF preambles, the delimiter, the address,
// the command, the byte count, the data (an answer's two status bytes first) and the check byte
// (the XOR of the delimiter through the data); idle bits between frames.
#include <sstream>

#include "SignalGenerators.h"
#include "SignalSynth.h"

namespace {

// DELIMITER:ADDRESS:COMMAND:DATA, hexadecimal.
bool ParseHartFrame(const std::string& text, std::vector<unsigned char>* frame, std::string* why)
{
    std::vector<std::string> parts;
    std::stringstream list(text);
    for (std::string part; std::getline(list, part, ':');)
        parts.push_back(part);
    // std::getline gives no last empty part when the text ends in a colon, so 02:80:00: splits
    // into three. This adds the fourth, empty one, which lets a frame without data be written.
    // text.back() needs a character to look at: MakeHart turns empty text away before calling.
    if (text.back() == ':') parts.push_back("");
    std::vector<unsigned char> delimiter, address, command, data;
    if (parts.size() != 4 || !ParseHexBytes(parts[0], &delimiter) || delimiter.size() != 1 ||
        !ParseHexBytes(parts[1], &address) || !ParseHexBytes(parts[2], &command) || command.size() != 1 ||
        !ParseHexBytes(parts[3], &data))
        return *why = "--hart: \"" + text + "\" is not DELIMITER:ADDRESS:COMMAND:DATA in hexadecimal", false;
    std::vector<unsigned char> body = delimiter;
    body.insert(body.end(), address.begin(), address.end());
    body.push_back(command[0]);
    // The count covers the data field alone. An answer's two status bytes are typed as part of
    // that field and so are counted, which is what the decoder expects when it takes two off the
    // count.
    body.push_back(static_cast<unsigned char>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    // The preambles stay outside the sum. For 02:80:00: the body is 02 80 00 00 and the check byte
    // 82.
    unsigned char check = 0;
    for (unsigned char b : body)
        check ^= b;
    *frame = std::vector<unsigned char>(5, 0xFF);
    frame->insert(frame->end(), body.begin(), body.end());
    frame->push_back(check);
    return true;
}

bool MakeHart(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LONGLONG bitSamples = 0, gap = 0, repeat = 0;
    // The shortest gap, 11 bits, is also the idle time the decoder wants before it reads a first
    // character. The usual 40 is longer than one 11-bit character as well, so the decoder ends its
    // burst between frames.
    if (!options.Integer("bit-samples", 4, 1 << 20, 16, &bitSamples, why) ||
        !options.Integer("gap", 11, 100000, 40, &gap, why) || !options.Integer("repeat", 1, 1 << 24, 1, &repeat, why))
        return false;
    std::vector<std::vector<unsigned char>> frames;
    std::stringstream list(value);
    for (std::string text; std::getline(list, text, ',');) {
        std::vector<unsigned char> frame;
        // The empty test comes first and keeps ParseHartFrame from being called without text. A
        // reason it has already given is kept.
        if (text.empty() || !ParseHartFrame(text, &frame, why))
            return *why = why->empty() ? "--hart: an empty frame" : *why, false;
        frames.push_back(frame);
    }
    if (frames.empty()) return *why = "--hart wants frames: DELIMITER:ADDRESS:COMMAND:DATA,...", false;
    std::string baudRate;
    if (!options.BitRateSetting("bit-samples", bitSamples, 1, &baudRate, why)) return false;
    std::vector<bool> levels;
    for (LONGLONG r = 0; r < repeat; ++r) {
        for (const std::vector<unsigned char>& frame : frames) {
            // The gap goes before each frame, the first included, so the capture opens with the
            // idle line the decoder looks for.
            levels.insert(levels.end(), static_cast<size_t>(gap), true);
            for (unsigned char byte : frame) {
                levels.push_back(false);  // start bit
                int ones = 0;
                for (int b = 0; b < 8; ++b) {
                    levels.push_back(((byte >> b) & 1) != 0);
                    ones += (byte >> b) & 1;
                }
                // The parity bit makes the number of ones odd: 0x82 has two ones and gets a 1,
                // 0x02 has one and gets a 0.
                levels.push_back(ones % 2 == 0);  // odd parity
                levels.push_back(true);           // stop bit
            }
        }
    }
    levels.insert(levels.end(), static_cast<size_t>(gap), true);
    CSignalBuilder signal(1);
    const LONGLONG end = AddLineBits(signal, 0, levels, bitSamples, 0);
    out->capture = signal.Build(end);
    out->channels = 1;
    out->settings = {{"baudRate", baudRate}, {"txdUsed", "0"}, {"rxdBus", "0"}};
    return true;
}

}  // namespace

const SignalGenerator& HartGenerator()
{
    // The usual values in these help texts repeat the ones MakeHart passes to options.Integer, so
    // the two must be changed together.
    static const SignalGenerator generator{
        "hart",
        "DELIM:ADDR:CMD:DATA,...",
        "HART frames as 8O1 characters on channel 0 (hexadecimal; preambles, byte count and check added)",
        {{"bit-samples", "N", "samples a bit (16)"},
         {"gap", "N", "idle bits before each frame (40)"},
         {"repeat", "N", "send the frames N times (1)"}},
        MakeHart,
    };
    return generator;
}
