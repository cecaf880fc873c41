// USB 1.1 packets on DATA- 0 and DATA+ 1 at full or low speed, as the USB 1.1 plug-in's defaults
// read them; the plug-in is told the speed.
#include "UsbGenerator.h"

#include <map>
#include <sstream>

#include "SignalGenerators.h"

namespace {

// Appends the low count bits of value, bit 0 first, the order in which the line sends them; higher
// bits are dropped. Value 5 in 4 bits gives 1, 0, 1, 0.
void PushBits(std::vector<bool>& bits, unsigned value, int count)
{
    for (int k = 0; k < count; ++k)
        bits.push_back(((value >> k) & 1) != 0);
}

// CRC over the bits as sent (LSB first), inverted, sent LSB first: CRC5 x^5+x^2+1, CRC16 x^16+x^15+x^2+1.
unsigned Crc(const std::vector<bool>& bits, int width, unsigned polynomial)
{
    const unsigned mask = (1u << width) - 1;
    // The register starts as all ones, so leading zeros in the body change the result too. With no
    // bits at all it stays that way and its inverse is 0, the CRC16 of a data packet without
    // bytes.
    unsigned crc = mask;
    for (bool bit : bits) {
        // The top bit has to be read before the shift drops it. The polynomial comes without its
        // highest term for the same reason: 0x05 holds only the x^2+1 of the CRC5.
        const bool top = ((crc >> (width - 1)) & 1) != 0;
        crc = (crc << 1) & mask;
        if (top != bit) crc ^= polynomial;
    }
    // The remainder is sent from its highest bit: as a value read LSB first, its bits reversed.
    unsigned reversed = 0;
    // At width 5, bit 4 of the remainder lands in bit 0, which PushBits sends first. Inverting
    // also sets the bits above width, but the loop does not read them.
    for (int k = 0; k < width; ++k)
        reversed |= ((~crc >> k) & 1) << (width - 1 - k);
    return reversed;
}

std::vector<bool> PidBits(int pid)
{
    std::vector<bool> bits;
    // The check nibble is the PID's complement: 9 gives 0x69 and 2 gives 0xD2. pid has to lie in
    // 0..15, because a higher bit would be ORed into the check nibble.
    PushBits(bits, static_cast<unsigned>(pid) | ((~static_cast<unsigned>(pid) & 0xF) << 4), 8);
    return bits;
}

void Level(CSignalBuilder& signal, LONGLONG at, bool minus, bool plus)
{
    signal.Set(0, at, minus);
    signal.Set(1, at, plus);
}

}  // namespace

std::vector<bool> UsbTokenBits(int pid, int address, int endpoint)
{
    std::vector<bool> body;
    PushBits(body, static_cast<unsigned>(address), 7);
    PushBits(body, static_cast<unsigned>(endpoint), 4);
    // The CRC covers address and endpoint but not the PID, so the body is built on its own and
    // joined to the PID bits afterwards. The packet has 8 + 7 + 4 + 5 = 24 bits, the CRC from bit
    // 19 on.
    const unsigned crc = Crc(body, 5, 0x05);
    PushBits(body, crc, 5);
    std::vector<bool> bits = PidBits(pid);
    bits.insert(bits.end(), body.begin(), body.end());
    return bits;
}

std::vector<bool> UsbSofBits(int frame)
{
    std::vector<bool> body;
    PushBits(body, static_cast<unsigned>(frame), 11);
    PushBits(body, Crc(body, 5, 0x05), 5);
    std::vector<bool> bits = PidBits(5);
    bits.insert(bits.end(), body.begin(), body.end());
    return bits;
}

std::vector<bool> UsbDataBits(int pid, const std::vector<unsigned char>& bytes)
{
    std::vector<bool> body;
    for (unsigned char byte : bytes)
        PushBits(body, byte, 8);
    // The CRC16 follows the bytes, so with two bytes it starts at bit 8 + 16 = 24. An empty list
    // gives just the PID and a CRC of 0.
    PushBits(body, Crc(body, 16, 0x8005), 16);
    std::vector<bool> bits = PidBits(pid);
    bits.insert(bits.end(), body.begin(), body.end());
    return bits;
}

