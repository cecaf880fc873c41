/*
 * Converts alias rows to and from their XML text and compiles them into a lookup by bus value.
 * FromRows turns a row's pattern into a mask and a value and passes them to Insert, which collects
 * rows of equal mask in one group; Find then tries the groups in order. The lookup holds copies of
 * the rows' data, so it has to be built again after they change. The XML parser serves both
 * directions: it checks a written line and reads a whole table.
 */
#include "AliasTable.h"

#include <cstdio>
#include <string>

#include "framework/BitPattern.h"
#include "platform/xml/XmlDocument.h"

namespace {

// & " < in an attribute text: XML would not read the line otherwise.
CString EscapeAttribute(const CString& text)
{
    // One pass over the source text, so the & that a replacement brings in is not escaped again.
    std::string out;
    for (const char c : text.str()) {
        if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '<')
            out += "&lt;";
        else
            out += c;
    }
    return CString(out.c_str());
}

}  // namespace

CString ColourText(DWORD colour)
{
    CString text;
    text.Format("%u;%u;%u", colour & 0xFFu, (colour >> 8) & 0xFFu, (colour >> 16) & 0xFFu);
    return text;
}

DWORD ColourFromText(const CString& text)
{
    // sscanf stops at the first part that does not fit and leaves the rest at 0: "12;x" gives red
    // 12 alone. A red of 300 becomes 44, its low 8 bits.
    unsigned red = 0, green = 0, blue = 0;
    std::sscanf(text.GetString(), "%u;%u;%u", &red, &green, &blue);
    return (red & 0xFFu) | ((green & 0xFFu) << 8) | ((blue & 0xFFu) << 16);
}

BOOL CAliasEntry::GetValueMask(DWORD* mask, DWORD* valueOut) const
{
    CBitPattern pattern;
    if (!ParsePattern(data, &pattern)) return FALSE;
    // Too wide for a DWORD: mask and value 0 put the row in a group that matches any bus value, as
    // busValue & 0 is 0.
    if (pattern.MaskLength() > 32) {
        *mask = *valueOut = 0;
        return TRUE;
    }
    *mask = pattern.mask.ToUInt();
    *valueOut = pattern.value.ToUInt() & *mask;
    return TRUE;
}

CString AliasListToXml(const CAliasList& rows)
{
    CString lines;
    for (const CAliasEntry& row : rows) {
        CString line;
        line.Format("<ALIAS DATA=\"%s\" VALUE=\"%s\" COLOR=\"%s\" SHOW=\"%s\"/>", EscapeAttribute(row.data).GetString(),
                    EscapeAttribute(row.value).GetString(), ColourText(row.colour).GetString(), row.show ? "1" : "0");
        // A row XML still cannot hold (a control character, broken text) is left out.
        if (vyn::XmlDocument::Parse(line.str())) lines += line + "\r\n";
    }
    return "<ALIASTABLE>\r\n" + lines + "</ALIASTABLE>";
}

BOOL ReadAliasXml(const CString& text, CAliasList* rows, CString* why)
{
    rows->clear();
    if (text.IsEmpty()) return *why = "the table text is empty", FALSE;
    if (static_cast<size_t>(text.GetLength()) > kMaxAliasTextBytes) {
        why->Format("the table text has %d bytes; at most %zu are read", text.GetLength(), kMaxAliasTextBytes);
        return FALSE;
    }
    CString reason;
    const std::unique_ptr<vyn::XmlDocument> document = vyn::XmlDocument::Parse(text.str(), &reason);
    if (!document) return *why = "the table text is not XML (" + reason + ")", FALSE;
    const std::vector<vyn::XmlElement> elements = document->GetElementsByTagName("ALIAS");
    if (elements.size() > kMaxAliasRows) {
        why->Format("the table has %zu rows; at most %zu are read", elements.size(), kMaxAliasRows);
        return FALSE;
    }
    for (size_t i = 0; i < elements.size(); ++i) {
        CString data, value, colour, show;
        if (!elements[i].GetAttribute("DATA", data) || !elements[i].GetAttribute("VALUE", value) ||
            !elements[i].GetAttribute("COLOR", colour) || !elements[i].GetAttribute("SHOW", show)) {
            why->Format("row %zu lacks one of DATA, VALUE, COLOR and SHOW", i + 1);
            return FALSE;
        }
        CAliasEntry row;
        row.data = data;
        row.value = value;
        row.colour = ColourFromText(colour);
        row.show = show == "1" ? 1 : 0;
        rows->push_back(row);
    }
    return TRUE;
}

void CAliasLookup::Insert(DWORD mask, DWORD value, const AliasMatch& match)
{
    // The groups' masks differ, so at most one fits; a new mask goes to the end, which keeps the
    // order of first occurrence that Find relies on.
    Group* group = nullptr;
    for (Group& g : m_groups)
        if (g.mask == mask) group = &g;
    if (group == nullptr) group = &m_groups.emplace_back(Group{mask, {}});
    group->matches.emplace(value, match);  // an earlier row of the value stays
}

BOOL CAliasLookup::Find(DWORD busValue, AliasMatch* out) const
{
    // Group order decides before row order: with masks A, B, A in the rows, the third row is tried
    // before the second. For "0x?1" the mask is 0x0F, so 0xA1 becomes 0x01 and is found.
    for (const Group& group : m_groups) {
        const auto found = group.matches.find(busValue & group.mask);
        if (found == group.matches.end()) continue;
        *out = found->second;
        return TRUE;
    }
    return FALSE;
}

CAliasLookup CAliasLookup::FromRows(const CAliasList& rows)
{
    CAliasLookup lookup;
    for (const CAliasEntry& row : rows) {
        DWORD mask = 0, value = 0;
        if (row.GetValueMask(&mask, &value)) lookup.Insert(mask, value, {row.value, row.colour, row.show});
    }
    return lookup;
}
