/*
 * Converts between numbers and the short texts users write for them, and finds the folder a module
 * was loaded from. Reading strips outer spaces, turns an SI prefix letter into a scale and, inside
 * the number, a decimal point, then leaves the digits to a strict parser that also takes plain
 * numbers. Writing picks the prefix by steps of 1000 and drops needless zeros last. The functions
 * share no changing state, so their order of calls does not matter.
 */
#include "ValueStrings.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/CString.h"
#include "platform/core/Paths.h"

namespace gen2 {

std::string TrimZeros(std::string text)
{
    while (text.size() > 1 && text.find('.') != std::string::npos && text.back() == '0') {
        // The point goes together with the last zero after it, so "10.0" ends as "10". With no
        // point left the loop stops, which keeps the integer's own zeros.
        if (text[text.size() - 2] == '.')
            text.erase(text.size() - 2);
        else
            text.pop_back();
    }
    return text;
}

namespace {

std::optional<double> ParseNumber(const std::string& text)
{
    if (text.empty()) return std::nullopt;
    // The platform's CString parsers use the "C" locale; strtod here would follow the user's.
    const char* begin = text.c_str();
    char* end = nullptr;
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    const double value = strtod_l(begin, &end, c);
    freelocale(c);
    // ParseEngineering drops the letter of "4.7 k" and passes "4.7 ", whose last space would
    // otherwise count as junk after the number.
    while (end && *end == ' ')
        ++end;
    if (end == begin || (end && *end != '\0') || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> ParseEngineering(const std::string& input)
{
    struct Prefix {
        const char* letters;
        double scale;
    };
    static const Prefix prefixes[] = {{"kK", 1e3}, {"M", 1e6},  {"G", 1e9},  {"T", 1e12},
                                      {"m", 1e-3}, {"u", 1e-6}, {"n", 1e-9}, {"p", 1e-12}};
    std::string text = input;
    while (!text.empty() && text.front() == ' ')
        text.erase(text.begin());
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    for (const Prefix& prefix : prefixes) {
        if (text.find_first_of(prefix.letters) == std::string::npos) continue;
        // text cannot be empty here, as a prefix letter was found in it. At the end a letter only
        // scales; inside it is also the point, so "4k7" becomes "4.7" times 1e3, while "4.7k3"
        // gets two points and is refused.
        const bool atEnd = std::strchr(prefix.letters, text.back()) != nullptr;
        std::string digits;
        for (char ch : text) {
            if (!std::strchr(prefix.letters, ch))
                digits.push_back(ch);
            else if (!atEnd)
                digits.push_back('.');
        }
        const auto value = ParseNumber(digits);
        if (!value) return std::nullopt;
        return *value * prefix.scale;
    }
    return ParseNumber(text);
}

std::string FormatEngineering(double value)
{
    if (value == 0) return "0";
    static const char* const above[] = {"", "k", "M", "G", "T"};
    static const char* const below[] = {"", "m", "u", "n", "p"};
    double v = value;
    int n = 0;
    // The limit on n keeps the table index in range: 1e-15 stops at -4 and comes out as "0.001p".
    while (std::fabs(v) < 1 && n > -4) {
        v *= 1000;
        --n;
    }
    while (std::fabs(v) >= 1000 && n < 4) {
        v *= 0.001;
        ++n;
    }
    char digits[512];
    if (n <= 0) {
        std::snprintf(digits, sizeof digits, "%f", v);
        return TrimZeros(digits) + below[-n];
    }
    // The unscaled value with its point moved 3n places left, so no rounding of v shows.
    std::snprintf(digits, sizeof digits, "%f", value);
    std::string text = digits;
    const size_t point = text.find('.');
    text.erase(point, 1);
    // Each step of n needed at least 1000, so digits remain before the point: for 1500, point is 4
    // and newPoint 1, giving "1.500000000".
    const size_t newPoint = point - 3 * static_cast<size_t>(n);
    text.insert(newPoint, ".");
    return TrimZeros(text) + above[n];
}

std::string ModuleFolder(const void* addressInModule)
{
    if (!addressInModule) {
        const CString folder = vyn::GetProgramFolder();
        return folder.IsEmpty() ? std::string() : std::string(folder.GetString()) + "/";
    }
    Dl_info info{};
    if (!dladdr(addressInModule, &info) || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace gen2
