// I2C transactions on SCL 0 and SDA 1 (I2cSynth.h gives the text form).
#include <sstream>

#include "I2cSynth.h"
#include "SignalGenerators.h"

namespace {

// Expects SCL low at `at` and leaves it low. SDA moves in the middle of the low half, since a
// change while SCL is high would read as START or STOP. With `half` 4, SDA is set at 2, SCL rises
// at 4 and falls at 8.
void SetBit(CSignalBuilder& s, const I2cLines& lines, bool bit, LONGLONG half, LONGLONG& at)
{
    s.Set(lines.sda, at + half / 2, bit);
    s.Set(lines.scl, at + half, true);
    s.Set(lines.scl, at + 2 * half, false);
    at += 2 * half;
}

// Eight bits, most significant first, then the ninth clock for the acknowledge: low when
// acknowledged, high for a nack.
void AddByte(CSignalBuilder& s, const I2cLines& lines, unsigned value, bool nack, LONGLONG half, LONGLONG& at)
{
    for (int k = 7; k >= 0; --k)
        SetBit(s, lines, ((value >> k) & 1u) != 0, half, at);
    SetBit(s, lines, nack, half, at);
}

// SDA falls while SCL is high, SCL falls `half` later. From SCL low (a repeated START) SDA is
// first released and SCL raised.
void AddStart(CSignalBuilder& s, const I2cLines& lines, bool repeated, LONGLONG half, LONGLONG& at)
{
    // After a byte SCL is low, so both lines must be high again before SDA can fall. With `half` 4
    // from 0, SDA rises at 2, SCL rises at 4, SDA falls at 6 and SCL falls at 10.
    if (repeated) {
        s.Set(lines.sda, at + half / 2, true);
        s.Set(lines.scl, at + half, true);
        at += half;
    }
    s.Set(lines.sda, at + half / 2, false);
    s.Set(lines.scl, at + half / 2 + half, false);
    at += half / 2 + half;
}

// SDA is pulled low while SCL is still low, so that its later rise, with SCL high, is the STOP.
// Both lines end high, which is the idle state.
void AddStop(CSignalBuilder& s, const I2cLines& lines, LONGLONG half, LONGLONG& at)
{
    s.Set(lines.sda, at + half / 2, false);
    s.Set(lines.scl, at + half, true);
    s.Set(lines.sda, at + 2 * half, true);
    at += 2 * half;
}

// Puts the 0x in front for ParseInteger, so the text itself carries none; `value` is untouched on
// failure.
bool ParseHex(const std::string& text, unsigned max, unsigned* value)
{
    LONGLONG parsed = 0;
    if (!ParseInteger("0x" + text, 0, max, &parsed)) return false;
    *value = static_cast<unsigned>(parsed);
    return true;
}

// "ADDR{w|r}[n][:BYTE[n],...]"
bool ParsePart(const std::string& text, I2cPart* part, std::string* why)
{
    // Without a colon the head is the whole text. "50wn:10,20n" gives head "50wn": the n marks the
    // address as not acknowledged, w is the direction, and 50 is the address.
    const size_t colon = text.find(':');
    std::string head = text.substr(0, colon);
    part->addressNack = !head.empty() && head.back() == 'n';
    if (part->addressNack) head.pop_back();
    // The '?' stands for an empty head and fails the next test at once, before the length minus
    // one is taken.
    const char direction = head.empty() ? '?' : head.back();
    if ((direction != 'w' && direction != 'r') || !ParseHex(head.substr(0, head.size() - 1), 0x7F, &part->address))
        return *why = "--i2c: \"" + text + "\" does not begin with a 7-bit hex address and w or r", false;
    part->read = direction == 'r';
    // An address with no bytes is a complete part.
    if (colon == std::string::npos) return true;
    std::stringstream bytes(text.substr(colon + 1));
    for (std::string item; std::getline(bytes, item, ',');) {
        I2cByte byte;
        // 'n' is no hexadecimal digit, so it can end a byte without being taken for part of it.
        byte.nack = !item.empty() && item.back() == 'n';
        if (byte.nack) item.pop_back();
        if (!ParseHex(item, 0xFF, &byte.value)) return *why = "--i2c: \"" + item + "\" is not a hex byte", false;
        part->bytes.push_back(byte);
    }
    return true;
}

bool MakeI2c(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LONGLONG half = 0;
    // The minimum of 2 keeps half / 2 at 1 or more, so SDA never changes in the same sample as an
    // SCL edge.
    if (!options.Integer("half", 2, 1 << 20, 4, &half, why)) return false;
    std::vector<I2cTransaction> transactions;
    if (!ParseI2cTransactions(value, &transactions, why)) return false;
    CSignalBuilder signal(2);
    const LONGLONG end = AddI2cTransactions(signal, {0, 1}, transactions, half, 0);
    out->capture = signal.Build(end);
    out->channels = 2;
    // Tells the decoder which channels carry the clock and the data, matching the {0, 1} given
    // above.
    out->settings = {{"sclBus", "0"}, {"sdaBus", "1"}};
    return true;
}

}  // namespace

