#pragma once
// The alias table: rows pairing a value pattern ("0x?1", "0001?001b", "'a'", "123") with an alias
// text, a colour and a show flag; its XML text (kept in settings records and exchanged as ".als"
// files); and the compiled lookup that a plug-in consults while it draws. The colour text and the
// row list serve the NEC pulse-type table too.
#include <map>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Types.h"

inline constexpr size_t kMaxAliasRows = 4096;              // rows a table text may hold
inline constexpr size_t kMaxAliasTextBytes = 1024 * 1024;  // bytes of a table text or ".als" file

// A colour word (red in the low byte) as "r;g;b", and back: up to three numbers, missing ones 0,
// each keeping its low 8 bits.
CString ColourText(DWORD colour);
DWORD ColourFromText(const CString& text);

struct CAliasEntry {
    CString data = "0x00";   // the value pattern
    CString value = "0x00";  // the alias drawn instead of the value
    DWORD colour = 0x00FF00;
    int show = 1;  // 0: matching values are hidden

    // The pattern's value and mask (at most 32 bits, the first written bit most significant; a
    // "?" digit adds zeros to both); FALSE, the outputs unchanged, when the pattern does not parse.
    BOOL GetValueMask(DWORD* mask, DWORD* value) const;
};

using CAliasList = std::vector<CAliasEntry>;

// "<ALIASTABLE>\r\n" and one "<ALIAS DATA=.. VALUE=.. COLOR=.. SHOW=../>\r\n" line a row, then
// "</ALIASTABLE>". The characters & " < of the texts are written as &amp; &quot; &lt;.
CString AliasListToXml(const CAliasList& rows);
// The rows of every ALIAS element of a table text, in document order, into rows (emptied first).
// FALSE with the reason when the text is empty, too long, not XML, has too many rows or an element
// lacks an attribute; rows then holds those read before the failure.
BOOL ReadAliasXml(const CString& text, CAliasList* rows, CString* why);

struct AliasMatch {
    CString alias;
    DWORD colour = 0;
    int show = 1;
};

// The compiled table: one group per distinct mask, in the order each mask first occurs; within a
// group the first row of a value wins. A lookup takes the first group that holds the masked value.
class CAliasLookup {
public:
    void Insert(DWORD mask, DWORD value, const AliasMatch& match);
    BOOL Find(DWORD busValue, AliasMatch* out) const;
    void Clear() { m_groups.clear(); }
    size_t GroupCount() const { return m_groups.size(); }
    // Every row whose pattern parses, in table order.
    static CAliasLookup FromRows(const CAliasList& rows);

private:
    struct Group {
        DWORD mask = 0;
        std::map<DWORD, AliasMatch> matches;
    };
    std::vector<Group> m_groups;
};
