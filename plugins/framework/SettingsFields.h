#pragma once
// A settings record described once, as a list of fields in archive order: storing, loading (into
// a copy, every field checked against its range), look-up by name and the text form that tools
// use all come from the list. A record class keeps plain members; its field list binds them by
// member pointer:
//
//   const CSettingsFields& CMySettings::Fields()
//   {
//       static const CSettingsFields fields("my", 2, 1, {
//           BusField("clockBus", &CMySettings::clockBus),
//           IntField("bits", &CMySettings::bits, 1, 32),
//           TextField("csvPath", &CMySettings::csvPath),
//           IntField("extra", &CMySettings::extra, 0, 9).Since(2),  // not in version 1 records
//       });
//       return fields;
//   }
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Types.h"

class CArchive;

enum class FieldKind { Int, Bool, Choice, Colour, Text, Float };

// Bus indices and row positions from a document are bounded so that no arithmetic on them can
// overflow; the bus list itself is checked when the plug-in analyzes.
inline constexpr int kMaxFieldBusIndex = 0xFFFF;
inline constexpr int kMaxColour = 0xFFFFFF;

struct SettingsField {
    const char* name = "";
    FieldKind kind = FieldKind::Int;
    int min = 0;
    int max = 0;
    double realMin = 0;  // Float: the finite values it takes
    double realMax = 0;
    std::vector<CString> choices;  // Choice: the value is an index into these names
    int since = 0;                 // the first record version that holds the field
    bool archived = true;          // false: kept in memory and set by tools, never stored or loaded
    std::function<int*(void*)> number;
    std::function<CString*(void*)> text;
    std::function<float*(void*)> real;  // Float: a 4-byte float, stored as it is

    SettingsField& Since(int version)
    {
        since = version;
        return *this;
    }
    SettingsField& Unarchived()
    {
        archived = false;
        return *this;
    }
};

template <class Record>
SettingsField IntField(const char* name, int Record::*member, int min, int max)
{
    SettingsField f;
    f.name = name;
    f.min = min;
    f.max = max;
    f.number = [member](void* record) { return &(static_cast<Record*>(record)->*member); };
    return f;
}
template <class Record>
SettingsField BoolField(const char* name, int Record::*member)
{
    SettingsField f = IntField(name, member, 0, 1);
    f.kind = FieldKind::Bool;
    return f;
}
template <class Record>
SettingsField ChoiceField(const char* name, int Record::*member, std::initializer_list<const char*> choices)
{
    SettingsField f = IntField(name, member, 0, static_cast<int>(choices.size()) - 1);
    f.kind = FieldKind::Choice;
    for (const char* choice : choices)
        f.choices.emplace_back(choice);
    return f;
}
// An index into the host's bus list (or a row position counted in it).
template <class Record>
SettingsField BusField(const char* name, int Record::*member)
{
    return IntField(name, member, 0, kMaxFieldBusIndex);
}
template <class Record>
SettingsField ColourField(const char* name, int Record::*member)
{
    SettingsField f = IntField(name, member, 0, kMaxColour);
    f.kind = FieldKind::Colour;
    return f;
}
template <class Record>
SettingsField TextField(const char* name, CString Record::*member)
{
    SettingsField f;
    f.name = name;
    f.kind = FieldKind::Text;
    f.text = [member](void* record) { return &(static_cast<Record*>(record)->*member); };
    return f;
}

// A 4-byte float kept as it stands (a sample rate recorded with the settings), finite and within
// min..max.
template <class Record>
SettingsField FloatField(const char* name, float Record::*member, double min, double max)
{
    SettingsField f;
    f.name = name;
    f.kind = FieldKind::Float;
    f.realMin = min;
    f.realMax = max;
    f.real = [member](void* record) { return &(static_cast<Record*>(record)->*member); };
    return f;
}

// The version of a record that begins with its first field, without a version number.
inline constexpr int kUnversionedRecord = -1;

class CSettingsFields {
public:
    // owner names the plug-in in traced reasons; records of versions oldest..version load.
    CSettingsFields(const char* owner, int version, int oldest, std::vector<SettingsField> fields);
    // Records of later versions load as the current one: their leading fields are this version's
    // (a format that only appends fields).
    CSettingsFields& NewerLoadAsCurrent()
    {
        m_newerLoadAsCurrent = true;
        return *this;
    }
    bool NewerLoadsAsCurrent() const { return m_newerLoadAsCurrent; }
    // A record that ends after its version but before its last field (one written by an older
    // build with fewer fields, or cut short) loads the fields it holds; the others keep their
    // values. A field out of its range still refuses the whole record.
    CSettingsFields& ShortRecordsLoad()
    {
        m_shortRecordsLoad = true;
        return *this;
    }
    bool ShortRecordsLoadTheirFields() const { return m_shortRecordsLoad; }

    int Version() const { return m_version; }
    const std::vector<SettingsField>& Fields() const { return m_fields; }
    const SettingsField* Find(const char* name) const;

    // The version, then every field.
    void Store(CArchive& ar, const void* record) const;
    // Reads a record into `record` (the caller passes a copy): FALSE with the reason in why (and
    // traced) for another version, a damaged archive or a field outside its range.
    BOOL Load(CArchive& ar, void* record, CString* why) const;
    // The fields alone, for a record whose version is not an int: every field, or the fields
    // of `version` (which the caller has read and checked).
    void StoreFields(CArchive& ar, const void* record) const;
    BOOL LoadFields(CArchive& ar, void* record, int version, CString* why) const;

    // The value of one field as text, and back ("" for an unknown name; FALSE with the reason).
    CString ValueText(const SettingsField& field, const void* record) const;
    BOOL SetFromText(const char* name, const char* value, void* record, CString* why) const;
    // "name<TAB>kind<TAB>value" lines, in archive order.
    CString Listing(const void* record) const;
    // A field's value outside its range: FALSE with the reason.
    BOOL CheckRange(const SettingsField& field, int value, CString* why) const;
    BOOL CheckRealRange(const SettingsField& field, double value, CString* why) const;

private:
    const char* m_owner;
    int m_version;
    int m_oldest;
    std::vector<SettingsField> m_fields;
    bool m_newerLoadAsCurrent = false;
    bool m_shortRecordsLoad = false;
};

// Serialize for a record class whose static Fields() describes it: storing writes the current
// version; loading reads into a copy and keeps it only when every field was read and checked.
bool IsStoringArchive(const CArchive& ar);
template <class Record>
BOOL SerializeFields(CArchive& ar, Record& record)
{
    const CSettingsFields& fields = Record::Fields();
    if (IsStoringArchive(ar)) {
        fields.Store(ar, &record);
        return TRUE;
    }
    Record loaded = record;
    CString why;
    if (!fields.Load(ar, &loaded, &why)) return FALSE;
    record = loaded;
    return TRUE;
}
