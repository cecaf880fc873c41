// SHT1x transmissions on SCK 0 and DATA 1 (Sht11Synth.h gives the text form).
#include <sstream>

#include "Sht11Synth.h"
#include "SignalGenerators.h"

namespace {

// MakeSht11 repeats these channel numbers as text in the settings it returns; change both
// together.
constexpr int kSht11Clock = 0, kData = 1;
// The commands that start no measurement, and so get no wait in AddSht11Frames.
constexpr unsigned kWriteStatus = 0x06, kReadStatus = 0x07, kReset = 0x1E;

// Expects SCK low at `at` and leaves it low. With half = 4 and at = 100, DATA changes at 102, SCK
// rises at 104 and falls at 108, the new `at`. A half below 2 would make half / 2 zero and move
// DATA on the clock edge itself.
void AddBit(CSignalBuilder& s, bool bit, LONGLONG half, LONGLONG& at)
{
    s.Set(kData, at + half / 2, bit);
    s.Set(kSht11Clock, at + half, true);
    s.Set(kSht11Clock, at + 2 * half, false);
    at += 2 * half;
}

// Highest bit first, then a ninth clock for the acknowledge, where DATA high means not
// acknowledged. A byte takes 18 half periods.
void AddByte(CSignalBuilder& s, const Sht11Byte& byte, LONGLONG half, LONGLONG& at)
{
    for (int k = 7; k >= 0; --k)
        AddBit(s, ((byte.value >> k) & 1u) != 0, half, at);
    AddBit(s, byte.nack, half, at);
}

bool ParseByte(std::string text, Sht11Byte* byte, bool* wait, std::string* why)
{
    // '!' is removed before 'n', so "03n!" parses and "03!n" fails. Bytes after the command pass a
    // null wait, which leaves a '!' in place to be refused as a non-hex digit.
    if (wait != nullptr && !text.empty() && text.back() == '!') {
        *wait = false;
        text.pop_back();
    }
    byte->nack = !text.empty() && text.back() == 'n';
    if (byte->nack) text.pop_back();
    LONGLONG value = 0;
    if (!ParseInteger("0x" + text, 0, 0xFF, &value)) return *why = "--sht11: \"" + text + "\" is not a hex byte", false;
    byte->value = static_cast<unsigned>(value);
    return true;
}

bool MakeSht11(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LONGLONG half = 0, wait = 0;
    if (!options.Integer("sht-half", 2, 1 << 20, 4, &half, why) ||
        !options.Integer("sht-wait", 1, 1 << 30, 20, &wait, why))
        return false;
    std::vector<Sht11Frame> frames;
    if (!ParseSht11Frames(value, &frames, why)) return false;
    CSignalBuilder signal(2);
    const LONGLONG end = AddSht11Frames(signal, frames, half, wait);
    out->capture = signal.Build(end);
    out->channels = 2;
    out->settings = {{"sckBus", "0"}, {"dataBus", "1"}};
    return true;
}

}  // namespace

LONGLONG AddSht11Frames(CSignalBuilder& s, const std::vector<Sht11Frame>& frames, LONGLONG half, LONGLONG wait)
{
    LONGLONG at = 0;
    s.Set(kSht11Clock, 0, false);
    s.Set(kData, 0, true);
    for (const Sht11Frame& frame : frames) {
        // With half = 4 the first frame starts at 16: SCK rises at 20, DATA falls at 22, SCK falls
        // at 24 and rises at 28, DATA rises at 30, SCK falls at 32.
        at += 4 * half;
        // Transmission start: DATA low during a high SCK, one SCK pulse, DATA high again during the next.
        s.Set(kSht11Clock, at + half, true);
        s.Set(kData, at + half + half / 2, false);
        s.Set(kSht11Clock, at + 2 * half, false);
        s.Set(kSht11Clock, at + 3 * half, true);
        s.Set(kData, at + 3 * half + half / 2, true);
        s.Set(kSht11Clock, at + 4 * half, false);
        at += 4 * half;
        AddByte(s, frame.command, half, at);
        const unsigned command = frame.command.value;
        const bool measurement = command != kWriteStatus && command != kReadStatus && command != kReset;
        if (measurement && frame.wait && !frame.bytes.empty()) {
            s.Set(kData, at + half / 2, true);  // the sensor measures
            s.Set(kData, at + half / 2 + wait, false);
            // SCK stays low throughout. With half = 4 and wait = 20, DATA rises 2 samples after
            // the acknowledge and falls at 22, and the next byte starts at 26.
            at += half / 2 + wait + half;
        }
        for (const Sht11Byte& byte : frame.bytes)
            AddByte(s, byte, half, at);
        // Releases DATA while SCK is low, so the line is high when the next transmission start
        // needs it to fall.
        s.Set(kData, at + half / 2, true);
    }
    return at + 8 * half;
}

// Appends to frames without clearing it, so the caller passes an empty vector; otherwise the check
// for no frames at the end could not work. A failure leaves the frames parsed so far.
bool ParseSht11Frames(const std::string& text, std::vector<Sht11Frame>* frames, std::string* why)
{
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ';');) {
        Sht11Frame frame;
        const size_t colon = item.find(':');
        // Without a colon, substr takes the whole item as the command.
        if (!ParseByte(item.substr(0, colon), &frame.command, &frame.wait, why)) return false;
        if (colon != std::string::npos) {
            std::stringstream bytes(item.substr(colon + 1));
            for (std::string b; std::getline(bytes, b, ',');) {
                Sht11Byte byte;
                if (!ParseByte(b, &byte, nullptr, why)) return false;
                frame.bytes.push_back(byte);
            }
        }
        frames->push_back(frame);
    }
    if (frames->empty()) return *why = "--sht11 wants frames: CMD[:BYTE,...];...", false;
    return true;
}

const SignalGenerator& Sht11Generator()
{
    // The option names, and the defaults shown in brackets, must match those that MakeSht11 reads.
    static const SignalGenerator generator{
        "sht11",
        "CMD[:BYTE,...];...",
        "SHT1x transmissions on SCK 0, DATA 1 (hex; 'n' after a byte: not acknowledged; '!' after the command: "
        "no measurement wait)",
        {{"sht-half", "N", "samples a clock half period, at least 2 (4)"},
         {"sht-wait", "N", "samples of a measurement's wait (20)"}},
        MakeSht11,
    };
    return generator;
}
