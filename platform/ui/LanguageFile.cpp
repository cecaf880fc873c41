/*
 * Turns a language file into maps of texts, sizes and places keyed by numeric ids.
 * ReadLanguageFile loads the bytes and hands them to ParseLanguageFile, which feeds a Parser line
 * by line. The parser keeps the current section and its id between lines, so what a key means
 * depends on the head above it. Its methods return the reason for a refusal, or an empty string
 * for success, and the first reason ends the parse. Results collect in a local LanguageFile that
 * replaces the caller's only at the end, so a refused file changes nothing.
 */
#include "platform/ui/LanguageFile.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace vyn::ui {
namespace {

// After a backslash, a character other than n or t stands for itself, which is how a doubled
// backslash gives one. A lone backslash at the end is kept.
std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char next = s[++i];
            out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Takes digits only, with no sign or blanks. The limit of five digits keeps strtoul from
// overflowing; "99999" passes it and is refused by the range check. *id is written only on
// success.
bool ParseId(const std::string& text, UINT* id)
{
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value > 0xFFFF) return false;
    *id = static_cast<UINT>(value);
    return true;
}

// "a,b" or "a,b,c,d": non-negative pixel numbers below 10000.
bool ParseNumbers(const std::string& text, size_t count, std::vector<LONG>* numbers)
{
    std::stringstream list(text);
    std::string item;
    numbers->clear();
    while (std::getline(list, item, ',')) {
        UINT value = 0;
        // ParseId refuses blanks and empty pieces, so "360, 180" and "360,,180" both fail.
        if (!ParseId(item, &value) || value >= 10000) return false;
        numbers->push_back(static_cast<LONG>(value));
    }
    return numbers->size() == count;
}

enum class Section { None, Language, Strings, Dialog, Menu };

// Writes straight into the file it is given, which must outlive it. A key that occurs twice in a
// section keeps its last value.
class Parser {
public:
    explicit Parser(LanguageFile* file) : m_file(file) {}

    // Empty on success, else why the line is refused.
    std::string Line(const std::string& line)
    {
        // Needs a line that is not empty; ParseLanguageFile skips the others.
        if (line[0] == '[') return SectionHead(line);
        // The first '=' splits the line, so a value may contain more of them. Blanks are not
        // trimmed: "150 =x" fails as a bad id.
        const size_t eq = line.find('=');
        if (eq == std::string::npos || m_section == Section::None) return "expected <key>=<text> inside a section";
        const std::string key = line.substr(0, eq);
        const std::string value = Unescape(line.substr(eq + 1));
        switch (m_section) {
        case Section::Language: return LanguageKey(key, value);
        case Section::Strings: return IdText(key, [&](UINT id) { m_file->strings[id] = value; });
        case Section::Menu: return MenuKey(key, value);
        case Section::Dialog: return DialogKey(key, value);
        case Section::None: break;
        }
        return "expected <key>=<text> inside a section";
    }

private:
    std::string SectionHead(const std::string& line)
    {
        const size_t close = line.find(']');
        // The first ']' must end the line, so "[menu 128] x" is refused.
        if (close == std::string::npos || close + 1 != line.size()) return "unclosed section";
        std::istringstream head(line.substr(1, close - 1));
        std::string kind, id, rest;
        head >> kind >> id >> rest;
        if (!rest.empty()) return "unexpected text in the section head";
        if (kind == "language" || kind == "strings") {
            if (!id.empty()) return "this section takes no id";
            m_section = kind == "language" ? Section::Language : Section::Strings;
            return {};
        }
        if (kind != "dialog" && kind != "menu") return "unknown section";
        // The id is kept for the lines that follow, where it becomes the first half of the map
        // keys.
        if (!ParseId(id, &m_id)) return "section needs an id from 0 to 65535";
        m_section = kind == "dialog" ? Section::Dialog : Section::Menu;
        return {};
    }

    std::string LanguageKey(const std::string& key, const std::string& value)
    {
        if (key == "module") {
            m_file->module = value.c_str();
        } else if (key == "codepage") {
            // Zero is refused because in LanguageFile it means that no code page was given.
            if (!ParseId(value, &m_file->codePage) || m_file->codePage == 0) return "codepage must be a number";
        } else if (key == "rtl") {
            if (value != "true" && value != "false") return "rtl must be true or false";
            m_file->rightToLeft = value == "true";
        } else {
            return "unknown key in [language]";
        }
        return {};
    }

