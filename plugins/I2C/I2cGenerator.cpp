// I2C transactions on SCL 0 and SDA 1 (I2cSynth.h gives the text form).
#include <algorithm>
#include <sstream>

#include "SignalGenerators.h"
#include "plugins/I2C/IICIds.h"
#include "plugins/shared/I2cSynth.h"

namespace {

// Draws one clock. It expects SCL low at `at`, places SDA during the low phase, raises SCL after
// t.low and drops it after t.high. `at` ends on that falling edge, where the next bit, a repeated
// START or a STOP begins.
void SetBit(CSignalBuilder& s, const I2cLines& lines, bool bit, const I2cTiming& t, LONGLONG& at)
{
    s.Set(lines.sda, at + t.dataDelay, bit);
    s.Set(lines.scl, at + t.low, true);
    s.Set(lines.scl, at + t.low + t.high, false);
    at += t.low + t.high;
}

// Nine clocks: eight bits from the highest down, then the acknowledge slot, where a high SDA means
// not acknowledged. 0xA1 goes out as 1,0,1,0,0,0,0,1.
void AddByte(CSignalBuilder& s, const I2cLines& lines, unsigned value, bool nack, const I2cTiming& t, LONGLONG& at)
{
    for (int k = 7; k >= 0; --k)
        SetBit(s, lines, ((value >> k) & 1u) != 0, t, at);
    SetBit(s, lines, nack, t, at);
}

// SDA falls while SCL is high, SCL falls `startHold` later. From SCL low (a repeated START) SDA is
// first released and SCL raised.
void AddStart(CSignalBuilder& s, const I2cLines& lines, bool repeated, const I2cTiming& t, LONGLONG& at)
{
    if (repeated) {
        s.Set(lines.sda, at + t.dataDelay, true);
        s.Set(lines.scl, at + t.low, true);
        // `at` moves to the rise of SCL, so startSetup below counts from a high clock, as it does
        // for a first START on an idle bus.
        at += t.low;
    }
    s.Set(lines.sda, at + t.startSetup, false);
    s.Set(lines.scl, at + t.startSetup + t.startHold, false);
    // Ends on the fall of SCL, the state SetBit expects.
    at += t.startSetup + t.startHold;
}

void AddStop(CSignalBuilder& s, const I2cLines& lines, const I2cTiming& t, LONGLONG& at)
{
    // SDA has to be low before SCL rises, so that its later rise under a high clock is the STOP.
    // Both lines are left high for the next START.
    s.Set(lines.sda, at + t.dataDelay, false);
    s.Set(lines.scl, at + t.low, true);
    s.Set(lines.sda, at + t.low + t.high, true);
    at += t.low + t.high;
}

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
    const size_t colon = text.find(':');
    // "50r:A5,3Cn" splits into the head "50r" and the bytes "A5" and "3Cn": a read from 0x50, then
    // 0xA5 acknowledged and 0x3C not. The letters n, r and w are not hex digits, so the marks
    // cannot be mistaken for part of a number. Without a colon the whole text is the head.
    std::string head = text.substr(0, colon);
    part->addressNack = !head.empty() && head.back() == 'n';
    if (part->addressNack) head.pop_back();
    const char direction = head.empty() ? '?' : head.back();
    // For an empty head the direction is '?', and the test ends before size() - 1 could wrap
    // around.
    if ((direction != 'w' && direction != 'r') || !ParseHex(head.substr(0, head.size() - 1), 0x7F, &part->address))
        return *why = "--i2c: \"" + text + "\" does not begin with a 7-bit hex address and w or r", false;
    part->read = direction == 'r';
    // An address alone is a valid part; it has no data bytes.
    if (colon == std::string::npos) return true;
    std::stringstream bytes(text.substr(colon + 1));
    for (std::string item; std::getline(bytes, item, ',');) {
        I2cByte byte;
        byte.nack = !item.empty() && item.back() == 'n';
        if (byte.nack) item.pop_back();
        if (!ParseHex(item, 0xFF, &byte.value)) return *why = "--i2c: \"" + item + "\" is not a hex byte", false;
        part->bytes.push_back(byte);
    }
    return true;
}

