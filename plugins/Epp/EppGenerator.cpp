// Epp data and acknowledge frames on channel 0; the Epp plug-in is told the baud rate that the
// runner's sample rate (1 MHz unless --rate says otherwise) gives and the data length.
#include "EppGenerator.h"

#include <cmath>
#include <sstream>

#include "SignalGenerators.h"

// The position stays a fractional double for the whole frame and is rounded only where an edge is
// set, so fractions of a sample do not add up. From start 0 with 104.17 samples a bit time, the
// head falls at 417 (4 idle bit times, 416.67) and rises at 1458 (14 bit times, 1458.33). The
// returned end is where the next frame's idle begins, so tail and idle join into one high stretch.
LONGLONG AddEppFrame(CSignalBuilder& signal, const EppLine& line, const std::vector<unsigned char>& characters,
                     bool acknowledge, LONGLONG start)
{
    double bit = static_cast<double>(start);
    auto level = [&](bool high, double bits) {
        signal.Set(0, std::llround(bit), high);
        bit += bits * line.bitSamples;
    };
    level(true, line.idleBits);
    level(false, 10);  // the frame head
    if (!acknowledge) {
        level(true, 1);  // the buffer bit
        for (unsigned char c : characters) {
            level(false, 1);
            for (int k = 0; k < 8; ++k)
                level(((c >> k) & 1) != 0, 1);
            level(true, 1);
        }
    }
    level(true, line.tailBits);  // the tail (joined with the last stop bit)
    return std::llround(bit);
}

namespace {

bool MakeEpp(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LONGLONG bitSamples = 0;
    std::string baudRate;
    if (!options.Integer("epp-bit", 2, 1 << 20, 16, &bitSamples, why) ||
        !options.BitRateSetting("epp-bit", bitSamples, 1, &baudRate, why))
        return false;
    EppLine line;
    line.bitSamples = static_cast<double>(bitSamples);
    CSignalBuilder signal(1);
    LONGLONG at = 0;
    // The plug-in takes a single data length, so the last data frame's count is handed on; with
    // acknowledge frames alone it stays 0.
    size_t dataLength = 0;
    std::stringstream in(value);
    for (std::string frame; std::getline(in, frame, ',');) {
        std::vector<unsigned char> characters;
        if (frame != "ack") {
            std::stringstream list(frame);
            for (std::string byte; std::getline(list, byte, '.');) {
                LONGLONG number = 0;
                if (!ParseInteger(byte, 0, 255, &number)) {
                    *why = "--epp: \"" + frame + "\" is not ack or BYTE.BYTE... (the last two the CRC)";
                    return false;
                }
                characters.push_back(static_cast<unsigned char>(number));
            }
            // The comma operator stores the message and then returns false. The check has to
            // precede the unsigned subtraction, which would wrap for fewer than two bytes.
            if (characters.size() < 2) return *why = "--epp: a data frame has its two CRC bytes", false;
            dataLength = characters.size() - 2;
        }
        at = AddEppFrame(signal, line, characters, frame == "ack", at);
    }
    if (value.empty()) return *why = "--epp wants frames: ack or BYTE.BYTE...,...", false;
    // Four more bit times, 64 samples at the default 16, keep the line high past the last tail.
    out->capture = signal.Build(at + 4 * bitSamples);
    out->channels = 1;
    out->settings = {{"baudRate", baudRate}, {"dataLength", std::to_string(dataLength)}};
    return true;
}

}  // namespace

const SignalGenerator& EppGenerator()
{
    static const SignalGenerator generator{
        "epp",
        "FRAME,...",
        "Epp frames on channel 0: ack, or the information and two CRC bytes as B.B...",
        {{"epp-bit", "N", "samples a bit time (16)"}},
        MakeEpp,
    };
    return generator;
}
