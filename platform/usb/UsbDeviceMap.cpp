#include "platform/usb/UsbDeviceMap.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "platform/core/Guid.h"
#include "platform/core/Paths.h"
#include "platform/usb/UsbInternal.h"

static constexpr const char* kDeviceMapFile = "Hardware/UsbDevices.txt";
static constexpr int kMaxInterfaceNumber = 255;

static bool ParseHex(const std::string& text, unsigned long maximum, unsigned long* value)
{
    if (text.empty() || text.size() > 8) return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 16);
    if (*end != '\0' || v > maximum) return false;
    *value = v;
    return true;
}

static bool IsGuidText(const std::string& text)
{
    GUID guid{};
    return vyn::GuidFromString(text.c_str(), guid);
}

static bool ParseIds(const std::string& word, UsbDeviceMapEntry* entry)
{
    const size_t colon = word.find(':');
    unsigned long vid = 0;
    unsigned long pid = 0;
    if (colon == std::string::npos || !ParseHex(word.substr(0, colon), 0xFFFF, &vid) ||
        !ParseHex(word.substr(colon + 1), 0xFFFF, &pid))
        return false;
    entry->vendorId = static_cast<uint16_t>(vid);
    entry->productId = static_cast<uint16_t>(pid);
    return true;
}

static bool ParseOption(const std::string& word, UsbDeviceMapEntry* entry)
{
    unsigned long value = 0;
    if (word.rfind("interface=", 0) == 0) {
        char* end = nullptr;
        const std::string digits = word.substr(10);
        const long n = std::strtol(digits.c_str(), &end, 10);
        if (digits.empty() || *end != '\0' || n < 0 || n > kMaxInterfaceNumber) return false;
        entry->interfaceNumber = static_cast<int>(n);
        return true;
    }
    if (word.rfind("pipes=", 0) == 0) {
        std::stringstream list(word.substr(6));
        std::string item;
        while (std::getline(list, item, ','))
            if (!ParseHex(item, 0xFF, &value))
                return false;
            else
                entry->pipeEndpoints.push_back(static_cast<uint8_t>(value));
        return !entry->pipeEndpoints.empty();
    }
    return false;
}

static bool ParseLine(const std::string& line, UsbDeviceMapEntry* entry)
{
    std::stringstream words(line);
    std::string guid;
    std::string ids;
    if (!(words >> guid >> ids)) return false;
    if (guid.front() != '{') guid = "{" + guid + "}";
    if (!IsGuidText(guid) || !ParseIds(ids, entry)) return false;
    entry->interfaceGuid = UsbNormaliseGuid(guid);
    std::string option;
    while (words >> option)
        if (!ParseOption(option, entry)) return false;
    return true;
}

std::vector<UsbDeviceMapEntry> UsbParseDeviceMap(const std::string& text, int* badLines)
{
    std::vector<UsbDeviceMapEntry> entries;
    int bad = 0;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        UsbDeviceMapEntry entry;
        if (ParseLine(line, &entry))
            entries.push_back(std::move(entry));
        else
            ++bad;
    }
    if (badLines) *badLines = bad;
    return entries;
}

std::string UsbDeviceMapPath()
{
    return std::string(vyn::JoinPath(vyn::GetProgramFolder(), kDeviceMapFile).GetString());
}
