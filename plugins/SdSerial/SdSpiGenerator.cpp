// SD card commands in SPI mode and a card's answers (SdSignals.h); the SdSerial plug-in is
// told the SPI mode and the block length.
#include <cstdio>
#include <sstream>
#include <string>

#include "SignalGenerators.h"
#include "plugins/shared/SdSignals.h"

namespace {

// A line at rest is high, so a byte in which nothing is sent reads as 0xFF.
constexpr unsigned char kIdle = 0xFF;
constexpr int kTrailingIdleBytes = 12;  // after each command's exchange, before chip select rises

using Words = std::vector<SerialWord>;

}  // namespace

// Shifts the bits through a 7-bit register, highest bit first, with the polynomial x^7 + x^3 + 1
// and a start value of 0. The result is the bare CRC without the frame's end bit: the five bytes
// 40 00 00 00 00 of CMD0 give 0x4A. A count of 0 gives 0.
unsigned char SdCrc7(const unsigned char* bytes, int count)
{
    unsigned crc = 0;
    for (int i = 0; i < count; ++i)
        for (int bit = 7; bit >= 0; --bit) {
            // The incoming bit is combined with the bit about to leave the register, and the
            // polynomial is applied when they differ. The first 1 bit of 0x40 meets an empty
            // register and leaves 0x09; the 0 bit after it shifts that to 0x12.
            const unsigned in = ((bytes[i] >> bit) & 1) ^ ((crc >> 6) & 1);
            crc = ((crc << 1) & 0x7F) ^ (in ? 0x09 : 0);
        }
    return static_cast<unsigned char>(crc);
}