LONGLONG AddI2cTransactions(CSignalBuilder& s, const I2cLines& lines, const std::vector<I2cTransaction>& transactions,
                            LONGLONG half, LONGLONG start)
{
    LONGLONG at = start;
    // Both lines start high, since a START is a fall of SDA from idle.
    s.Set(lines.scl, at, true);
    s.Set(lines.sda, at, true);
    for (const I2cTransaction& transaction : transactions) {
        at += 4 * half;  // idle
        bool repeated = false;
        for (const I2cPart& part : transaction.parts) {
            AddStart(s, lines, repeated, half, at);
            // The address fills the upper seven bits and the direction the lowest: 0x50 read is
            // sent as 0xA1, written as 0xA0.
            AddByte(s, lines, (part.address << 1) | (part.read ? 1u : 0u), part.addressNack, half, at);
            for (const I2cByte& byte : part.bytes)
                AddByte(s, lines, byte.value, byte.nack, half, at);
            // Parts after the first follow with no STOP between them, so each needs a repeated
            // START.
            repeated = true;
        }
        if (transaction.stop) AddStop(s, lines, half, at);
    }
    return at + 4 * half;
}

bool ParseI2cTransactions(const std::string& text, std::vector<I2cTransaction>* transactions, std::string* why)
{
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ';');) {
        I2cTransaction transaction;
        // The '!' is removed before the parts are split, or it would be read as part of the last
        // byte.
        transaction.stop = item.empty() || item.back() != '!';
        if (!transaction.stop) item.pop_back();
        std::stringstream parts(item);
        // "50w:00+50r:12n" gives two parts in one transaction: a write of 00, a repeated START,
        // then a read of 12 not acknowledged.
        for (std::string partText; std::getline(parts, partText, '+');) {
            I2cPart part;
            if (!ParsePart(partText, &part, why)) return false;
            transaction.parts.push_back(part);
        }
        // Reached for text such as ";50w", whose first item is empty.
        if (transaction.parts.empty()) return *why = "--i2c: an empty transaction", false;
        transactions->push_back(transaction);
    }
    // An empty value yields no items at all and so is caught here and not in the loop.
    if (transactions->empty()) return *why = "--i2c wants transactions: ADDR{w|r}[:BYTE,...];...", false;
    return true;
}

const SignalGenerator& I2cGenerator()
{
    static const SignalGenerator generator{
        "i2c",
        "ADDR{w|r}[:BYTE,...][+...];...",
        "I2C transactions on SCL 0, SDA 1 (hex; 'n' after a byte: not acknowledged; '+' a repeated START; "
        "'!' at the end: no STOP)",
        {{"half", "N", "samples a clock half period, at least 2 (4)"}},
        MakeI2c,
    };
    return generator;
}
