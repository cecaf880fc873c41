#pragma once
// A receiver of PROFIBUS telegrams written from the public frame formats, to check the decoder
// against: it cuts a telegram's bytes into its fields and checks what the format lets it check
// (length twice the same, the repeated delimiter, the frame check octet as the sum of DA, SA, FC
// and the data, the end delimiter; a synchronous frame's two last octets are its frame check).
// Fields are {type, value} with the decoder's data-link item types.
#include <optional>
#include <utility>
#include <vector>

namespace profibus_model {

using Fields = std::vector<std::pair<int, int>>;

enum { SD = 9, LE, LER, DA, SA, FC, DATA, FCS, ED };

// The fields of one telegram, or nothing when the bytes are not a well-formed telegram.
inline std::optional<Fields> Receive(const std::vector<unsigned char>& b, bool synchronous)
{
    if (b.empty()) return std::nullopt;
    const int sd = b[0];
    Fields f{{SD, sd}};
    size_t i = 1;
    auto take = [&](int type) {
        if (i >= b.size()) return false;
        f.push_back({type, b[i++]});
        return true;
    };
    size_t bodyFrom = 1;
    size_t dataBytes = 0;
    switch (sd) {
    case 0xE5: break;
    case 0xDC:
        if (!take(DA) || !take(SA)) return std::nullopt;
        break;
    case 0x68:
        if (b.size() < 4 || b[1] != b[2] || b[3] != 0x68 || b[1] < 3) return std::nullopt;
        take(LE), take(LER), take(SD);
        dataBytes = b[1] - 3u;
        bodyFrom = 4;
        [[fallthrough]];
    case 0x10:
    case 0xA2:
        if (sd == 0xA2) dataBytes = 8;
        if (!take(DA) || !take(SA) || !take(FC)) return std::nullopt;
        for (size_t n = 0; n < dataBytes; ++n)
            if (!take(DATA)) return std::nullopt;
        if (!synchronous) {
            unsigned sum = 0;
            for (size_t k = bodyFrom; k < i; ++k)
                sum += b[k];
            if (!take(FCS) || f.back().second != static_cast<int>(sum & 0xFF)) return std::nullopt;
            if (!take(ED) || f.back().second != 0x16) return std::nullopt;
        }
        break;
    default: return std::nullopt;
    }
    if (synchronous && (!take(FCS) || !take(FCS))) return std::nullopt;
    if (i != b.size()) return std::nullopt;
    return f;
}

}  // namespace profibus_model