// CRC16 with the polynomial 0x1021, highest bit first, from a start value of 0. The single byte
// 0x01 gives 0x1021, and an empty block gives 0.
unsigned SdCrc16(const std::vector<unsigned char>& bytes)
{
    unsigned crc = 0;
    for (unsigned char byte : bytes) {
        // The byte goes into the upper half because bit 15 decides whether the polynomial is
        // applied. The masks below keep the register to 16 bits inside the wider type.
        crc ^= static_cast<unsigned>(byte) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    return crc;
}

namespace {

// SPI moves a byte in both directions in the same clocks, so a word holds the host's byte and the
// card's. Whatever one side sends is paired with an idle byte on the other line.
void HostSends(Words& words, std::initializer_list<unsigned> bytes)
{
    for (unsigned byte : bytes)
        words.push_back({byte, kIdle});
}
void CardSends(Words& words, std::initializer_list<unsigned> bytes)
{
    for (unsigned byte : bytes)
        words.push_back({kIdle, byte});
}

// Builds the six-byte frame: 0x40 sets the transmission bit above the six-bit index, and the
// argument follows with its highest byte first.
void AddCommandBytes(Words& words, const SdCommand& command)
{
    unsigned char frame[6] = {
        static_cast<unsigned char>(0x40 | command.index),   static_cast<unsigned char>(command.argument >> 24),
        static_cast<unsigned char>(command.argument >> 16), static_cast<unsigned char>(command.argument >> 8),
        static_cast<unsigned char>(command.argument),       0};
    // The CRC covers the first five bytes, so they must be filled in before this line. It sits
    // above the end bit: 0x4A becomes 0x95 for CMD0, and 0x43 becomes 0x87 for CMD8 with argument
    // 0x1AA.
    frame[5] = static_cast<unsigned char>(SdCrc7(frame, 5) << 1 | 1);
    for (unsigned char byte : frame)
        words.push_back({byte, kIdle});
}

// The contents depend on nothing but the command index, the block number and the offset, so a test
// can work out the expected bytes with SdBlockByte().
std::vector<unsigned char> Block(const SdSpiCard& card, int index, int block)
{
    std::vector<unsigned char> bytes;
    for (int i = 0; i < card.blockLength; ++i)
        bytes.push_back(SdBlockByte(index, block, i));
    return bytes;
}

// A block with its token and CRC16 on the host's line (write) or the card's (read).
void AddBlock(Words& words, const std::vector<unsigned char>& bytes, unsigned token, bool host)
{
    // The CRC covers the data bytes alone and not the token. It is sent high byte first.
    const unsigned crc = SdCrc16(bytes);
    auto send = [&](unsigned byte) { host ? HostSends(words, {byte}) : CardSends(words, {byte}); };
    send(token);
    for (unsigned char byte : bytes)
        send(byte);
    send(crc >> 8);
    send(crc & 0xFF);
}

// The card's answer after the command, by what the command is.
void AddResponse(Words& words, const SdCommand& command)
{
    // CMD0 and CMD8 come while the card is still initialising, so their R1 has the idle-state bit
    // set. The other commands get 0.
    const unsigned r1 = command.index == 0 || command.index == 8 ? 0x01 : 0x00;
    // One idle byte separates the end of the command from R1, the first byte of whichever response
    // follows.
    CardSends(words, {kIdle, r1});
    // Returning here keeps an application command from being answered as the plain command of the
    // same index. ACMD13 alone adds a second status byte.
    if (command.application) {
        if (command.index == 13) CardSends(words, {0x00});  // R2
        return;
    }
    // R1 has been sent already, so the cases add what follows it. CMD8 echoes the low byte of its
    // argument: 0x1AA comes back as 0xAA. For R1b the zero bytes hold the line low as busy, and
    // the idle byte releases it.
    switch (command.index) {
    case 5: CardSends(words, {0x00, 0xFF, 0x80, 0x00}); break;                     // R4
    case 8: CardSends(words, {0x00, 0x00, 0x01, command.argument & 0xFF}); break;  // R7
    case 13: CardSends(words, {0x00}); break;                                      // R2
    case 52:
    case 53: CardSends(words, {0x00}); break;                    // R5
    case 58: CardSends(words, {0x80, 0xFF, 0x80, 0x00}); break;  // R3
    case 12:
    case 28:
    case 29:
    case 38: CardSends(words, {0x00, 0x00, kIdle}); break;  // R1b: busy
    default: break;
    }
}

// The transfer a command starts, as the read and write commands name them: IO_RW_EXTENDED
// (CMD53) by its argument's R/W flag (bit 31) and block mode (bit 27).
int Transfer(const SdCommand& command)
{
    // Other commands already name their own transfer. For CMD53 an argument of 0x88000000 has both
    // flags set and gives 25, 0x08000000 gives 18, and 0 gives 17.
    if (command.index != 53) return command.index;
    const bool write = (command.argument >> 31) & 1;
    const bool blocks = (command.argument >> 27) & 1;
    return write ? (blocks ? 25 : 24) : (blocks ? 18 : 17);
}

// Commands that start no transfer reach the default case and add nothing. The block contents are
// made from the command's own index, so a CMD53 read carries the pattern of 53 and not that of 17.
void AddDataPhase(Words& words, const SdSpiCard& card, const SdCommand& command)
{
    switch (Transfer(command)) {
    case 17:
        CardSends(words, {kIdle, kIdle});
        // A failed read has the error token where the start token would be, and no data or CRC
        // after it.
        if (command.dataError)
            CardSends(words, {0x0D});
        else
            AddBlock(words, Block(card, command.index, 0), 0xFE, false);
        break;
    case 18: {
        CardSends(words, {kIdle});
        // Marks where the blocks begin, so that the stop command is laid over block words and not
        // over the response before them.
        const size_t firstBlock = words.size();
        for (int b = 0; b < card.blocks; ++b) {
            if (b > 0) CardSends(words, {kIdle});
            AddBlock(words, Block(card, command.index, b), 0xFE, false);
        }
        // The host stops the transfer while the last block's last bytes come in.
        SerialWord* last = words.data() + words.size() - 6;
        const SdCommand stop{12};
        // AddCommandBytes() appends, so the stop frame is built in a list of its own and then
        // copied over words that are already there. Replacing the host's byte alone leaves the
        // card's data intact: the frame covers the last four data bytes and the two CRC bytes.
        Words stopBytes;
        AddCommandBytes(stopBytes, stop);
        if (words.size() - firstBlock >= 6)
            for (int i = 0; i < 6; ++i)
                last[i].mosi = stopBytes[static_cast<size_t>(i)].mosi;
        // This must come after the overlay: it appends to the list, which may move the words and
        // leave the pointer to the last six dangling.
        AddResponse(words, stop);
        break;
    }
    case 24:
        HostSends(words, {kIdle});
        AddBlock(words, Block(card, command.index, 0), 0xFE, true);
        CardSends(words, {0x05, 0x00, 0x00, 0x00});  // accepted, then busy
        break;
    // Blocks of a multiple write open with 0xFC and are answered one by one. The transfer ends
    // with the token 0xFD, after which the card is busy once more.
    case 25:
        for (int b = 0; b < card.blocks; ++b) {
            HostSends(words, {kIdle});
            AddBlock(words, Block(card, command.index, b), 0xFC, true);
            CardSends(words, {0x05, 0x00, 0x00});
        }
        HostSends(words, {kIdle, 0xFD});
        CardSends(words, {0x00, 0x00});
        break;
    default: break;
    }
}

// Options and commands are checked before anything is written to out, so a failure leaves out as
// it was and puts the reason in why.
bool MakeSdSpi(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    SdSpiCard card;
    LONGLONG mode = 0, block = 0, blocks = 0, half = 0;
    // The tests stop at the first option that fails, so why describes that one. The smallest block
    // is 4 bytes, which with its token and CRC makes seven words, enough for the six of a stop
    // command.
    if (!options.Integer("sd-mode", 0, 3, 0, &mode, why) || !options.Integer("sd-block", 4, 4096, 16, &block, why) ||
        !options.Integer("sd-blocks", 1, 64, 2, &blocks, why) ||
        !options.Integer("sd-half", 1, 1 << 20, card.timing.halfPeriod, &half, why))
        return false;
    std::vector<SdCommand> commands;
    if (!ParseSdCommands(value, "--sdspi", &commands, why)) return false;
    // The plug-in's mode choice: 1 is CPOL = 1 with CPHA = 0, 2 CPOL = 0 with CPHA = 1.
    const bool cpol = mode == 1 || mode == 3;
    const bool cpha = mode >= 2;
    // The timing counts CPOL as 2 and CPHA as 1, so choice 1 becomes timing mode 2 and choice 2
    // becomes timing mode 1, while 0 and 3 stay the same.
    card.timing.mode = (cpol ? 2 : 0) + (cpha ? 1 : 0);
    card.timing.halfPeriod = half;
    card.blockLength = static_cast<int>(block);
    card.blocks = static_cast<int>(blocks);
    CSignalBuilder signal(kSdSpiChannels);
    const LONGLONG end = AddSdSpiCommands(signal, card, commands, 0);
    out->capture = signal.Build(end);
    out->channels = kSdSpiChannels;
    // The plug-in times a card's busy period in clocks of the frequency it is told: the one written.
    char clock[40];
    // A clock period is two half periods: 1,000,000 samples a second with a half period of 4 gives
    // "125000Hz".
    std::snprintf(clock, sizeof clock, "%.9gHz", options.SampleRate() / static_cast<double>(2 * half));
    // The keys are the field names from the plug-in's declared settings, and the bus numbers match
    // the channels used in AddSdSpiCommands(). The SPI mode goes out as the plug-in's choice and
    // not as the timing mode computed above.
    out->settings = {{"chipSelectBus", "0"},
                     {"clockBus", "1"},
                     {"dataInBus", "2"},
                     {"dataOutBus", "3"},
                     {"spiMode", std::to_string(mode)},
                     {"blockLength", std::to_string(block)},
                     {"clockText", clock}};
    return true;
}

}  // namespace

// Splits the text at commas and appends one command for each item. "a41:0,17:512!" gives ACMD41
// with argument 0 and a CMD17 for address 512 that is answered by an error token. When a later
// item fails, the commands read before it stay in the list.
bool ParseSdCommands(const std::string& text, const char* option, std::vector<SdCommand>* commands, std::string* why)
{
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        SdCommand command;
        std::string body = item;
        // The prefix and the mark come off first, so what remains is the index and the argument on
        // either side of the colon.
        if (!body.empty() && body[0] == 'a') command.application = true, body.erase(0, 1);
        if (!body.empty() && body.back() == '!') command.dataError = true, body.pop_back();
        const size_t colon = body.find(':');
        LONGLONG index = 0, argument = 0;
        // Without a colon the find gives npos, so substr takes the whole body as the index and the
        // argument stays 0.
        if (!ParseInteger(body.substr(0, colon), 0, 63, &index) ||
            (colon != std::string::npos && !ParseInteger(body.substr(colon + 1), 0, 0xFFFFFFFFLL, &argument))) {
            *why = std::string(option) + ": \"" + item + "\" is not [a]INDEX[:ARGUMENT][!]";
            return false;
        }
        command.index = static_cast<int>(index);
        command.argument = static_cast<unsigned>(argument);
        commands->push_back(command);
    }
    // An empty text yields no items and ends up here. The comma expression stores the message and
    // then returns false.
    if (commands->empty()) return *why = std::string(option) + " wants commands: [a]INDEX[:ARGUMENT][!],...", false;
    return true;
}

