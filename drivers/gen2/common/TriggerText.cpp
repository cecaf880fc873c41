#include "TriggerText.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/Trace.h"

namespace gen2 {

TriggerKind ClassifyTriggerText(std::string_view text)
{
    if (text.substr(0, 10) == kPlugSpiCommandTag) return TriggerKind::SerialWord;
    if (text.substr(0, 7) == kQueueCommandTag) return TriggerKind::DataQueue;
    return TriggerKind::Program;
}

uint32_t TriggerBuffer::Word(size_t index) const
{
    uint32_t v;
    std::memcpy(&v, bytes + 4 * index, 4);
    return v;
}

void TriggerBuffer::SetWord(size_t index, uint32_t value) { std::memcpy(bytes + 4 * index, &value, 4); }

std::vector<uint8_t> TriggerBuffer::LoadedCopy() const
{
    // For the command forms the copy begins with the parameter block.
    return {bytes, bytes + std::min<size_t>(count, sizeof bytes)};
}

namespace {

// A mask of n ones as two words (n may exceed 32).
void OnesMask(uint32_t n, uint32_t& low, uint32_t& high)
{
    low = n >= 32 ? 0xFFFFFFFFu : (n == 0 ? 0 : (0xFFFFFFFFu >> (32 - n)));
    high = n <= 32 ? 0 : (n >= 64 ? 0xFFFFFFFFu : (0xFFFFFFFFu >> (64 - n)));
}

}  // namespace

SerialWordTrigger ScanSerialWordText(std::string_view text)
{
    // sscanf needs a terminated copy; the fields it does not reach keep 0.
    const std::string copy(text);
    int clk = 0, data = 0, cs = 0, len = 0, mod = 0, frame = 0;
    long long tdata = 0;
    std::sscanf(copy.c_str(), "//PLUG/SPI/CLK(%d);DATA(%d);CS(%d);LEN(%d);MOD(%d);TDATA(%lld);TFRAME(%d)", &clk, &data,
                &cs, &len, &mod, &tdata, &frame);
    SerialWordTrigger t;
    t.clockMask = static_cast<DWORD>(clk);
    t.dataMask = static_cast<DWORD>(data);
    t.selectMask = static_cast<DWORD>(cs);
    t.length = len;
    t.fallingEdge = mod;
    t.data = static_cast<ULONGLONG>(tdata);
    t.frame = frame;
    return t;
}

void DecodeSerialWord(std::string_view text, TriggerBuffer& out)
{
    out = TriggerBuffer{};
    const SerialWordTrigger t = ScanSerialWordText(text);
    uint32_t len = t.length < 0 ? 0 : static_cast<uint32_t>(t.length);
    if (len > kMaxPatternWords) {
        VYN_TRACE("gen2", "serial-word trigger: LEN(%d) exceeds the pattern space, %zu used", t.length,
                  kMaxPatternWords);
        len = kMaxPatternWords;
    }
    uint32_t low, high;
    OnesMask(len, low, high);
    out.SetWord(0, t.dataMask);
    out.SetWord(1, t.clockMask);
    out.SetWord(2, t.selectMask);
    out.SetWord(3, low);
    out.SetWord(4, high + len * 65536u + static_cast<uint32_t>(t.frame) * 16777216u);
    for (uint32_t k = 0; k < len; ++k) {
        const uint32_t bit = len - 1 - k;
        const bool one = bit < 64 && ((t.data >> bit) & 1);
        out.SetWord(5 + k, one ? t.dataMask : 0);
    }
    out.count = 4 * len;
}

std::string FallingEdgeSerialWordProgram(const SerialWordTrigger& t)
{
    // Bit n waits in L<n> while the clock is low and in H<n> while it is high, for a change of the
    // clock or chip select: where chip select is low after one, the clock has moved; where it is
    // high, the frame has ended. D<n> then takes bit n at the clock's fall (the words before the
    // frame's one only count).
    char line[200];
    std::snprintf(line, sizeof line, "bus S = 0x%x;\r\nbus C = 0x%x;\r\nbus D = 0x%x;\r\n", t.selectMask, t.clockMask,
                  t.dataMask);
    std::string program = line;
    program += "Idle : if( S==1 ){goto Frame;} else {goto self;}\r\n";
    program += "Frame : if( S goes low ){goto Clock;} else {goto self;}\r\n";
    program += "Clock : if( C==1 ){goto H0;} else {goto L0;}\r\n";
    const int length = std::max(t.length, 1);
    const int bits = (std::max(t.frame, 0) + 1) * length;
    for (int n = 0; n < bits; ++n) {
        const int fromLast = bits - 1 - n;  // the bit's place in the word, counted from its last bit
        const bool wordBit = fromLast < length;
        std::string check = "true";
        if (wordBit) check = fromLast < 64 && ((t.data >> fromLast) & 1) ? "D==1" : "D==0";
        const std::string next = n + 1 == bits ? "trigger" : "L" + std::to_string(n + 1);
        std::snprintf(line, sizeof line,
                      "L%d : if( C==1 && S==0 changed ){goto H%d;} else {goto Frame;}\r\n"
                      "H%d : if( C==0 && S==0 changed ){goto D%d;} else {goto Frame;}\r\n",
                      n, n, n, n);
        program += line;
        program += "D" + std::to_string(n) + " : if( " + check + " ){goto " + next + ";} else {goto Idle;}\r\n";
    }
    return program;
}

void DecodeDataQueue(std::string_view text, TriggerBuffer& out)
{
    out = TriggerBuffer{};
    const size_t lineEnd = text.find('\n');
    if (lineEnd != std::string_view::npos) text = text.substr(0, lineEnd);

    // Tokens at blank, '/', '(', ')', ';' and ','; token 1 "QUEUE", 2 "MASK", 3 the mask,
    // 4 "DATA", then the values up to the first empty token.
    // Runs of separators count as one, as a tokenizer that skips empty tokens reads them.
    std::vector<std::string> fields;
    std::string current;
    for (char c : text) {
        if (!std::strchr(" /();,", c)) {
            current.push_back(c);
        } else if (!current.empty()) {
            fields.push_back(current);
            current.clear();
        }
    }
    if (!current.empty()) fields.push_back(current);
    auto number = [](const std::string& s) { return static_cast<uint32_t>(std::strtoull(s.c_str(), nullptr, 10)); };
    const uint32_t mask = fields.size() > 2 ? number(fields[2]) : 0;
    std::vector<uint32_t> values;
    for (size_t i = 4; i < fields.size(); ++i) {
        if (values.size() == kMaxPatternWords) {
            VYN_TRACE("gen2", "data-queue trigger: more than %zu values, the rest dropped", kMaxPatternWords);
            break;
        }
        values.push_back(number(fields[i]));
    }
    const auto n = static_cast<uint32_t>(values.size());
    uint32_t low, high;
    OnesMask(n, low, high);
    out.SetWord(0, mask);
    out.SetWord(3, low);
    out.SetWord(4, high + n * 65536u);
    for (uint32_t k = 0; k < n; ++k)
        out.SetWord(5 + k, values[k]);
    out.count = 4 * n;
}

}  // namespace gen2
