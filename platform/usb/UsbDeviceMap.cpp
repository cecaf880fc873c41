/*
 * Turns the text of the device map into entries and tells which endpoint a pipe name means for one
 * of them. A load takes the file's stamp, hands back the cached list while path and stamp still
 * match, and otherwise reads the text under a size limit and parses it line by line. Each line is
 * split into words, which small parsers check and store in one entry; an entry joins the result
 * only when its whole line parsed. The cache is static state behind one mutex, and callers share a
 * constant list, so a later reload does not change what they hold.
 */
#include "platform/usb/UsbDeviceMap.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/core/Guid.h"
#include "platform/core/Paths.h"
#include "platform/core/Trace.h"
#include "platform/usb/UsbInternal.h"
#include "platform/usb/UsbPort.h"

static constexpr const char* kDeviceMapFile = "Hardware/UsbDevices.txt";
static constexpr int kMaxInterfaceNumber = 255;
static constexpr size_t kIdDigits = 4;        // USB vendor and product ids are 16 bits
static constexpr size_t kEndpointDigits = 2;  // endpoint addresses and pipe numbers are 8 bits

// Exactly `digits` hexadecimal digits.
static bool ParseHex(const std::string& text, size_t digits, unsigned long* value)
{
    if (text.size() != digits) return false;
    // strtoul would also take a sign, leading blanks or "0x", so each character is checked before
    // it runs. The length check above already refused a cut id such as "04b".
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    *value = std::strtoul(text.c_str(), nullptr, 16);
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
    // For "04b4:8613" the colon is at 4. A second colon would fall into the product id and fail
    // there as no digit. The entry is written only after both halves parsed.
    if (colon == std::string::npos || !ParseHex(word.substr(0, colon), kIdDigits, &vid) ||
        !ParseHex(word.substr(colon + 1), kIdDigits, &pid))
        return false;
    entry->vendorId = static_cast<uint16_t>(vid);
    entry->productId = static_cast<uint16_t>(pid);
    return true;
}

// "81" (the next pipe in order) or "88:88" (pipe 0x88 is endpoint 0x88).
static bool ParsePipe(const std::string& item, UsbDeviceMapEntry* entry)
{
    // Without an explicit number the pipe gets the count of pipes so far: "01,81" gives pipe 0
    // endpoint 0x01 and pipe 1 endpoint 0x81. Numbered items count too, so "05:81,02" gives pipe 5
    // endpoint 0x81 and pipe 1 endpoint 0x02.
    unsigned long pipe = entry->pipeEndpoints.size();
    unsigned long endpoint = 0;
    const size_t colon = item.find(':');
    if (colon != std::string::npos && !ParseHex(item.substr(0, colon), kEndpointDigits, &pipe)) return false;
    if (!ParseHex(item.substr(colon == std::string::npos ? 0 : colon + 1), kEndpointDigits, &endpoint)) return false;
    // Two digits cannot exceed 0xFF, so this concerns the counted number alone: after 256 pipes it
    // would be 256, which the cast below would turn into 0.
    if (pipe > 0xFF) return false;
    // emplace keeps the first endpoint of a pipe number and reports false for a second one, which
    // makes the line bad.
    return entry->pipeEndpoints.emplace(static_cast<uint8_t>(pipe), static_cast<uint8_t>(endpoint)).second;
}

static bool ParseOption(const std::string& word, UsbDeviceMapEntry* entry)
{
    if (word.rfind("interface=", 0) == 0) {
        char* end = nullptr;
        const std::string digits = word.substr(10);
        const long n = std::strtol(digits.c_str(), &end, 10);
        // strtol stops at the first character it cannot use, so "3x" leaves end at the x and is
        // refused. An empty value leaves end on the terminator and needs its own test. A number
        // too big for long comes back as the largest long and fails the range check.
        if (digits.empty() || *end != '\0' || n < 0 || n > kMaxInterfaceNumber) return false;
        entry->interfaceNumber = static_cast<int>(n);
        return true;
    }
    if (word.rfind("model=", 0) == 0) {
        entry->model = word.substr(6);
        return UsbIsModelName(entry->model);
    }
    if (word.rfind("pipes=", 0) == 0) {
        std::stringstream list(word.substr(6));
        std::string item;
        // An empty item between two commas fails in ParsePipe, while a comma at the end yields no
        // further item. For a bare "pipes=" the loop body does not run, hence the check for
        // emptiness after it.
        while (std::getline(list, item, ','))
            if (!ParsePipe(item, entry)) return false;
        return !entry->pipeEndpoints.empty();
    }
    return false;
}

// Control characters other than tabs (a NUL from a damaged file among them) make a line bad.
static bool HasControlCharacter(const std::string& line)
{
    return std::any_of(line.begin(), line.end(), [](char c) {
        // Where char is signed, the bytes of UTF-8 text are negative and would count as below 0x20
        // without this cast.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 && c != '\t';
    });
}

