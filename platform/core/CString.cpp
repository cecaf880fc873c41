/*
 * Keeps text as bytes in one std::string, m_text, and builds searching, cutting, editing,
 * comparing and printf formatting on it. Cutting methods return new strings and clamp their
 * positions, while editing methods change m_text in place. Formatting runs through FormatV, which
 * translates the format, measures the result and then prints it. Case and white space rules cover
 * ASCII only, so the bytes of multi-byte UTF-8 characters are not altered by them. LoadString
 * depends on a process-wide loader that SetStringLoader must install first.
 */
#include "platform/core/CString.h"

#include <locale.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/core/Exceptions.h"

namespace {

// Atomic, so one thread may install the loader while another loads a string.
std::atomic<CString::StringLoader> g_stringLoader{nullptr};

// Fixed characters instead of isspace keep the answer independent of the locale.
bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Rewrites the class library's length modifiers into the C library's: "I64" is 64-bit, "I32" the
// default. The C library's own modifiers pass unchanged, so the compiler's format checks stay true
// ('l' takes a 64-bit long here; LONG and DWORD are 32-bit and take %d/%u).
std::string TranslateFormat(const char* format)
{
    std::string out;
    // Only an unfinished conversion makes the output longer than the input, and by one character:
    // "100%" becomes "100%%".
    out.reserve(std::strlen(format) + 8);
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        // Both starts are kept so that an unfinished conversion can be taken back from the output
        // and copied again from the input.
        const size_t specStart = out.size();
        const char* const specText = p;
        out += *p++;
        // The pair is copied whole, or its second '%' would be read as the start of another
        // conversion.
        if (*p == '%') {
            out += *p++;
            continue;
        }
        // The test of *p must come first: strchr also finds the terminating zero, and the loop
        // would run past the end.
        while (*p && std::strchr("-+ #0", *p))
            out += *p++;  // flags
        while (*p && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '*'))
            out += *p++;  // width
        if (*p == '.') {
            out += *p++;
            while (*p && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '*'))
                out += *p++;
        }
        // "%I64d" becomes "%lld" and "%I32u" becomes "%u".
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            out += "ll";
            p += 3;
        } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
            p += 3;
        }
        while (*p && std::strchr("hlLqjzt", *p))
            out += *p++;  // the C library's own length modifiers
        if (!*p) {
            // The format ends inside a conversion ("100%"): the C library would fail the whole
            // text, so these last characters are printed as they stand.
            out.resize(specStart);
            out += "%%";
            // Copied from the input, so a cut-off "%I64" prints as written and not as "%ll".
            out.append(specText + 1, p);
            break;
        }
        // the conversion itself is copied by the outer loop
    }
    return out;
}

locale_t CLocale()
{
    // Created once on first use and shared by all later calls; it is never freed.
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

}  // namespace

char CString::GetAt(int index) const
{
    // An index equal to the length throws too, so the terminating zero cannot be read here.
    if (index < 0 || index >= GetLength()) throw CInvalidArgException();
    return m_text[static_cast<size_t>(index)];
}

void CString::SetAt(int index, char ch)
{
    if (index < 0 || index >= GetLength()) throw CInvalidArgException();
    m_text[static_cast<size_t>(index)] = ch;
}

void CString::FormatV(const char* format, va_list args)
{
    // A null format empties the string.
    if (!format) {
        m_text.clear();
        return;
    }
    const std::string translated = TranslateFormat(format);
    // uselocale affects the calling thread only. Without it a user locale could print 1.5 as
    // "1,5".
    const locale_t previous = uselocale(CLocale());
    va_list measure;
    // vsnprintf uses up the list it is given, so measuring works on a copy and args stays fresh
    // for the printing pass.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, translated.c_str(), measure);
    va_end(measure);
    std::string result;
    // A negative length means the formatting failed; the result is then empty, as it is for length
    // 0.
    if (length > 0) {
        result.resize(static_cast<size_t>(length));
        // The size includes the terminating zero: for "abc" the limit is 4, and a limit of 3 would
        // lose the 'c'.
        std::vsnprintf(result.data(), result.size() + 1, translated.c_str(), args);
    }
    uselocale(previous);
    // Replaced only now, so the arguments may point into this string's own old text.
    m_text = std::move(result);
}

void CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::AppendFormat(const char* format, ...)
{
    // Formatting into a separate string leaves m_text untouched while the arguments are read, so
    // they may point into it.
    CString tail;
    va_list args;
    va_start(args, format);
    tail.FormatV(format, args);
    va_end(args);
    m_text += tail.m_text;
}

CString CString::Left(int count) const
{
    // Counts are bytes, so a cut can fall inside a multi-byte character.
    count = std::clamp(count, 0, GetLength());
    return CString(m_text.substr(0, static_cast<size_t>(count)));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const
{
    // first is clamped before count because the room left depends on it: Mid(3, 10) of "hello"
    // becomes first 3, count 2 and gives "lo".
    first = std::clamp(first, 0, GetLength());
    count = std::clamp(count, 0, GetLength() - first);
    return CString(m_text.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Right(int count) const
{
    count = std::clamp(count, 0, GetLength());
    return CString(m_text.substr(m_text.size() - static_cast<size_t>(count)));
}

CString CString::SpanIncluding(const char* charSet) const
{
    // If every byte is in the set, n is npos and substr returns the whole text. A null set gives
    // an empty result.
    const size_t n = m_text.find_first_not_of(charSet ? charSet : "");
    return CString(m_text.substr(0, n));
}

CString CString::SpanExcluding(const char* charSet) const
{
    // A null or empty set matches nothing, so the whole text is returned.
    const size_t n = m_text.find_first_of(charSet ? charSet : "");
    return CString(m_text.substr(0, n));
}

CString CString::Tokenize(const char* tokens, int& start) const
{
    // start carries the state between calls: begin with 0 and stop when it is -1. For "a,,b" split
    // at ",", the calls return "a" (start 2), "b" (start 5), then an empty string with start -1.
    // Runs of delimiters are skipped, so a token is never empty.
    if (start < 0 || start >= GetLength()) {
        start = -1;
        return CString();
    }
    const std::string set = tokens ? tokens : "";
    const size_t begin = m_text.find_first_not_of(set, static_cast<size_t>(start));
    if (begin == std::string::npos) {
        start = -1;
        return CString();
    }
    size_t end = m_text.find_first_of(set, begin);
    if (end == std::string::npos) end = m_text.size();
    // Steps over the delimiter. After a token at the very end this is length + 1, which the next
    // call turns into -1.
    start = static_cast<int>(end + 1);
    return CString(m_text.substr(begin, end - begin));
}

int CString::Find(char ch, int start) const
{
    if (start < 0 || start >= GetLength()) return -1;
    const size_t at = m_text.find(ch, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char* sub, int start) const
{
    // Unlike the search for a character, start may equal the length, where an empty sub still
    // matches.
    if (!sub || start < 0 || start > GetLength()) return -1;
    const size_t at = m_text.find(sub, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const
{
    const size_t at = m_text.rfind(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const char* charSet) const
{
    const size_t at = m_text.find_first_of(charSet ? charSet : "");
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Replace(char oldCh, char newCh)
{
    int count = 0;
    for (char& c : m_text) {
        if (c == oldCh) {
            c = newCh;
            ++count;
        }
    }
    return count;
}

int CString::Replace(const char* oldText, const char* newText)
{
    // An empty search text would match without advancing and loop forever.
    if (!oldText || !*oldText) return 0;
    const std::string from = oldText;
    const std::string to = newText ? newText : "";
    std::string result;
    int count = 0;
    size_t pos = 0;
    // The search resumes behind each match and never rescans inserted text: replacing "aa" by "a"
    // in "aaa" gives "aa" with a count of 1.
    for (size_t hit; (hit = m_text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
        result.append(m_text, pos, hit - pos);
        result += to;
        ++count;
    }
    if (count == 0) return 0;
    result.append(m_text, pos, std::string::npos);
    m_text = std::move(result);
    return count;
}

int CString::Remove(char ch)
{
    const size_t before = m_text.size();
    std::erase(m_text, ch);
    return static_cast<int>(before - m_text.size());
}

int CString::Insert(int index, char ch)
{
    // A negative index inserts at the front, one past the end appends.
    index = std::clamp(index, 0, GetLength());
    m_text.insert(static_cast<size_t>(index), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const char* text)
{
    index = std::clamp(index, 0, GetLength());
    if (text) m_text.insert(static_cast<size_t>(index), text);
    return GetLength();
}

int CString::Delete(int index, int count)
{
    // count is not reduced for a negative index: Delete(-2, 3) removes the first three bytes.
    // erase itself stops at the end of the text.
    if (index < 0) index = 0;
    if (index < GetLength() && count > 0) {
        m_text.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    }
    return GetLength();
}

CString& CString::TrimLeft()
{
    size_t n = 0;
    while (n < m_text.size() && IsAsciiSpace(m_text[n]))
        ++n;
    m_text.erase(0, n);
    return *this;
}

CString& CString::TrimRight()
{
    size_t n = m_text.size();
    while (n > 0 && IsAsciiSpace(m_text[n - 1]))
        --n;
    m_text.resize(n);
    return *this;
}

CString& CString::TrimLeft(const char* targets)
{
    // When all bytes are targets the search gives npos, and erase then clears the whole text.
    m_text.erase(0, m_text.find_first_not_of(targets ? targets : ""));
    return *this;
}

CString& CString::TrimRight(const char* targets)
{
    const size_t last = m_text.find_last_not_of(targets ? targets : "");
    m_text.resize(last == std::string::npos ? 0 : last + 1);
    return *this;
}

CString& CString::TrimLeft(char target)
{
    // A zero target makes an empty set, so nothing is trimmed.
    const char set[2] = {target, 0};
    return TrimLeft(set);
}

CString& CString::TrimRight(char target)
{
    const char set[2] = {target, 0};
    return TrimRight(set);
}

// Trimming the right end first leaves fewer bytes to shift when the front is erased.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char target) { return TrimRight(target).TrimLeft(target); }
CString& CString::Trim(const char* targets) { return TrimRight(targets).TrimLeft(targets); }

CString& CString::MakeUpper()
{
    std::transform(m_text.begin(), m_text.end(), m_text.begin(), AsciiUpper);
    return *this;
}

CString& CString::MakeLower()
{
    std::transform(m_text.begin(), m_text.end(), m_text.begin(), AsciiLower);
    return *this;
}

CString& CString::MakeReverse()
{
    // Reverses bytes, so only ASCII text comes out reversed character by character.
    std::reverse(m_text.begin(), m_text.end());
    return *this;
}

int CString::Compare(const char* other) const
{
    // strcmp stops at the first zero byte; anything after an embedded zero is not compared. Null
    // counts as empty.
    const int r = std::strcmp(m_text.c_str(), other ? other : "");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(const char* other) const
{
    const char* a = m_text.c_str();
    const char* b = other ? other : "";
    for (;; ++a, ++b) {
        // Unsigned values make bytes from 0x80 up sort after ASCII, as strcmp does. Folding to
        // lower case puts '_' before the letters.
        const unsigned char ca = static_cast<unsigned char>(AsciiLower(*a));
        const unsigned char cb = static_cast<unsigned char>(AsciiLower(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

char* CString::GetBuffer(int minLength)
{
    // Only grows, filling with zero bytes. After GetBuffer(260) the length stays 260 until
    // ReleaseBuffer cuts it to the text written.
    if (minLength > GetLength()) m_text.resize(static_cast<size_t>(minLength));
    return m_text.data();
}

char* CString::GetBufferSetLength(int length)
{
    m_text.resize(static_cast<size_t>(std::max(length, 0)));
    return m_text.data();
}

void CString::ReleaseBuffer(int newLength)
{
    if (newLength < 0) {
        // A negative length means up to the first zero byte.
        m_text.resize(std::strlen(m_text.c_str()));
    } else {
        // Can only shorten; a larger value keeps the current length.
        m_text.resize(static_cast<size_t>(std::min(newLength, GetLength())));
    }
}

BOOL CString::LoadString(UINT id)
{
    // Read once, so the null test and the call use the same pointer.
    const StringLoader loader = g_stringLoader.load();
    std::string text;
    // The loader fills a local string, so a failed lookup leaves m_text as it was.
    if (!loader || !loader(id, text)) return FALSE;
    m_text = std::move(text);
    return TRUE;
}

// Passing null removes the loader, and LoadString then returns FALSE.
void CString::SetStringLoader(StringLoader loader) { g_stringLoader.store(loader); }
