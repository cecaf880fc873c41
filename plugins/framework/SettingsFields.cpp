/*
 * Moves a settings record between memory, an archive and text by walking one ordered list of
 * fields. Each field reaches its member through an accessor that takes the untyped record pointer,
 * so one loop serves different record classes. Store and Load deal with the version and leave the
 * rest to StoreFields and LoadFields, which must agree on the order of fields because the archive
 * holds values without names. Loading writes field by field and undoes nothing on failure. Numbers
 * set through SetFromText obey the same bounds as loaded ones.
 */
#include "framework/SettingsFields.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/core/CArchive.h"
#include "platform/core/Trace.h"

namespace {

const char* KindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Int: return "int";
    case FieldKind::Bool: return "bool";
    case FieldKind::Choice: return "choice";
    case FieldKind::Colour: return "colour";
    case FieldKind::Text: return "text";
    case FieldKind::Float: return "float";
    }
    return "int";
}

// Decimal or 0x-hexadecimal, optionally negative, the whole text; false otherwise.
bool ParseNumber(const char* text, long long* value)
{
    if (text == nullptr || *text == '\0') return false;
    // The sign is taken off before the prefix, so "-0x10" leaves "10" in base 16 and gives -16. A
    // leading zero does not mean octal: "010" is 10.
    const bool negative = *text == '-';
    const char* digits = negative ? text + 1 : text;
    const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    if (hex) digits += 2;
    // strtoull accepts a sign of its own, so without this test "--5" or "0x-5" would reach it. A
    // bare "-" or "0x" ends here too.
    if (*digits == '\0' || *digits == '-' || *digits == '+') return false;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    const unsigned long long magnitude = std::strtoull(digits, &end, hex ? 16 : 10);
    // Anything left after the digits refuses the text. The 32-bit limit keeps the negation below
    // well within long long; whether the number fits its field is for the caller to check.
    if (errno != 0 || *end != '\0' || magnitude > 0xFFFFFFFFull) return false;
    *value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return true;
}

}  // namespace

bool IsStoringArchive(const CArchive& ar) { return ar.IsStoring(); }

CSettingsFields::CSettingsFields(const char* owner, int version, int oldest, std::vector<SettingsField> fields)
    : m_owner(owner),
      m_version(version),
      m_oldest(oldest),
      m_fields(std::move(fields))
{}

const SettingsField* CSettingsFields::Find(const char* name) const
{
    // The first field of a name wins. The returned pointer leads into the list, so it is good only
    // while this object lives.
    for (const SettingsField& field : m_fields)
        if (name != nullptr && std::strcmp(field.name, name) == 0) return &field;
    return nullptr;
}

void CSettingsFields::Store(CArchive& ar, const void* record) const
{
    if (m_version != kUnversionedRecord) ar << m_version;
    StoreFields(ar, record);
}

void CSettingsFields::StoreFields(CArchive& ar, const void* record) const
{
    void* r = const_cast<void*>(record);  // the accessors are shared by reading and writing
    for (const SettingsField& field : m_fields) {
        // LoadFields skips the same fields; if only one side did, the values after them would be
        // read from the wrong place.
        if (!field.archived) continue;
        if (field.kind == FieldKind::Text)
            ar << *field.text(r);
        else if (field.kind == FieldKind::Float)
            ar << *field.real(r);
        else
            ar << *field.number(r);
    }
}

BOOL CSettingsFields::CheckRange(const SettingsField& field, int value, CString* why) const
{
    // Text and real fields have no integer bounds and pass. Both ends count as inside, and why is
    // written only on refusal.
    if (field.kind == FieldKind::Text || field.kind == FieldKind::Float || (value >= field.min && value <= field.max))
        return TRUE;
    why->Format("%s: %d is outside %d..%d", field.name, value, field.min, field.max);
    return FALSE;
}

BOOL CSettingsFields::CheckRealRange(const SettingsField& field, double value, CString* why) const
{
    // isfinite refuses infinity even where a bound is itself infinite.
    if (std::isfinite(value) && value >= field.realMin && value <= field.realMax) return TRUE;
    why->Format("%s: %g is outside %g..%g", field.name, value, field.realMin, field.realMax);
    return FALSE;
}

BOOL CSettingsFields::Load(CArchive& ar, void* record, CString* why) const
{
    try {
        int version = 0;  // an unversioned record holds the fields of version 0
        if (m_version != kUnversionedRecord) ar >> version;
        // Must come before the range test: when the current version is 2, a version 5 record is
        // lowered to 2 here and passes. Its extra fields stay unread in the archive.
        if (m_version != kUnversionedRecord && version > m_version && m_newerLoadAsCurrent) version = m_version;
        if (m_version != kUnversionedRecord && (version < m_oldest || version > m_version)) {
            why->Format("a settings record of version %d (this plug-in reads versions %d to %d)", version, m_oldest,
                        m_version);
            VYN_TRACE(m_owner, "settings refused: %s", why->GetString());
            return FALSE;
        }
        return LoadFields(ar, record, version, why);
    } catch (const CArchiveException& e) {
        // LoadFields catches its own archive errors, so this is reached when the version itself
        // cannot be read. Such a record is refused even with ShortRecordsLoad.
        why->Format("the settings record is cut short or damaged (%s)", e.what());
        VYN_TRACE(m_owner, "settings refused: %s", why->GetString());
        return FALSE;
    }
}