    // Checks the id for the string and menu sections alike; store runs only with a valid one.
    template <typename Store>
    std::string IdText(const std::string& key, Store store)
    {
        UINT id = 0;
        if (!ParseId(key, &id)) return "bad id";
        store(id);
        return {};
    }

    std::string MenuKey(const std::string& key, const std::string& value)
    {
        // Sub-menus have a map of their own, since their running numbers could equal command ids.
        // The 6 below is the length of "popup.".
        if (key.rfind("popup.", 0) == 0) {
            UINT popup = 0;
            if (!ParseId(key.substr(6), &popup) || popup == 0) return "popup needs a number from 1";
            m_file->menuPopups[{m_id, popup}] = value;
            return {};
        }
        return IdText(key, [&](UINT id) { m_file->menus[{m_id, id}] = value; });
    }

    // Tries the named keys first; whatever remains must start with a control id.
    std::string DialogKey(const std::string& key, const std::string& value)
    {
        std::vector<LONG> n;
        if (key == "caption") {
            m_file->dialogCaptions[m_id] = value;
            return {};
        }
        if (key == "size") {
            if (!ParseNumbers(value, 2, &n)) return "size needs <width>,<height>";
            m_file->dialogSizes[m_id] = SIZE{n[0], n[1]};
            return {};
        }
        UINT control = 0;
        if (key.rfind("label.", 0) == 0) {
            if (!ParseId(key.substr(6), &control) || control == 0) return "label needs a number from 1";
            m_file->dialogLabels[{m_id, control}] = value;
            return {};
        }
        const size_t dot = key.find('.');
        // Without a dot, substr takes the whole key: "1026" is a control's text, while "1026.rect"
        // gives id 1026 and leaves "rect" to be checked.
        if (!ParseId(key.substr(0, dot), &control)) return "bad id";
        if (dot == std::string::npos) {
            m_file->dialogTexts[{m_id, control}] = value;
            return {};
        }
        if (key.substr(dot + 1) != "rect") return "unknown control key (only .rect)";
        if (!ParseNumbers(value, 4, &n) || n[2] == 0 || n[3] == 0) return "rect needs <x>,<y>,<width>,<height>";
        // The file gives width and height but RECT holds edges: 10,24,120,20 becomes left 10, top
        // 24, right 130, bottom 44.
        m_file->controlRects[{m_id, control}] = RECT{n[0], n[1], n[0] + n[2], n[1] + n[3]};
        return {};
    }

    LanguageFile* m_file;
    Section m_section = Section::None;
    UINT m_id = 0;
};

}  // namespace

bool ParseLanguageFile(const std::string& text, LanguageFile* file, CString* error)
{
    LanguageFile parsed;
    Parser parser(&parsed);
    std::istringstream lines(text);
    std::string line;
    // Comments and blank lines count too, so the number in the message matches the one in a text
    // editor.
    for (int number = 1; std::getline(lines, line); ++number) {
        // getline stops at the line feed only, so files with CRLF endings leave a carriage return
        // here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // UTF-8 mark
        if (line.empty() || line[0] == '#') continue;
        // Texts that pass through c_str(), like the module name, would be cut at a NUL, so such a
        // line is refused.
        const std::string why = line.find('\0') != std::string::npos ? "NUL byte in the line" : parser.Line(line);
        if (!why.empty()) {
            if (error) error->Format("line %d: %s", number, why.c_str());
            return false;
        }
    }
    *file = std::move(parsed);
    return true;
}

bool ReadLanguageFile(LPCTSTR path, LanguageFile* file, CString* error)
{
    // A null path becomes an empty name, which fails to open and ends in the error below.
    std::ifstream in(path ? path : "", std::ios::binary);
    if (!in) {
        if (error) *error = CString("cannot open the language file ") + (path ? path : "");
        return false;
    }
    // The one byte above the limit tells a file that is too large from one of exactly the
    // permitted size.
    std::string text(kLanguageFileMaxBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A shorter file sets the stream's fail state, which is expected here; gcount says how much
    // was really read.
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kLanguageFileMaxBytes) {
        if (error) error->Format("the language file %s is larger than %zu bytes", path, kLanguageFileMaxBytes);
        return false;
    }
    return ParseLanguageFile(text, file, error);
}

}  // namespace vyn::ui