static bool ParseLine(const std::string& line, UsbDeviceMapEntry* entry)
{
    if (HasControlCharacter(line)) return false;
    std::stringstream words(line);
    std::string guid;
    std::string ids;
    if (!(words >> guid >> ids)) return false;
    // The braces may be left out in the file. Reading a word with >> does not give an empty string
    // on success, so front() has a character to look at.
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
    int lineNumber = 0;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The comment is cut off before the line is parsed, so control characters inside a comment
        // do not make the line bad.
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        UsbDeviceMapEntry entry;
        if (ParseLine(line, &entry)) {
            entries.push_back(std::move(entry));
        } else {
            VYN_TRACE("usb", "device map line %d is not \"{GUID} vvvv:pppp [interface=n] [pipes=...]\": skipped",
                      lineNumber);
            ++bad;
        }
    }
    if (badLines) *badLines = bad;
    return entries;
}

std::string UsbDeviceMapPath()
{
    return std::string(vyn::JoinPath(vyn::GetProgramFolder(), kDeviceMapFile).GetString());
}

namespace {

// What tells that the file changed since it was read.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    // No file has this size, so a stamp that was never filled matches none taken from a file.
    off_t size = -1;
    timespec modified{};
    bool operator==(const FileStamp& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

bool StampOf(const std::string& path, FileStamp* stamp)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    *stamp = {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
    return true;
}

std::vector<UsbDeviceMapEntry> ReadMapFile(const std::string& path, const FileStamp& stamp)
{
    if (stamp.size > static_cast<off_t>(kUsbDeviceMapMaxBytes)) {
        VYN_TRACE("usb", "%s holds %lld bytes, more than the %zu a device map may: not read", path.c_str(),
                  static_cast<long long>(stamp.size), kUsbDeviceMapMaxBytes);
        return {};
    }
    std::ifstream file(path, std::ios::binary);
    // One byte more than the limit is asked for, to tell a file of exactly 65536 bytes, which is
    // used, from one that has grown past it. If the file cannot be opened, gcount() is 0 and the
    // empty text gives no entries.
    std::string text(kUsbDeviceMapMaxBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    if (text.size() > kUsbDeviceMapMaxBytes) {  // grew after it was measured
        VYN_TRACE("usb", "%s grew beyond %zu bytes while it was read: not used", path.c_str(), kUsbDeviceMapMaxBytes);
        return {};
    }
    return UsbParseDeviceMap(text);
}

}  // namespace

UsbDeviceMap UsbLoadDeviceMap(const std::string& path)
{
    static std::mutex lock;
    static std::string cachedPath;
    static FileStamp cachedStamp;
    static UsbDeviceMap cached;
    std::lock_guard guard(lock);
    // The stamp is taken before the file is read. If the file changes in between, the older stamp
    // is stored with the newer text, and the next call sees a difference and reads again.
    FileStamp stamp;
    if (!StampOf(path, &stamp)) {
        VYN_TRACE("usb", "no device map at %s: no real analyzer is known", path.c_str());
        cachedPath.clear();
        cached = std::make_shared<const std::vector<UsbDeviceMapEntry>>();
        return cached;
    }
    if (cached && cachedPath == path && cachedStamp == stamp) return cached;
    // The pointer is replaced, not the list behind it, so a caller still walking the earlier map
    // is not disturbed.
    cached = std::make_shared<const std::vector<UsbDeviceMapEntry>>(ReadMapFile(path, stamp));
    cachedPath = path;
    cachedStamp = stamp;
    return cached;
}

bool UsbParsePipeName(const std::string& pipeName, uint8_t* pipeNumber)
{
    unsigned long number = 0;
    if (pipeName.size() != 4 + kEndpointDigits || pipeName.compare(0, 4, "PIPE") != 0 ||
        !ParseHex(pipeName.substr(4), kEndpointDigits, &number))
        return false;
    *pipeNumber = static_cast<uint8_t>(number);
    return true;
}

bool UsbPipeEndpoint(const UsbDeviceMapEntry& entry, const std::vector<uint8_t>& descriptorEndpoints,
                     const std::string& pipeName, uint8_t* endpoint)
{
    uint8_t number = 0;
    if (!UsbParsePipeName(pipeName, &number)) return false;
    // A "pipes=" list replaces the descriptor order altogether, with no fallback: under
    // "pipes=88:88" PIPE88 is endpoint 0x88 and PIPE00 names nothing.
    if (!entry.pipeEndpoints.empty()) {
        const auto found = entry.pipeEndpoints.find(number);
        if (found == entry.pipeEndpoints.end()) return false;
        *endpoint = found->second;
        return true;
    }
    // With descriptor endpoints 0x01 and 0x81, PIPE01 means 0x81 and PIPE02 is refused.
    if (number >= descriptorEndpoints.size()) return false;
    *endpoint = descriptorEndpoints[number];
    return true;
}