BOOL CSettingsFields::LoadFields(CArchive& ar, void* record, int version, CString* why) const
{
    try {
        for (const SettingsField& field : m_fields) {
            // For a version 1 record, a field marked Since(2) is passed over without reading any
            // bytes.
            if (field.since > version || !field.archived) continue;  // keeps its value
            if (field.kind == FieldKind::Text) {
                ar >> *field.text(record);
                continue;
            }
            if (field.kind == FieldKind::Float) {
                // Reading into a local first keeps a refused value out of the record. The fields
                // before it are already written by then, so the caller needs a copy to fall back
                // from.
                float real = 0;
                ar >> real;
                if (!CheckRealRange(field, real, why)) {
                    VYN_TRACE(m_owner, "settings refused: %s", why->GetString());
                    return FALSE;
                }
                *field.real(record) = real;
                continue;
            }
            int value = 0;
            ar >> value;
            if (!CheckRange(field, value, why)) {
                VYN_TRACE(m_owner, "settings refused: %s", why->GetString());
                return FALSE;
            }
            *field.number(record) = value;
        }
        return TRUE;
    } catch (const CArchiveException& e) {
        if (m_shortRecordsLoad) {
            VYN_TRACE(m_owner, "settings record ends early (%s): the fields after it keep their values", e.what());
            return TRUE;
        }
        why->Format("the settings record is cut short or damaged (%s)", e.what());
        VYN_TRACE(m_owner, "settings refused: %s", why->GetString());
        return FALSE;
    }
}

CString CSettingsFields::ValueText(const SettingsField& field, const void* record) const
{
    void* r = const_cast<void*>(record);
    if (field.kind == FieldKind::Text) return *field.text(r);
    CString text;
    // %g keeps six significant digits, so a long value changes on its way through text: 16777216
    // is shown as 1.67772e+07 and reads back as 16777200.
    if (field.kind == FieldKind::Float) {
        text.Format("%g", static_cast<double>(*field.real(r)));
        return text;
    }
    // A colour of 255 gives 0x0000FF, which ParseNumber reads back as hexadecimal. A choice is
    // shown as its index, not its name.
    if (field.kind == FieldKind::Colour)
        text.Format("0x%06X", static_cast<unsigned>(*field.number(r)));
    else
        text.Format("%d", *field.number(r));
    return text;
}

BOOL CSettingsFields::SetFromText(const char* name, const char* value, void* record, CString* why) const
{
    const SettingsField* field = Find(name);
    if (field == nullptr) {
        CString known;
        for (const SettingsField& f : m_fields)
            known += CString(known.IsEmpty() ? "" : ", ") + f.name;
        why->Format("no setting \"%s\" (the settings are %s)", name ? name : "", known.GetString());
        return FALSE;
    }
    if (field->kind == FieldKind::Text) {
        *field->text(record) = value ? value : "";
        return TRUE;
    }
    if (field->kind == FieldKind::Float) {
        char* end = nullptr;
        const double number = value ? std::strtod(value, &end) : 0;
        // The null test must stay first, because end is still null in that case. "12x" stops
        // strtod early and is refused through *end; "inf" does parse, and CheckRealRange turns it
        // down.
        if (value == nullptr || *value == '\0' || *end != '\0' || std::isnan(number)) {
            why->Format("%s: \"%s\" is not a number", field->name, value ? value : "");
            return FALSE;
        }
        if (!CheckRealRange(*field, number, why)) return FALSE;
        *field->real(record) = static_cast<float>(number);
        return TRUE;
    }
    long long number = 0;
    bool parsed = ParseNumber(value, &number);
    // Names are tried only when the text is no number, so digits are taken as the index: with the
    // choices off and on, "1" and "on" both store 1.
    if (!parsed && field->kind == FieldKind::Choice) {
        for (size_t i = 0; i < field->choices.size() && !parsed; ++i)
            if (field->choices[i] == value) number = static_cast<long long>(i), parsed = true;
    }
    if (!parsed && field->kind == FieldKind::Bool && value != nullptr) {
        if (std::strcmp(value, "true") == 0) number = 1, parsed = true;
        if (std::strcmp(value, "false") == 0) number = 0, parsed = true;
    }
    if (!parsed) {
        why->Format("%s: \"%s\" is not a value of this %s setting", field->name, value ? value : "",
                    KindName(field->kind));
        return FALSE;
    }
    // Compared as long long before the narrowing cast: 4294967295 cast to int first would turn
    // into -1.
    if (number < field->min || number > field->max) {
        why->Format("%s: %lld is outside %d..%d", field->name, number, field->min, field->max);
        return FALSE;
    }
    *field->number(record) = static_cast<int>(number);
    return TRUE;
}

CString CSettingsFields::Listing(const void* record) const
{
    CString listing;
    for (const SettingsField& field : m_fields) {
        // Unarchived fields are listed too. A bus field appears as "int 0..65535", because it is
        // built as a plain Int field.
        CString kind = KindName(field.kind);
        if (field.kind == FieldKind::Int) {
            kind.Format("int %d..%d", field.min, field.max);
        } else if (field.kind == FieldKind::Choice) {
            kind += " ";
            for (size_t i = 0; i < field.choices.size(); ++i)
                kind += (i ? "|" : "") + field.choices[i];
        }
        listing += CString(field.name) + "\t" + kind + "\t" + ValueText(field, record) + "\n";
    }
    return listing;
}
