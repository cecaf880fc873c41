/*
 * Keeps an INI file as a list of sections in memory, answers lookups from that list, and treats a
 * write as a small edit replayed on a freshly read copy. LoadIfNeeded fills m_data once for
 * readers; SaveChanges locks the folder, reads again, applies the edits and writes the whole text
 * back. While a CSaveHold lives, edits go to memory and a queue, which EndHold sends through
 * SaveChanges. LoadIfNeeded, Save and SaveChanges rely on their caller to hold m_lock, while
 * EndHold takes it itself. The free functions at the end forward to one shared profile, whose path
 * comes from two names under a lock of their own.
 */
#include "platform/core/Profile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Paths.h"
#include "platform/core/SafeFile.h"
#include "platform/core/Trace.h"

namespace {

constexpr off_t kMaxProfileBytes = 16 * 1024 * 1024;  // far above any real profile
constexpr UINT kConfigFolderMode = 0700;
constexpr UINT kNewProfileMode = 0600;  // settings are the user's own; an existing file keeps its mode
constexpr const char* kProfileExtension = ".ini";

// Folds A to Z only, whatever the locale: "Width" equals "WIDTH", but the bytes of an accented
// letter must match exactly.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A name is stored bare on its line, so it must not hold what the line syntax gives meaning to.
bool IsStorableName(const char* name, const char* forbidden)
{
    if (!name || !*name) return false;
    const std::string_view text(name);
    // Parse trims blanks around names, so a name stored with one at either end would not be found
    // again.
    if (IsBlank(text.front()) || IsBlank(text.back())) return false;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || std::strchr(forbidden, c)) return false;
    }
    return true;
}

// The backslash itself must be doubled, or a value holding a real backslash followed by 'n' would
// come back as a newline. A value with a newline stays on one line this way, which Parse depends
// on because it splits the text at newlines first.
std::string EscapeValue(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string UnescapeValue(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash that is the last character has nothing to escape and is kept, which also
        // keeps the ++i below inside the text.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 'n')
            out += '\n';
        else if (next == 'r')
            out += '\r';
        else if (next == '\\')
            out += '\\';
        else {
            out += '\\';
            out += next;
        }  // not one of ours: kept as written
    }
    return out;
}

// On failure `error` tells the caller which case it has: ENOENT means there is no file yet,
// anything else means something is there that could not be read. LoadIfNeeded decides from this
// whether saving is allowed, so a new failure path here must not report ENOENT for a file that
// exists.
bool ReadWholeFile(const char* path, std::string& text, int& error)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxProfileBytes;
    error = ok ? 0 : EINVAL;
    text.clear();
    char block[4096];
    while (ok) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            ok = false;
            break;
        }
        if (n == 0) break;
        text.append(block, static_cast<size_t>(n));
        // The size from fstat can be out of date if the file grows while it is read, so the limit
        // is checked again on what has really arrived.
        if (text.size() > static_cast<size_t>(kMaxProfileBytes)) {
            error = EFBIG;
            ok = false;
        }
    }
    ::close(fd);
    return ok;
}

// "/a/b.ini" gives "/a", "/b.ini" gives "/", and "b.ini" gives ".", so the result can always be
// opened as a folder.
CString FolderOrCurrent(const CString& path)
{
    const int slash = path.ReverseFind('/');
    return slash > 0 ? path.Left(slash) : CString(slash == 0 ? "/" : ".");
}

