#pragma once
// The user's settings file "setting.xml" in the program's folder under the application-data
// folder: the chosen language, the update-check option and the time of the last check, and the
// support contact (the shipped one unless the file names another). Each user opens it,
// reads or writes, and the destructor writes it back whole unless the file holds that document
// already; a missing or broken file reads as the defaults and is replaced by the default document
// on that save.
#include <memory>

#include "platform/core/CString.h"
#include "platform/core/Types.h"
#include "platform/xml/XmlDocument.h"

inline constexpr char kDefaultSettingText[] = "<?xml version=\"1.0\" encoding=\"GB2312\"?><setting/>";

// The support recipient and the maker's web page.
struct SupportContact {
    CString name;
    CString address;  // a plain mail address, no "SMTP:" prefix
    CString webPage;
};

// The maker's support desk and web page as the program ships them; the settings file may name
// others.
inline constexpr char kShippedSupportName[] = "Korvane Technical Support";
inline constexpr char kShippedSupportAddress[] = "support@korvane.example";
inline constexpr char kShippedWebPage[] = "https://www.korvane.example/";

class CSettingFile {
public:
    // The settings file of the user running the program; its folders are made (private to the user).
    CSettingFile();
    explicit CSettingFile(const CString& path);
    ~CSettingFile();
    CSettingFile(const CSettingFile&) = delete;
    CSettingFile& operator=(const CSettingFile&) = delete;

    static CString DefaultPath();

    // Writes the document now (the destructor writes it again) unless the file holds it already;
    // false when it cannot be written.
    bool Save();

    // Reads the stored language index into its menu command, or writes the command's index.
    int Language(UINT* command, BOOL read);
    // Reads or writes the update option and the time (seconds since 1970) of the last check.
    int Update(int* option, LONGLONG* time, BOOL read);
    // Reads the support contact: what the file names, the shipped contact where it names nothing.
    // Missing attributes are created empty for the user or the installer to fill in.
    SupportContact Support();

private:
    bool FileHoldsDocument() const;
    vyn::XmlElement Element(const char* name);
    CString Attribute(const char* element, const char* name);

    CString m_path;
    std::unique_ptr<vyn::XmlDocument> m_doc;
};

// The program's folder for the user's settings and details ("Korvane/vynTrace" under the
// application-data folder), made when missing and closed to other users.
CString UserSettingsFolder();

// The leading decimal digits of an attribute text; 0 for a text without them.
LONGLONG ReadLeadingNumber(const CString& text);
