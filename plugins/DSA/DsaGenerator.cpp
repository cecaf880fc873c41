// DSA frames on STB = channel 0, ACK = channel 1, DATA = channel 2 (see DsaSignal.h).
#include <sstream>

#include "DsaSignal.h"
#include "SignalGenerators.h"

namespace {
constexpr int kDsaChannels = 3;
constexpr int kBitsPerByte = 8;
}  // namespace

// DATA stays low around one whole ACK pulse while STB is left alone, which is what the decoder
// takes for a start condition. With a phase of 10 and `at` 100, DATA is low from 100 to 130, ACK
// from 110 to 120, and the first bit begins at 140.
LONGLONG AddDsaStart(CSignalBuilder& signal, const DsaLines& lines, LONGLONG at)
{
    signal.Set(lines.data, at, false);
    signal.Set(lines.ack, at + lines.phase, false);
    signal.Set(lines.ack, at + 2 * lines.phase, true);
    signal.Set(lines.data, at + 3 * lines.phase, true);
    return at + 4 * lines.phase;
}

// STB falls, ACK falls, STB rises, ACK rises: the decoder tells a bit by this order. DATA is set
// one phase before STB falls and held throughout, since it is read as STB rises.
LONGLONG AddDsaBit(CSignalBuilder& signal, const DsaLines& lines, int bit, LONGLONG at)
{
    signal.Set(lines.data, at, bit != 0);
    signal.Set(lines.stb, at + lines.phase, false);
    signal.Set(lines.ack, at + 2 * lines.phase, false);
    signal.Set(lines.stb, at + 3 * lines.phase, true);
    signal.Set(lines.ack, at + 4 * lines.phase, true);
    return at + 5 * lines.phase;
}

// Here ACK falls and rises ahead of STB, the reverse of a bit. DATA must be settled before STB
// falls, where the decoder reads it: low for an acknowledge, high for a NACK.
LONGLONG AddDsaAck(CSignalBuilder& signal, const DsaLines& lines, bool acknowledged, LONGLONG at)
{
    signal.Set(lines.data, at, !acknowledged);
    signal.Set(lines.ack, at + lines.phase, false);
    signal.Set(lines.stb, at + 2 * lines.phase, false);
    signal.Set(lines.ack, at + 3 * lines.phase, true);
    signal.Set(lines.stb, at + 4 * lines.phase, true);
    // Back to idle high, so that the next start condition has a falling edge of DATA to show.
    signal.Set(lines.data, at + 5 * lines.phase, true);
    return at + 6 * lines.phase;
}

LONGLONG AddDsaFrame(CSignalBuilder& signal, const DsaLines& lines, int command, int data, bool acknowledged,
                     LONGLONG at)
{
    at = AddDsaStart(signal, lines, at);
    // Command before data, most significant bit first, as the decoder shifts them in. A frame
    // takes 4 + 16 * 5 + 6 = 90 phases.
    for (int value : {command, data})
        for (int bit = kBitsPerByte - 1; bit >= 0; --bit)
            at = AddDsaBit(signal, lines, (value >> bit) & 1, at);
    return AddDsaAck(signal, lines, acknowledged, at);
}

namespace {

// "CMD.DATA" or "CMD.DATA.nack".
bool ParseFrame(const std::string& text, int* command, int* data, bool* acknowledged)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, '.');)
        parts.push_back(part);
    if (parts.size() < 2 || parts.size() > 3 || (parts.size() == 3 && parts[2] != "nack")) return false;
    LONGLONG c = 0, d = 0;
    if (!ParseInteger(parts[0], 0, 255, &c) || !ParseInteger(parts[1], 0, 255, &d)) return false;
    *command = static_cast<int>(c);
    *data = static_cast<int>(d);
    *acknowledged = parts.size() == 2;
    return true;
}

bool MakeDsa(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    DsaLines lines;
    LONGLONG gap = 0;
    // A phase of at least 1 keeps successive edges on separate samples; a gap of at least 1 puts
    // the first fall after the idle level set at sample 0.
    if (!options.Integer("dsa-phase", 1, 1 << 20, lines.phase, &lines.phase, why) ||
        !options.Integer("dsa-gap", 1, 1 << 24, 100, &gap, why))
        return false;
    CSignalBuilder signal(kDsaChannels);
    for (int channel = 0; channel < kDsaChannels; ++channel)
        signal.Set(channel, 0, true);  // idle high
    LONGLONG at = gap;
    std::stringstream frames(value);
    for (std::string frame; std::getline(frames, frame, ',');) {
        int command = 0, data = 0;
        bool acknowledged = true;
        if (!ParseFrame(frame, &command, &data, &acknowledged))
            return *why = "--dsa: \"" + frame + "\" is not CMD.DATA or CMD.DATA.nack (bytes)", false;
        // The gap also follows the last frame, so the capture ends with the lines idle.
        at = AddDsaFrame(signal, lines, command, data, acknowledged, at) + gap;
    }
    out->capture = signal.Build(at);
    out->channels = kDsaChannels;
    // The bus numbers must agree with the channels in `lines`, or the decoder reads the wrong
    // lines.
    out->settings = {{"stbBus", "0"}, {"ackBus", "1"}, {"dataBus", "2"}, {"rowPosition", "3"}};
    return true;
}

}  // namespace

const SignalGenerator& DsaGenerator()
{
    static const SignalGenerator generator{
        "dsa",
        "CMD.DATA[.nack],...",
        "DSA frames (start, command, data, acknowledge) on STB = channel 0, ACK = channel 1, DATA = channel 2",
        {{"dsa-phase", "N", "samples per handshake step (10)"}, {"dsa-gap", "N", "idle samples between frames (100)"}},
        MakeDsa,
    };
    return generator;
}
