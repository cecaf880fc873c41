#pragma once
// Byte lists as the serial-line generators take them: lists separated by ";", bytes by ","; a
// byte written with "!" after it ("0x10!") is one the generator sends with a fault of its kind.
#include <sstream>
#include <string>
#include <vector>

#include "SignalGenerators.h"

struct MarkedByte {
    unsigned byte = 0;
    bool marked = false;
};

// False with the reason (naming `option`) at the first text that is not a byte, or without lists.
inline bool ParseMarkedByteLists(const std::string& value, const std::string& option,
                                 std::vector<std::vector<MarkedByte>>* lists, std::string* why)
{
    std::stringstream all(value);
    std::string part;
    while (std::getline(all, part, ';')) {
        std::vector<MarkedByte> bytes;
        std::stringstream list(part);
        std::string text;
        while (std::getline(list, text, ',')) {
            MarkedByte b;
            b.marked = !text.empty() && text.back() == '!';
            if (b.marked) text.pop_back();
            LONGLONG number = 0;
            if (!ParseInteger(text, 0, 255, &number))
                return *why = option + ": \"" + text + "\" is not a byte (0..255)" + HexWithoutPrefixHint(text), false;
            b.byte = static_cast<unsigned>(number);
            bytes.push_back(b);
        }
        lists->push_back(bytes);
    }
    if (lists->empty()) return *why = option + " wants at least one list of bytes", false;
    return true;
}