// The cast wraps the sum to a byte: index 17, block 0 starts 0x10, 0x17, 0x1E, and block 1 starts
// at 0x50. Neighbouring bytes and blocks differ, so a shifted or repeated byte shows up in a
// comparison.
unsigned char SdBlockByte(int index, int block, int i)
{
    return static_cast<unsigned char>(index * 16 + block * 64 + i * 7);
}

// Works in two passes: the commands are first turned into lists of words, one list for each
// chip-select stretch, and the lists are then written one after another. Returns the sample
// position where the last one ends, or start when there are no commands.
LONGLONG AddSdSpiCommands(CSignalBuilder& signal, const SdSpiCard& card, const std::vector<SdCommand>& commands,
                          LONGLONG start)
{
    std::vector<Words> stretches;
    for (const SdCommand& command : commands) {
        // The first command opens a stretch even if it asks to share one, since there is none to
        // join. The reference below is taken after the list has grown, so it stays valid while the
        // command's words are added.
        if (!command.sameStretch || stretches.empty()) stretches.emplace_back();
        Words& words = stretches.back();
        HostSends(words, {kIdle});
        AddCommandBytes(words, command);
        // A silent card leaves its line high during the command and the idle bytes, which are
        // still clocked out.
        if (!command.silentCard) {
            AddResponse(words, command);
            if (!command.application) AddDataPhase(words, card, command);
        }
        for (int i = 0; i < kTrailingIdleBytes; ++i)
            words.push_back({kIdle, kIdle});
    }
    LONGLONG at = start;
    // Channels 0 to 3 are chip select, clock, MOSI and MISO. A stretch starts at the sample where
    // the one before it ended.
    for (const Words& words : stretches)
        at = AddSerialWords(signal, {0, 1, 2, 3}, card.timing, words, at);
    return at;
}

const SignalGenerator& SdSpiGenerator()
{
    // The option names listed here are the ones MakeSdSpi() asks for, so the two must change
    // together.
    static const SignalGenerator generator{
        "sdspi",
        "[a]INDEX[:ARGUMENT][!],...",
        "SD card commands in SPI mode on CS 0, CLK 1, MOSI 2, MISO 3 with a card's answers "
        "(a: application command, !: a read answered by a data-error token)",
        {{"sd-mode", "M", "SPI mode choice 0..3 (0 CPOL=0 CPHA=0, 1 CPOL=1 CPHA=0, 2 CPOL=0 CPHA=1, 3 both 1; 0)"},
         {"sd-block", "N", "bytes a data block, 4..4096 (16)"},
         {"sd-blocks", "N", "blocks of CMD18 and CMD25 (2)"},
         {"sd-half", "N", "samples a clock half period (4)"}},
        MakeSdSpi,
    };
    return generator;
}
