// SD card commands on the native bus and a card's answers (SdSignals.h); the SdNative plug-in is
// told the buses, the bus width, the data rate and the block size.
#include <algorithm>

#include "SignalGenerators.h"
#include "plugins/shared/SdSignals.h"

namespace {

constexpr int kClockChannel = 0, kCmdChannel = 1, kFirstDatChannel = 2;
constexpr int kIdleCycles = 8;        // before each command
constexpr int kTurnaroundCycles = 2;  // between a token and the answer to it
constexpr int kBusyCycles = 6;

using Bits = std::vector<bool>;

void AppendBits(Bits& bits, unsigned long long value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        bits.push_back(((value >> i) & 1) != 0);
}

// The CRC7 of a token's bits (all but the CRC and end bit), MSB first.
unsigned Crc7OfBits(const Bits& bits)
{
    unsigned crc = 0;
    for (bool bit : bits) {
        const unsigned in = (bit ? 1u : 0u) ^ ((crc >> 6) & 1);
        crc = ((crc << 1) & 0x7F) ^ (in ? 0x09 : 0);
    }
    return crc;
}

// The lines of the bus, written cycle by cycle. The host and the card change a line in the low
// half of a clock period (SDR: sampled on the rising edge) or half way between two clock changes
// (DDR: sampled on both).
class NativeLines {
public:
    NativeLines(CSignalBuilder& signal, const SdNativeBus& bus, LONGLONG start)
        : m_signal(signal),
          m_bus(bus),
          m_start(start)
    {}

    LONGLONG cycle = 0;  // the next free clock period

