#pragma once
// The program's profile, kept where the class library keeps it in the registry: an INI file
// <application data>/<registry key>/<profile name>.ini. Every write replaces the file atomically
// (SafeFile.h: a new file renamed over the old, keeping its mode), so a crash leaves either the
// old or the new profile; a read-only profile is never replaced.
// A write reads the file again first, under a lock that writers in other processes respect
// too, so no writer's change is lost; reads use what the object last read.
// Section and entry names match in either case, as registry names do. Values keep every
// character: '\', newline and carriage return are stored escaped. Thread-safe.
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/core/Types.h"

class PLATFORM_API CProfile {
public:
    explicit CProfile(CString filePath = CString());
    ~CProfile();
    CProfile(const CProfile&) = delete;
    CProfile& operator=(const CProfile&) = delete;

    // Changing the file forgets what was read from the old one.
    void SetFilePath(const CString& filePath);
    CString GetFilePath() const;

    UINT GetProfileInt(const char* section, const char* entry, int defaultValue);
    CString GetProfileString(const char* section, const char* entry, const char* defaultValue = nullptr);
    // FALSE when a name cannot be stored (empty, a control character, '=' in an entry, ']' in a
    // section, blanks at either end) or the file cannot be written; the profile is then unchanged.
    BOOL WriteProfileInt(const char* section, const char* entry, int value);
    // A null value removes the entry; a null entry removes the whole section.
    BOOL WriteProfileString(const char* section, const char* entry, const char* value);

    // While a hold lives, writes change what this object reads at once but reach the file together
    // when the last hold ends: a batch of writes (a window's state at close) replaces the file
    // once. Writes made without a hold are saved one by one, each at once.
    class PLATFORM_API CSaveHold {
    public:
        explicit CSaveHold(CProfile& profile);
        ~CSaveHold();
        CSaveHold(const CSaveHold&) = delete;
        CSaveHold& operator=(const CSaveHold&) = delete;

    private:
        CProfile& m_profile;
    };

private:
    struct Data;
    struct Change;
    void LoadIfNeeded();
    BOOL Save(const Data& data);
    // Reads the file again under the writers' lock, applies `changes` and saves: what another
    // writer stored since this object last read the file is kept. m_lock is held.
    BOOL SaveChanges(const std::vector<Change>& changes);
    void EndHold();

    mutable std::mutex m_lock;
    CString m_path;
    std::unique_ptr<Data> m_data;  // null until the file has been read
    bool m_readFailed = false;     // an existing file that could not be read is never overwritten
    int m_holds = 0;               // live CSaveHolds
    std::vector<Change> m_held;    // writes made under a hold, in order, not yet in the file
};

namespace vyn {

// The program sets these once at start-up, before the first profile access.
PLATFORM_API void SetRegistryKey(const char* key);   // the company folder
PLATFORM_API void SetProfileName(const char* name);  // default: the executable's file name
// The program's profile at the place the two names above choose.
PLATFORM_API CProfile& AppProfile();

PLATFORM_API UINT GetProfileInt(const char* section, const char* entry, int defaultValue);
PLATFORM_API CString GetProfileString(const char* section, const char* entry, const char* defaultValue = nullptr);
PLATFORM_API BOOL WriteProfileInt(const char* section, const char* entry, int value);
PLATFORM_API BOOL WriteProfileString(const char* section, const char* entry, const char* value);

}  // namespace vyn
