#pragma once
// The language list "Language/index.xml" in the program's folder, and what choosing a language
// means: which resource file to load, the code page, the right-to-left layout, the folder of the
// language's help. Entry k is made of the k-th Name, Path, Page and RTLLayout elements found
// anywhere in the file; a missing element reads as empty.
#include <memory>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Types.h"
#include "platform/xml/XmlDocument.h"

struct LanguageEntry {
    CString name;  // menu text and language folder name
    CString path;  // resource file, relative to the "Language" folder
    CString page;  // code page as decimal text
    bool rightToLeft = false;
};

class CLanguageIndex {
public:
    // An empty list when the file is missing or broken (the built-in language alone is offered).
    static CLanguageIndex Load(const CString& path);
    static CLanguageIndex FromProgramFolder();

    LanguageEntry Entry(int k) const;
    // The entries the menu offers: up to the first empty Name, at most kMaxListedLanguages.
    std::vector<CString> MenuNames() const;

private:
    CString Text(const char* element, int k) const;
    std::shared_ptr<vyn::XmlDocument> m_doc;
};

// What applying a language command does; `apply` false leaves the previous language in force.
struct LanguageChoice {
    bool apply = false;
    bool builtIn = false;
    CString resourceFile;  // full path of the language file (not for the built-in language)
    UINT codePage = 0;
    bool rightToLeft = false;
};

LanguageChoice ChooseLanguage(UINT command, const CLanguageIndex& index, const CString& programFolder);

// The folder of the language's help and quick start: "Language/<name>", "Chinese" for the built-in.
CString LanguageFolder(UINT command, const CLanguageIndex& index, const CString& programFolder);

// Sets the C library's locale for the user's texts (character classes, collation, time) while
// numbers stay in the "C" form: every "%f" written to or read from files and devices keeps its point.
void ApplyLanguageLocale();
