#pragma once
// An independent reading of smart-card traffic, for comparison with the plug-in: it samples the
// I/O line in the middle of each etu the way a card reader's UART does (no run measuring), checks
// the even parity and the guard time, and parses the ATR and T=0 commands by the protocol's own
// rules. Slow (sample by sample), for small test captures only.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Types.h"

namespace iso_model {

struct Character {
    int byte = 0;
    bool parityOk = true;
    bool guardHigh = true;  // false: the receiver signalled an error
};

struct Field {
    std::string name;
    int value = 0;
    bool operator==(const Field&) const = default;
};

struct Packet {
    std::string kind;  // "ATR", "PPS", "CMD"
    std::vector<Field> fields;
    bool operator==(const Packet&) const = default;
};

// Characters found on the line from `from` on: a falling edge starts one; the bits are sampled at
// (i + 0.5) etu after it.
inline std::vector<Character> ReadCharacters(const std::function<bool(LONGLONG)>& high, LONGLONG from, LONGLONG end,
                                             double etu)
{
    std::vector<Character> characters;
    LONGLONG pos = from;
    auto at = [&](LONGLONG edge, double etus) { return high(edge + static_cast<LONGLONG>(etus * etu)); };
    while (pos + static_cast<LONGLONG>(11 * etu) < end) {
        if (!(high(pos) && !high(pos + 1))) {
            ++pos;
            continue;
        }
        const LONGLONG edge = pos + 1;
        if (at(edge, 0.5)) {  // a glitch, not a start bit
            pos = edge;
            continue;
        }
        Character c;
        int ones = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const bool one = at(edge, 1.5 + bit);
            c.byte |= one << bit;
            ones += one;
        }
        ones += at(edge, 9.5);
        c.parityOk = ones % 2 == 0;
        c.guardHigh = at(edge, 10.5);
        characters.push_back(c);
        pos = edge + static_cast<LONGLONG>((c.guardHigh ? 10.5 : 11.5) * etu);
    }
    return characters;
}

// Reads the ATR and then T=0 commands (with PPS exchanges) from the characters of one reset cycle.
inline std::vector<Packet> ParseT0Cycle(const std::vector<Character>& characters)
{
    std::vector<Packet> packets;
    size_t next = 0;
    auto more = [&] { return next < characters.size(); };
    auto take = [&](Packet& p, const std::string& name) {
        const int value = characters[next++].byte;
        p.fields.push_back({name, value});
        return value;
    };
    // ATR: TS, T0, then the interface bytes as each indicator nibble announces them.
    Packet atr{"ATR", {}};
    if (!more()) return packets;
    take(atr, "TS");
    const int t0 = more() ? take(atr, "T0") : 0;
    int indicator = t0 >> 4;
    bool onlyT0 = true;
    bool ta2Zero = false;
    for (int i = 1; more(); ++i) {
        const std::string n = i <= 2 ? std::to_string(i) : "";
        int ta = -1;
        if ((indicator & 1) && more()) ta = take(atr, "TA" + n);
        if ((indicator & 2) && more()) take(atr, "TB" + n);
        if ((indicator & 4) && more()) take(atr, "TC" + n);
        if (i == 2) ta2Zero = ta == 0;
        if (!(indicator & 8) || !more()) break;
        const int td = take(atr, "TD");
        if ((td & 0x0F) != 0) onlyT0 = false;
        indicator = td >> 4;
    }
    for (int k = 0; k < (t0 & 0x0F) && more(); ++k)
        take(atr, "K");
    if (!onlyT0 && more()) take(atr, "TCK");
    packets.push_back(atr);
    auto pps = [&] {
        Packet p{"PPS", {}};
        take(p, "PPST");
        const int pps0 = take(p, "PPS0");
        if (pps0 & 0x10) take(p, "PPS1");
        if (pps0 & 0x20) take(p, "PPS2");
        if (pps0 & 0x40) take(p, "PPS3");
        take(p, "PCK");
        packets.push_back(p);
    };
    if (ta2Zero) {
        pps();
        pps();
    }
    while (more()) {
        if (characters[next].byte == 0xFF) {
            pps();
            continue;
        }
        Packet cmd{"CMD", {}};
        if (characters.size() - next < 5) break;
        take(cmd, "CLA");
        const int ins = take(cmd, "INS");
        take(cmd, "P1");
        take(cmd, "P2");
        const int p3 = take(cmd, "P3");
        int sent = 0;
        bool done = false;
        while (more() && !done) {
            const int procedure = characters[next].byte;
            if (procedure == 0x60) {
                take(cmd, "NULL");
            } else if (procedure == ins || procedure == (ins ^ 1)) {
                take(cmd, "ACK");
                for (; sent < p3 && more(); ++sent)
                    take(cmd, "DATA");
            } else if (procedure == (ins ^ 0xFF) || procedure == (ins ^ 0xFE)) {
                take(cmd, "ACK");
                if (more()) take(cmd, "DATA");
                ++sent;
            } else if ((procedure & 0xF0) == 0x60 || (procedure & 0xF0) == 0x90) {
                take(cmd, "SW1");
                if (more()) take(cmd, "SW2");
                done = true;
            } else {
                ++next;
            }
        }
        if (!done) break;
        packets.push_back(cmd);
    }
    return packets;
}

}  // namespace iso_model
