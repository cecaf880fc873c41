// LIN frames on channel 0: a break of 13 low bits, a one-bit delimiter, the sync byte 0x55, the
// protected identifier, the data bytes and the checksum, as 8N1 bytes with idle bits between them
// (one unless told: the header's, the response space before the first response byte and the
// response's own); idle bits between frames.
#include <sstream>

#include "SignalGenerators.h"
#include "SignalSynth.h"

namespace {

// Sets bit 6 to the even parity of bits 0, 1, 2 and 4, and bit 7 to the inverted parity of bits 1,
// 3, 4 and 5. Identifier 0x01 has p0 = 1 and p1 = 1, which gives 0xC1. The identifier must be 0x3F
// or below, as ParseLinFrame ensures, or its own high bits would mix with the parity.
int ProtectedId(int id)
{
    auto bit = [id](int n) { return (id >> n) & 1; };
    const int p0 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4);
    const int p1 = 1 ^ bit(1) ^ bit(3) ^ bit(4) ^ bit(5);
    return id | (p0 << 6) | (p1 << 7);
}

// The inverted sum with carry of the bytes.
int Checksum(const std::vector<unsigned char>& bytes)
{
    int sum = 0;
    for (unsigned char b : bytes) {
        sum += b;
        // Taking off 0xFF drops the carry of 256 and adds it back as 1, so the sum stays within a
        // byte after every step. For 0xC1, 0x12 and 0x34 it goes 0xC1, 0xD3, 0x107, which becomes
        // 0x08, and the result is 0xF7.
        if (sum > 0xFF) sum -= 0xFF;
    }
    return ~sum & 0xFF;
}

// One frame's text: ID[:BYTES], hexadecimal.
bool ParseLinFrame(const std::string& text, int* id, std::vector<unsigned char>* data, std::string* why)
{
    const size_t colon = text.find(':');
    LONGLONG value = 0;
    if (!ParseInteger("0x" + text.substr(0, colon), 0, 0x3F, &value))
        return *why = "--lin: \"" + text + "\" has no identifier of 0 to 3f", false;
    *id = static_cast<int>(value);
    const std::string bytes = colon == std::string::npos ? "" : text.substr(colon + 1);
    // An even length is settled here, so each substr below takes a full pair; 16 digits are the 8
    // bytes a frame can hold.
    if (bytes.size() % 2 != 0 || bytes.size() > 16) return *why = "--lin: \"" + text + "\": 0 to 8 bytes", false;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        if (!ParseInteger("0x" + bytes.substr(i, 2), 0, 255, &value))
            return *why = "--lin: \"" + text + "\": the bytes are hexadecimal pairs", false;
        // Bytes are appended, not replaced, so the caller passes an empty vector for each frame.
        data->push_back(static_cast<unsigned char>(value));
    }
    return true;
}

bool MakeLin(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LONGLONG bitSamples = 0, gap = 0, repeat = 0, byteSpace = 0, responseSpace = 0;
    // The byte space is read before the response space because it is the latter's default; the
    // checks run left to right and stop at the first failure.
    if (!options.Integer("bit-samples", 4, 1 << 20, 52, &bitSamples, why) ||
        !options.Integer("gap", 6, 100000, 20, &gap, why) || !options.Integer("repeat", 1, 1 << 24, 1, &repeat, why) ||
        !options.Integer("byte-space", 0, 1000, 1, &byteSpace, why) ||
        !options.Integer("response-space", 0, 1000, byteSpace, &responseSpace, why))
        return false;
    struct Frame {
        int id;
        std::vector<unsigned char> data;
    };
    std::vector<Frame> frames;
    std::stringstream list(value);
    for (std::string text; std::getline(list, text, ',');) {
        Frame frame;
        if (!ParseLinFrame(text, &frame.id, &frame.data, why)) return false;
        frames.push_back(frame);
    }
    if (frames.empty()) return *why = "--lin wants frames: ID[:BYTES],...", false;
    std::string baudRate;
    if (!options.BitRateSetting("bit-samples", bitSamples, 1, &baudRate, why)) return false;
    const bool classic = options.Has("classic");
    CSignalBuilder signal(1);
    LONGLONG at = 0;
    signal.Set(0, 0, true);
    for (LONGLONG r = 0; r < repeat; ++r) {
        for (const Frame& frame : frames) {
            at += gap * bitSamples;
            signal.Set(0, at, false);  // the break
            at += 13 * bitSamples;
            const int pid = ProtectedId(frame.id);
            std::vector<unsigned char> summed = frame.data;
            // The enhanced checksum also covers the protected identifier, the classic one the data
            // alone. The identifier goes only into this copy, as the frame itself already sends
            // it.
            if (!classic) summed.insert(summed.begin(), static_cast<unsigned char>(pid));
            std::vector<unsigned char> bytes = {0x55, static_cast<unsigned char>(pid)};
            bytes.insert(bytes.end(), frame.data.begin(), frame.data.end());
            // A frame without data is a bare header, so it gets no checksum either.
            if (!frame.data.empty()) bytes.push_back(static_cast<unsigned char>(Checksum(summed)));
            for (size_t i = 0; i < bytes.size(); ++i) {
                // AddUartFrames puts one idle bit before the start bit; the delimiter is that bit.
                const LONGLONG space = i == 0 ? 1 : i == 2 ? responseSpace : byteSpace;
                // Bytes are added one at a time because the space before each can differ. A space
                // of 3 moves the start on by 2 bits; a space of 0 moves it back by one, so the
                // idle bit falls on the previous stop bit, which is high as well.
                at = AddUartFrames(signal, 0, {bytes[i]}, bitSamples, at + (space - 1) * bitSamples);
            }
        }
    }
    // Idle after the last frame keeps its final stop bit off the capture's end.
    at += gap * bitSamples;
    out->capture = signal.Build(at);
    out->channels = 1;
    out->settings = {{"baudRate", baudRate}};
    return true;
}

}  // namespace

const SignalGenerator& LinGenerator()
{
    // Built on the first call and kept, so the reference stays valid. The defaults in these help
    // texts repeat the numbers in MakeLin and must change with them.
    static const SignalGenerator generator{
        "lin",
        "ID[:BYTES],...",
        "LIN frames on channel 0 (hexadecimal; the checksum is added)",
        {{"bit-samples", "N", "samples a bit (52)"},
         {"gap", "N", "idle bits before each break (20)"},
         {"repeat", "N", "send the frames N times (1)"},
         {"byte-space", "N", "idle bits between the bytes after the break's delimiter (1)"},
         {"response-space", "N", "idle bits between the identifier and the response (the byte space)"},
         {"classic", nullptr, "the classic checksum (data bytes only)"}},
        MakeLin,
    };
    return generator;
}