bool MakeI2c(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LONGLONG half = 0, bitSamples = 0;
    if (!options.Integer("half", 2, 1 << 20, 4, &half, why) ||
        !options.Integer("bit-samples", 3, 1 << 20, 0, &bitSamples, why))
        return false;
    // Asks whether the options were given and not for their values, because both variables hold a
    // default otherwise. The 0 for bit-samples is used by neither path.
    if (options.Has("half") && options.Has("bit-samples"))
        return *why = "--half and --bit-samples: one or the other", false;
    std::vector<I2cTransaction> transactions;
    if (!ParseI2cTransactions(value, &transactions, why)) return false;
    I2cTiming timing = options.Has("bit-samples") ? BitTiming(bitSamples) : HalfPeriodTiming(half);
    // Has to come after the timing is chosen, as it replaces the delay that was computed there.
    if (options.Has("data-at-fall")) timing.dataDelay = 0;
    CSignalBuilder signal(2);
    const LONGLONG end = AddI2cTransactions(signal, {0, 1}, transactions, timing, 0);
    out->capture = signal.Build(end);
    out->channels = 2;
    out->settings = {{"sclBus", "0"}, {"sdaBus", "1"}};
    out->controls = {{i2c_ids::kScl, "#0"}, {i2c_ids::kSda, "#1"}};  // the I2C plug-in's bus lists
    return true;
}

}  // namespace

// A half period of 4 gives {4, 4, 2, 2, 4, 16}. The option's minimum of 2 keeps the halved values
// at 1 or more.
I2cTiming HalfPeriodTiming(LONGLONG half) { return {half, half, half / 2, half / 2, half, 4 * half}; }

// The low phase gets the odd sample: 7 samples split into low 4 and high 3 and give {4, 3, 2, 1,
// 1, 14}. With the minimum of 3, high is 1 and its half would be 0, so the limits of 1 keep the
// START edges apart.
I2cTiming BitTiming(LONGLONG bitSamples)
{
    const LONGLONG high = bitSamples / 2;
    const LONGLONG low = bitSamples - high;
    const LONGLONG quarterHigh = std::max<LONGLONG>(high / 2, 1);
    return {low, high, std::max<LONGLONG>(low / 2, 1), quarterHigh, quarterHigh, 2 * bitSamples};
}

LONGLONG AddI2cTransactions(CSignalBuilder& s, const I2cLines& lines, const std::vector<I2cTransaction>& transactions,
                            const I2cTiming& timing, LONGLONG start)
{
    LONGLONG at = start;
    s.Set(lines.scl, at, true);
    s.Set(lines.sda, at, true);
    for (const I2cTransaction& transaction : transactions) {
        at += timing.idle;
        // The first part of a transaction starts from the idle bus, the later ones with a repeated
        // START.
        bool repeated = false;
        for (const I2cPart& part : transaction.parts) {
            AddStart(s, lines, repeated, timing, at);
            // The address takes the upper seven bits and the direction the lowest: 0x50 read is
            // sent as 0xA1.
            AddByte(s, lines, (part.address << 1) | (part.read ? 1u : 0u), part.addressNack, timing, at);
            for (const I2cByte& byte : part.bytes)
                AddByte(s, lines, byte.value, byte.nack, timing, at);
            repeated = true;
        }
        if (transaction.stop) AddStop(s, lines, timing, at);
    }
    // The result includes an idle stretch after the last edge, and MakeI2c uses it as the
    // capture's length.
    return at + timing.idle;
}

bool ParseI2cTransactions(const std::string& text, std::vector<I2cTransaction>* transactions, std::string* why)
{
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ';');) {
        I2cTransaction transaction;
        // A final '!' asks for no STOP and is removed before the parts are split at '+'.
        transaction.stop = item.empty() || item.back() != '!';
        if (!transaction.stop) item.pop_back();
        std::stringstream parts(item);
        for (std::string partText; std::getline(parts, partText, '+');) {
            I2cPart part;
            if (!ParsePart(partText, &part, why)) return false;
            transaction.parts.push_back(part);
        }
        // Reached for an empty item, as between two semicolons. A text without any item gets the
        // message after the loop.
        if (transaction.parts.empty()) return *why = "--i2c: an empty transaction", false;
        transactions->push_back(transaction);
    }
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
        {{"half", "N", "samples a clock half period, at least 2 (4)"},
         {"bit-samples", "N", "samples a clock, at least 3, SCL high the shorter half, a START held a sample or more"},
         {"data-at-fall", nullptr, "SDA changes in the sample where SCL falls"}},
        MakeI2c,
    };
    return generator;
}