// Held by a writer of a profile in the folder, in this or another process (two instances of
// the program, or two profile objects): the writer reads the file again under it, so it never
// renames over the file a copy that misses another writer's change.
class CFolderWriteLock {
public:
    // The lock is on the folder because each save renames a new file into place: a lock on the
    // profile would stay with the replaced file and not stop a writer that opens the new one.
    // flock belongs to the open descriptor, so two objects in one process exclude each other too.
    // The constructor waits until the lock is free; check Held() for failure.
    explicit CFolderWriteLock(const CString& folder)
        : m_fd(::open(folder.GetString(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~CFolderWriteLock()
    {
        if (m_fd >= 0) ::close(m_fd);  // closing drops the lock
    }
    CFolderWriteLock(const CFolderWriteLock&) = delete;
    CFolderWriteLock& operator=(const CFolderWriteLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd;
};

}  // namespace

// An edit rather than a result, so it can be replayed on whatever the file holds by then. Section
// "Main", entry "Width", value "800" sets the value; without the value the entry goes; without the
// entry the section goes.
struct CProfile::Change {
    std::string section;
    std::optional<std::string> entry;  // none: the whole section is removed
    std::optional<std::string> value;  // none: the entry is removed
};

// Vectors keep the order of the file, so a save does not shuffle it. The pointers that FindSection
// and FindValue return hold only until a section or entry is added or removed.
struct CProfile::Data {
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    std::vector<Section> sections;

    Section* FindSection(std::string_view name)
    {
        for (auto& s : sections) {
            if (SameName(s.name, name)) return &s;
        }
        return nullptr;
    }
    std::string* FindValue(std::string_view section, std::string_view entry)
    {
        Section* s = FindSection(section);
        if (!s) return nullptr;
        for (auto& [key, value] : s->entries) {
            if (SameName(key, entry)) return &value;
        }
        return nullptr;
    }

    // Lines that are neither "[section]" nor "entry=value" inside a section are skipped.
    void Parse(std::string_view text)
    {
        Section* current = nullptr;
        while (!text.empty()) {
            const size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            const std::string_view trimmed = TrimBlanks(line);
            // The header test comes before the search for '=', so "[a=b]" is a section named
            // "a=b". This is why WriteProfileString refuses brackets in entry names.
            if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
                const std::string_view name = TrimBlanks(trimmed.substr(1, trimmed.size() - 2));
                // A section that appears twice is merged into its first appearance, so lookups see
                // the entries of both.
                current = FindSection(name);
                if (!current) current = &sections.emplace_back(Section{std::string(name), {}});
                continue;
            }
            const size_t equals = line.find('=');
            if (!current || equals == std::string_view::npos) continue;
            const std::string_view key = TrimBlanks(line.substr(0, equals));
            if (key.empty()) continue;
            // The value is everything after the first '=', blanks included: "a = b=c" gives the
            // key "a" and the value " b=c". Repeated keys are all kept, and FindValue answers with
            // the first.
            current->entries.emplace_back(std::string(key), UnescapeValue(line.substr(equals + 1)));
        }
    }

    void Apply(const Change& change)
    {
        if (!change.entry) {
            std::erase_if(sections, [&](const Section& s) { return SameName(s.name, change.section); });
        } else if (!change.value) {
            if (Section* s = FindSection(change.section)) {
                // Removes every entry of that name, not just the first; otherwise a repeated key
                // further down would become visible after the removal.
                std::erase_if(s->entries, [&](const auto& e) { return SameName(e.first, *change.entry); });
            }
        } else if (std::string* existing = FindValue(change.section, *change.entry)) {
            *existing = *change.value;
        } else {
            Section* s = FindSection(change.section);
            if (!s) s = &sections.emplace_back(Section{change.section, {}});
            s->entries.emplace_back(*change.entry, *change.value);
        }
    }

    // Writes only what Parse stored, so lines it skipped are absent from the saved file. The blank
    // line after each section has no '=' and is skipped on the next read.
    std::string Text() const
    {
        std::string out;
        for (const auto& s : sections) {
            out += '[' + s.name + "]\n";
            for (const auto& [key, value] : s.entries)
                out += key + '=' + EscapeValue(value) + '\n';
            out += '\n';
        }
        return out;
    }
};

CProfile::CProfile(CString filePath) : m_path(std::move(filePath)) {}

// Defined here because Data and Change are incomplete types in the header, and destroying m_data
// and m_held needs their full definitions.
CProfile::~CProfile() = default;

void CProfile::SetFilePath(const CString& filePath)
{
    std::lock_guard lock(m_lock);
    m_path = filePath;
    m_data.reset();
    m_readFailed = false;
}

CString CProfile::GetFilePath() const
{
    std::lock_guard lock(m_lock);
    return m_path;
}

void CProfile::LoadIfNeeded()
{
    if (m_data) return;
    m_data = std::make_unique<Data>();
    std::string text;
    int error = 0;
    if (ReadWholeFile(m_path.GetString(), text, error)) {
        m_data->Parse(text);
    } else {
        // A missing file is just an empty profile that may be created. After any other error
        // lookups give defaults, and Save refuses so that the unread contents survive.
        m_readFailed = error != ENOENT;
    }
}

BOOL CProfile::Save(const Data& data)
{
    if (m_readFailed || m_path.IsEmpty()) return FALSE;
    const std::string text = data.Text();
    try {
        const auto writeText = [&text](CFile& file) { file.Write(text.data(), static_cast<UINT>(text.size())); };
        vyn::WriteFileReplacing(m_path, writeText, kNewProfileMode);
    } catch (const CException& e) {
        VYN_TRACE("profile", "cannot write the profile: %s", e.what());
        return FALSE;
    }
    return TRUE;
}

// Takes no lock itself, since GetProfileString locks m_lock and a std::mutex cannot be locked
// twice by one thread.
UINT CProfile::GetProfileInt(const char* section, const char* entry, int defaultValue)
{
    const CString text = GetProfileString(section, entry, nullptr);
    if (text.IsEmpty()) return static_cast<UINT>(defaultValue);
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.GetString(), &end, 10);
    const bool whole = end && *end == '\0' && errno == 0;
    // The range covers both signed and unsigned 32-bit values: "-1" and "4294967295" both return
    // 4294967295. "12px" and "4294967296" give the default.
    if (!whole || value < INT32_MIN || value > UINT32_MAX) return static_cast<UINT>(defaultValue);
    return static_cast<UINT>(value);
}

CString CProfile::GetProfileString(const char* section, const char* entry, const char* defaultValue)
{
    std::lock_guard lock(m_lock);
    if (!section || !entry) return CString(defaultValue);
    LoadIfNeeded();
    const std::string* value = m_data->FindValue(section, entry);
    return value ? CString(*value) : CString(defaultValue);
}

BOOL CProfile::WriteProfileInt(const char* section, const char* entry, int value)
{
    CString text;
    text.Format("%d", value);
    return WriteProfileString(section, entry, text);
}

BOOL CProfile::WriteProfileString(const char* section, const char* entry, const char* value)
{
    if (!IsStorableName(section, "[]") || (entry && !IsStorableName(entry, "=[]"))) return FALSE;
    Change change{section, std::nullopt, std::nullopt};
    if (entry) change.entry = entry;
    if (value) change.value = value;
    std::lock_guard lock(m_lock);
    if (m_path.IsEmpty()) return FALSE;
    // Under a hold TRUE means only that the edit was recorded; whether it reaches the file is
    // known when the last hold ends.
    if (m_holds > 0) {
        LoadIfNeeded();
        m_data->Apply(change);
        m_held.push_back(std::move(change));
        return TRUE;
    }
    return SaveChanges({change});
}

BOOL CProfile::SaveChanges(const std::vector<Change>& changes)
{
    const CString folder = FolderOrCurrent(m_path);
    if (!vyn::CreateFolder(folder, kConfigFolderMode)) return FALSE;
    const CFolderWriteLock writers(folder);
    if (!writers.Held()) return FALSE;
    // The read must come after the lock, or another writer could save between the two and lose its
    // change. Clearing m_readFailed gives a file that was unreadable earlier a new chance.
    m_data.reset();
    m_readFailed = false;
    LoadIfNeeded();
    // The edits go to a copy, so when Save fails m_data still matches what was read from the file.
    Data changed = *m_data;
    for (const Change& change : changes)
        changed.Apply(change);
    if (!Save(changed)) return FALSE;
    *m_data = std::move(changed);
    return TRUE;
}

CProfile::CSaveHold::CSaveHold(CProfile& profile) : m_profile(profile)
{
    std::lock_guard lock(m_profile.m_lock);
    ++m_profile.m_holds;
}

CProfile::CSaveHold::~CSaveHold() { m_profile.EndHold(); }

void CProfile::EndHold()
{
    std::lock_guard lock(m_lock);
    if (--m_holds > 0 || m_held.empty()) return;
    // The queue is emptied before saving, so these edits are tried once and do not return with a
    // later hold.
    const std::vector<Change> held = std::exchange(m_held, {});
    // A failed save reads the file again, so this object then shows what the file holds.
    if (m_path.IsEmpty() || !SaveChanges(held))
        VYN_TRACE("profile", "%zu writes held for one save could not be written to %s", held.size(),
                  m_path.GetString());
}

namespace vyn {
namespace {

std::mutex g_nameLock;
CString g_registryKey;
CString g_profileName;

CString AppProfilePath()
{
    std::lock_guard lock(g_nameLock);
    CString name = g_profileName;
    // The class library names the profile after the program unless told otherwise.
    if (name.IsEmpty()) name = program_invocation_short_name;
    CString folder = GetAppDataFolder();
    if (!g_registryKey.IsEmpty()) folder = JoinPath(folder, g_registryKey);
    return JoinPath(folder, name + kProfileExtension);
}

CProfile& TheProfile()
{
    static CProfile profile;
    return profile;
}

}  // namespace

void SetRegistryKey(const char* key)
{
    {
        // The inner block releases g_nameLock before AppProfilePath locks it again; holding it
        // across that call would deadlock. The path is rebuilt from both names, so the two setters
        // may be called in either order.
        std::lock_guard lock(g_nameLock);
        g_registryKey = key ? key : "";
    }
    TheProfile().SetFilePath(AppProfilePath());
}

void SetProfileName(const char* name)
{
    {
        std::lock_guard lock(g_nameLock);
        g_profileName = name ? name : "";
    }
    TheProfile().SetFilePath(AppProfilePath());
}

CProfile& AppProfile()
{
    CProfile& profile = TheProfile();
    // Covers a program that set neither name: the path is then built on first use from the
    // defaults.
    if (profile.GetFilePath().IsEmpty()) profile.SetFilePath(AppProfilePath());
    return profile;
}

UINT GetProfileInt(const char* section, const char* entry, int defaultValue)
{
    return AppProfile().GetProfileInt(section, entry, defaultValue);
}

CString GetProfileString(const char* section, const char* entry, const char* defaultValue)
{
    return AppProfile().GetProfileString(section, entry, defaultValue);
}

BOOL WriteProfileInt(const char* section, const char* entry, int value)
{
    return AppProfile().WriteProfileInt(section, entry, value);
}

BOOL WriteProfileString(const char* section, const char* entry, const char* value)
{
    return AppProfile().WriteProfileString(section, entry, value);
}

}  // namespace vyn