std::vector<bool> UsbHandshakeBits(int pid) { return PidBits(pid); }

LONGLONG AddUsbPacket(CSignalBuilder& signal, const UsbLine& line, const std::vector<bool>& bits, int idleBits,
                      LONGLONG start)
{
    // J is D+ high at full speed and D- high at low speed; K the other way round.
    const bool jMinus = !line.fullSpeed;
    LONGLONG at = start;
    bool j = true;
    Level(signal, at, j ? jMinus : !jMinus, j ? !jMinus : jMinus);
    at += idleBits * line.bitSamples;
    std::vector<bool> all{false, false, false, false, false, false, false, true};  // SYNC
    all.insert(all.end(), bits.begin(), bits.end());
    // SYNC's final one is counted as well, so five ones at the start of the packet's bits already
    // bring a stuffed zero.
    int ones = 0;
    auto send = [&](bool bit) {
        if (!bit) j = !j;  // NRZI: a 0 changes the line
        Level(signal, at, j ? jMinus : !jMinus, j ? !jMinus : jMinus);
        at += line.bitSamples;
    };
    for (bool bit : all) {
        send(bit);
        ones = bit ? ones + 1 : 0;
        // From a count of 0, the eight ones of 0xFF go out as six ones, a zero and two ones: nine
        // bit times. Six ones at the very end of the packet get their zero too, before the SE0.
        if (ones == 6 && line.stuffing) {  // a stuffed zero after six ones
            send(false);
            ones = 0;
        }
    }
    Level(signal, at, false, false);  // SE0, then J
    at += line.eopBits * line.bitSamples;
    Level(signal, at, jMinus, !jMinus);
    // One bit time of J counts as part of the packet, so the next packet's idle time starts after
    // it.
    return at + line.bitSamples;
}

LONGLONG AddUsbSe0(CSignalBuilder& signal, const UsbLine& line, LONGLONG samples, LONGLONG start)
{
    const bool jMinus = !line.fullSpeed;
    Level(signal, start, false, false);
    Level(signal, start + samples, jMinus, !jMinus);
    return start + samples + line.bitSamples;
}