    void Command(const Bits& token)
    {
        for (size_t i = 0; i < token.size(); ++i)
            Set(kCmdChannel, SdrTime(cycle + static_cast<LONGLONG>(i)), token[i]);
        Set(kCmdChannel, SdrTime(cycle + static_cast<LONGLONG>(token.size())), true);
        cycle += static_cast<LONGLONG>(token.size());
    }
    // One value of all DAT lines a clock period (the caller ends with the lines high).
    void DataSdr(const std::vector<int>& values)
    {
        for (int value : values)
            SetData(SdrTime(cycle++), value);
    }
    // One value a clock change, from the rising edge of the next period on (an even count).
    void DataDdr(const std::vector<int>& values)
    {
        const LONGLONG h = m_bus.halfPeriod;
        for (size_t i = 0; i < values.size(); ++i) {
            const LONGLONG edge = 2 * cycle + 1 + static_cast<LONGLONG>(i);
            SetData(m_start + edge * h - h / 2, values[i]);
        }
        cycle += static_cast<LONGLONG>(values.size() / 2);
    }
    // A data block: start bit, payload, CRC16 of DAT0 and end bit.
    void Block(const std::vector<unsigned char>& bytes)
    {
        DataSdr({0});
        std::vector<int> payload;
        Bits dat0;
        const bool ddr = m_bus.ddr && m_bus.width > 1;
        switch (m_bus.width) {
        case 8:
            for (unsigned char byte : bytes)
                payload.push_back(byte);
            break;
        case 4:
            if (ddr) {
                for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                    payload.insert(payload.end(),
                                   {bytes[i] >> 4, bytes[i + 1] >> 4, bytes[i] & 0xF, bytes[i + 1] & 0xF});
            } else {
                for (unsigned char byte : bytes)
                    payload.insert(payload.end(), {byte >> 4, byte & 0xF});
            }
            break;
        default:
            for (unsigned char byte : bytes)
                for (int bit = 7; bit >= 0; --bit)
                    payload.push_back((byte >> bit) & 1);
            break;
        }
        for (int value : payload)
            dat0.push_back((value & 1) != 0);
        ddr ? DataDdr(payload) : DataSdr(payload);
        std::vector<unsigned char> packed((dat0.size() + 7) / 8, 0);
        for (size_t i = 0; i < dat0.size(); ++i)
            if (dat0[i]) packed[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
        const unsigned crc = SdCrc16(packed);
        std::vector<int> tail;
        for (int bit = 15; bit >= 0; --bit)
            tail.push_back(((crc >> bit) & 1) ? AllHigh() : 0);
        tail.push_back(AllHigh());  // end bit
        DataSdr(tail);
    }
    // A write's CRC status "010" and the busy period on DAT0.
    void CrcStatusAndBusy()
    {
        const int high = AllHigh(), low = AllHigh() & ~1;
        std::vector<int> values{low, low, high, low, high};
        values.insert(values.end(), kBusyCycles, low);
        values.push_back(high);  // ready again
        DataSdr(values);
    }
    LONGLONG Finish()
    {
        // The clock runs from the start to a few periods after the last token.
        cycle += kIdleCycles;
        const LONGLONG h = m_bus.halfPeriod;
        for (LONGLONG c = 0; c < cycle; ++c) {
            m_signal.Set(kClockChannel, m_start + c * 2 * h, false);
            m_signal.Set(kClockChannel, m_start + c * 2 * h + h, true);
        }
        for (const auto& [at, channel, level] : m_events)
            m_signal.Set(channel, at, level);
        return m_start + cycle * 2 * h;
    }
    void Idle()
    {
        Set(kCmdChannel, m_start, true);
        SetData(m_start, AllHigh());
    }

private:
    int AllHigh() const { return (1 << m_bus.width) - 1; }
    LONGLONG SdrTime(LONGLONG c) const { return m_start + c * 2 * m_bus.halfPeriod + m_bus.halfPeriod / 2; }
    void Set(int channel, LONGLONG at, bool level) { m_events.push_back({at, channel, level}); }
    void SetData(LONGLONG at, int value)
    {
        for (int line = 0; line < m_bus.width; ++line)
            Set(kFirstDatChannel + line, at, ((value >> line) & 1) != 0);
    }

    CSignalBuilder& m_signal;
    const SdNativeBus& m_bus;
    LONGLONG m_start;
    std::vector<std::tuple<LONGLONG, int, bool>> m_events;  // in time order per channel
};

Bits Token(bool host, int index, unsigned long long payload, int payloadBits)
{
    Bits bits{false, host};
    AppendBits(bits, static_cast<unsigned>(index), 6);
    AppendBits(bits, payload, payloadBits);
    AppendBits(bits, Crc7OfBits(bits), 7);
    bits.push_back(true);
    return bits;
}

// A 136-bit R2: reserved bits, then a CID or CSD register of 15 bytes and its CRC7.
Bits LongResponse(int index)
{
    Bits bits{false, false};
    AppendBits(bits, 0x3F, 6);
    Bits reg;
    for (int i = 0; i < 15; ++i)
        AppendBits(reg, static_cast<unsigned>(index * 17 + i * 29) & 0xFF, 8);
    bits.insert(bits.end(), reg.begin(), reg.end());
    AppendBits(bits, Crc7OfBits(reg), 7);
    bits.push_back(true);
    return bits;
}

// The card's answer to a command as SD cards give it; empty for none.
Bits Response(const SdCommand& command)
{
    constexpr unsigned kStatus = 0x00000900;  // ready for data, in the transfer state
    if (command.application) {
        if (command.index == 41) {  // R3: OCR between reserved bits
            Bits bits{false, false};
            AppendBits(bits, 0x3F, 6);
            AppendBits(bits, 0x80FF8000, 32);
            AppendBits(bits, 0xFF, 8);
            return bits;
        }
        return Token(false, command.index, kStatus | 0x20, 32);
    }
    switch (command.index) {
    case 0:
    case 4:
    case 15: return {};
    case 2:
    case 9:
    case 10: return LongResponse(command.index);
    case 3: return Token(false, 3, 0xB3680500, 32);                // R6: RCA, status bits
    case 8: return Token(false, 8, command.argument & 0xFFF, 32);  // R7: voltage and check pattern echoed
    case 5: return Token(false, 0x3F, 0x80FF8000, 32);             // R4
    case 52:
    case 53: return Token(false, command.index, 0x1000 | (command.argument & 0xFF), 32);  // R5
    default: return Token(false, command.index, kStatus | (command.index == 55 ? 0x20 : 0), 32);
    }
}

std::vector<unsigned char> Block(const SdNativeBus& bus, int index, int block)
{
    std::vector<unsigned char> bytes;
    for (int i = 0; i < bus.blockLength; ++i)
        bytes.push_back(SdBlockByte(index, block, i));
    return bytes;
}

void AddTransfer(NativeLines& lines, const SdNativeBus& bus, const SdCommand& command)
{
    const SdCommand stop{12};
    switch (command.index) {
    case 6:  // SWITCH_FUNC's 64-byte status
        lines.cycle += kTurnaroundCycles;
        lines.Block(Block(SdNativeBus{bus.width, bus.ddr, bus.halfPeriod, 64}, 6, 0));
        break;
    case 17:
        lines.cycle += kTurnaroundCycles;
        lines.Block(Block(bus, 17, 0));
        break;
    case 24:
    case 25: {
        const int blocks = command.index == 24 ? 1 : bus.blocks;
        for (int b = 0; b < blocks; ++b) {
            lines.cycle += kTurnaroundCycles;
            lines.Block(Block(bus, command.index, b));
            lines.cycle += kTurnaroundCycles;
            lines.CrcStatusAndBusy();
        }
        break;
    }
    case 18:
        for (int b = 0; b < bus.blocks; ++b) {
            lines.cycle += kTurnaroundCycles;
            lines.Block(Block(bus, 18, b));
        }
        break;
    default: return;
    }
    if (command.index == 18 || command.index == 25) {  // STOP_TRANSMISSION and its R1
        lines.cycle += kTurnaroundCycles;
        lines.Command(Token(true, 12, 0, 32));
        lines.cycle += kTurnaroundCycles;
        lines.Command(Response(stop));
    }
}

bool MakeSdNative(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    SdNativeBus bus;
    LONGLONG width = 0, block = 0, blocks = 0, half = 0;
    if (!options.Integer("sdn-width", 1, 8, 4, &width, why) ||
        !options.Integer("sdn-block", 2, 4096, 16, &block, why) ||
        !options.Integer("sdn-blocks", 1, 64, 2, &blocks, why) ||
        !options.Integer("sdn-half", 2, 1 << 20, bus.halfPeriod, &half, why))
        return false;
    if (width != 1 && width != 4 && width != 8) return *why = "--sdn-width takes 1, 4 or 8", false;
    if (block % 2 != 0 || half % 2 != 0) return *why = "--sdn-block and --sdn-half take even numbers", false;
    std::vector<SdCommand> commands;
    if (!ParseSdCommands(value, "--sdnative", &commands, why)) return false;
    bus.width = static_cast<int>(width);
    bus.ddr = options.Has("sdn-ddr");
    bus.blockLength = static_cast<int>(block);
    bus.blocks = static_cast<int>(blocks);
    bus.halfPeriod = half;
    CSignalBuilder signal(SdNativeChannels(bus));
    const LONGLONG end = AddSdNativeCommands(signal, bus, commands, 0);
    out->capture = signal.Build(end);
    out->channels = SdNativeChannels(bus);
    out->settings = {{"clockBus", "0"},
                     {"cmdBus", "1"},
                     {"dataBus", "2"},  // DAT0, or with --bus the third bus
                     {"busWidth", std::to_string(width)},
                     {"blockSize", std::to_string(block)},
                     {"samplingMode", bus.ddr ? "ddr" : "sdr"}};
    return true;
}

}  // namespace

LONGLONG AddSdNativeCommands(CSignalBuilder& signal, const SdNativeBus& bus, const std::vector<SdCommand>& commands,
                             LONGLONG start)
{
    NativeLines lines(signal, bus, start);
    lines.Idle();
    for (const SdCommand& command : commands) {
        lines.cycle += kIdleCycles;
        lines.Command(Token(true, command.index, command.argument, 32));
        const Bits response = command.silentCard ? Bits{} : Response(command);
        if (!response.empty()) {
            lines.cycle += kTurnaroundCycles;
            lines.Command(response);
        }
        if (!command.application && !command.silentCard) AddTransfer(lines, bus, command);
    }
    return lines.Finish();
}

const SignalGenerator& SdNativeGenerator()
{
    static const SignalGenerator generator{
        "sdnative",
        "[a]INDEX[:ARGUMENT],...",
        "SD card commands on the native bus, CLK 0, CMD 1, DAT0.. from 2, with a card's answers (a: application "
        "command); the host bus list needs a DATA bus over the DAT lines (--bus)",
        {{"sdn-width", "N", "DAT lines, 1, 4 or 8 (4)"},
         {"sdn-ddr", nullptr, "double data rate (single)"},
         {"sdn-block", "N", "bytes a data block, even, 2..4096 (16)"},
         {"sdn-blocks", "N", "blocks of CMD18 and CMD25 (2)"},
         {"sdn-half", "N", "samples a clock half period, even (4)"}},
        MakeSdNative,
    };
    return generator;
}