namespace {

const std::map<std::string, int>& PidNames()
{
    // Names are matched exactly, in lower case. One added here also needs a place in ParsePacket's
    // error text, and a case there unless it stands alone like ack.
    static const std::map<std::string, int> names{{"out", 1},   {"in", 9},     {"setup", 13}, {"ping", 4},
                                                  {"ack", 2},   {"nak", 10},   {"stall", 14}, {"nyet", 6},
                                                  {"data0", 3}, {"data1", 11}, {"sof", 5}};
    return names;
}

// Why a packet's part is refused: which part, the numbers it takes, and a hexadecimal number
// written without its 0x.
std::string BadPart(const std::string& item, const std::string& part, const std::string& text, LONGLONG max)
{
    return "--usb: in \"" + item + "\" the " + part + " is 0.." + std::to_string(max) + ", not \"" + text + "\"" +
           HexWithoutPrefixHint(text);
}

// A packet written in another form than its kind takes.
std::string BadForm(const std::string& item, const std::string& form)
{
    return "--usb: \"" + item + "\" is not a packet of its kind: write " + form;
}

// One number of a packet, in range, or the reason.
bool PacketNumber(const std::string& item, const std::string& part, const std::string& text, LONGLONG max,
                  LONGLONG* value, std::string* why)
{
    if (ParseInteger(text, 0, max, value)) return true;
    return *why = BadPart(item, part, text, max), false;
}

// "in:ADDR:ENDP", "data0:12.34", "ack", "sof:FRAME": one packet's bits.
bool ParsePacket(const std::string& item, std::vector<bool>* bits, std::string* why)
{
    std::vector<std::string> parts;
    std::stringstream in(item);
    for (std::string part; std::getline(in, part, ':');)
        parts.push_back(part);
    // An empty item, as between two commas, gives no parts; the test keeps parts[0] from being
    // read then.
    const auto pid = parts.empty() ? PidNames().end() : PidNames().find(parts[0]);
    if (pid == PidNames().end())
        return *why = "--usb: \"" + item + "\" is not a packet: one begins with in, out, setup, ping, data0, data1, " +
                      "sof, ack, nak, stall or nyet",
               false;
    const std::string& name = parts[0];
    LONGLONG a = 0, b = 0;
    switch (pid->second) {
    case 1:
    case 9:
    case 13:
    case 4:
        if (parts.size() != 3) return *why = BadForm(item, name + ":ADDR:ENDP"), false;
        if (!PacketNumber(item, "address", parts[1], 127, &a, why) ||
            !PacketNumber(item, "endpoint", parts[2], 15, &b, why))
            return false;
        *bits = UsbTokenBits(pid->second, static_cast<int>(a), static_cast<int>(b));
        return true;
    case 5:
        if (parts.size() != 2) return *why = BadForm(item, "sof:FRAME"), false;
        if (!PacketNumber(item, "frame number", parts[1], 2047, &a, why)) return false;
        *bits = UsbSofBits(static_cast<int>(a));
        return true;
    case 3:
    case 11: {
        std::vector<unsigned char> bytes;
        // getline gives nothing after a final colon, so "data0:" is one part, just like "data0",
        // and both make a packet without bytes.
        if (parts.size() == 2) {
            std::stringstream list(parts[1]);
            for (std::string byte; std::getline(list, byte, '.');) {
                if (!PacketNumber(item, "byte", byte, 255, &a, why)) return false;
                bytes.push_back(static_cast<unsigned char>(a));
            }
        } else if (parts.size() != 1) {
            return *why = BadForm(item, name + ":BYTE.BYTE... (" + name + ":0x12.0x34) or " + name + " alone"), false;
        }
        *bits = UsbDataBits(pid->second, bytes);
        return true;
    }
    default:
        if (parts.size() != 1) return *why = BadForm(item, name + " alone"), false;
        *bits = UsbHandshakeBits(pid->second);
        return true;
    }
}

bool MakeUsb(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    UsbLine line;
    if (!options.Integer("usb-bit", 1, 1 << 16, 4, &line.bitSamples, why)) return false;
    line.fullSpeed = !options.Has("low-speed");
    // getline would drop an empty last item and let "ack," pass as "ack", so a comma at the end is
    // refused here.
    if (value.empty() || value.back() == ',')
        return *why = "--usb wants packets after it, one after each comma: in:ADDR:ENDP,data0:BYTE.BYTE...,ack", false;
    CSignalBuilder signal(2);
    LONGLONG at = 0;
    std::stringstream in(value);
    for (std::string item; std::getline(in, item, ',');) {
        std::vector<bool> bits;
        if (!ParsePacket(item, &bits, why)) return false;
        at = AddUsbPacket(signal, line, bits, 12, at);
    }
    // With the defaults, ack alone takes 12 idle bits, 16 of SYNC and PID, 2 of SE0 and 1 of J: 31
    // bits or 124 samples. The closing idle time makes it 172.
    out->capture = signal.Build(at + 12 * line.bitSamples);
    out->channels = 2;
    // The keys are field names declared in CUsbSettings. ignoreSof is on by default and would drop
    // the sof packets asked for here.
    out->settings = {{"speed", line.fullSpeed ? "1" : "0"}, {"ignoreSof", "0"}};
    return true;
}

}  // namespace

const SignalGenerator& UsbGenerator()
{
    // The option names must match those MakeUsb asks for. low-speed has no value name, since only
    // its presence is tested.
    static const SignalGenerator generator{
        "usb",
        "PACKET,...",
        "USB 1.1 packets on DATA- 0 and DATA+ 1: in|out|setup|ping:ADDR:ENDP, data0|data1:B.B..., sof:N, "
        "ack|nak|stall|nyet (in:1:0,data0:0x12.0x34,ack)",
        {{"usb-bit", "N", "samples a bit (4; the rate is 12 or 1.5 MHz times this)"},
         {"low-speed", nullptr, "low speed (full speed)"}},
        MakeUsb,
    };
    return generator;
}
