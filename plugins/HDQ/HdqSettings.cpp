/*
 * Keeps the HDQ plug-in's settings, moves them through an archive and turns the address table's
 * XML text into entries. One static field list describes the archived members, and Serialize hands
 * the record to SerializeFields, which works with that list. The parsed addresses are not in it:
 * they are rebuilt from addressText after a load, so text and table have to be changed together.
 * LoadAddressTable relies on ParseAddressNumber for both ends of a range.
 */
#include "HdqSettings.h"

#include <bit>
#include <memory>

#include "platform/core/Trace.h"
#include "platform/xml/XmlDocument.h"

namespace {
constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;  // a row goes before or after its bus
}

DWORD ParseAddressNumber(const CString& text)
{
    const std::string& t = text.str();
    const bool hex = t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
    if (hex && t.size() == 2) return 1;
    DWORD value = 0;
    for (size_t i = hex ? 2 : 0; i < t.size(); ++i) {
        const char c = t[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        // One bad character makes the whole text 0, so "0xZZ" names address 0. An empty text gives
        // 0 too, as the loop does not run.
        if (digit < 0) return 0;
        value = value * (hex ? 16 : 10) + static_cast<DWORD>(digit);
    }
    return value;
}

// The float travels as its bit pattern because the archived field is an int; a numeric conversion
// would drop the fraction.
float CHDQSettings::SampleRate() const { return std::bit_cast<float>(sampleRateBits); }

void CHDQSettings::SetSampleRate(float rate) { sampleRateBits = std::bit_cast<int>(rate); }

BOOL CHDQSettings::LoadAddressTable(const CString& text)
{
    // Cleared before the parse, so a text that is refused leaves an empty table and not the
    // previous one.
    addresses.clear();
    CString reason;
    const std::unique_ptr<vyn::XmlDocument> doc = vyn::XmlDocument::Parse(text.str(), &reason);
    if (!doc) {
        VYN_TRACE("hdq", "address table: no XML document (%s)", reason.GetString());
        return FALSE;
    }
    bool named[kHdqAddressCount] = {};
    for (const vyn::XmlElement& item : doc->GetElementsByTagName("item")) {
        CString value, name;
        item.GetAttribute("value", value);
        item.GetAttribute("name", name);
        const int dash = value.Find('-');
        // "0x08-0x0B" has its dash at 4: the left part gives 8, the rest 11, and the loop names 8,
        // 9, 10 and 11. Without a dash both ends are equal and one address is named.
        const DWORD first = ParseAddressNumber(dash < 0 ? value : value.Left(dash));
        const DWORD last = dash < 0 ? first : ParseAddressNumber(value.Mid(dash + 1));
        // Only 7-bit addresses are shown: the range is walked within 0..127 alone.
        for (DWORD v = first; v <= last && v < kHdqAddressCount; ++v) {
            if (named[v]) continue;
            named[v] = true;
            addresses.push_back({v, name});
        }
    }
    return TRUE;
}

const CSettingsFields& CHDQSettings::Fields()
{
    using S = CHDQSettings;
    static const CSettingsFields fields =
        CSettingsFields(
            "hdq", kHdqSettingsVersion, kHdqSettingsVersion,
            {
                BusField("busIndex", &S::busIndex),
                IntField("rowPosition", &S::rowPosition, 0, kMaxRowPosition),
                TextField("rowName", &S::rowName),
                ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}),
                BoolField("useAddressTable", &S::useAddressTable),
                ColourField("breakColour", &S::breakColour),
                ColourField("addressColour", &S::addressColour),
                ColourField("directionColour", &S::directionColour),
                ColourField("dataColour", &S::dataColour),
                ColourField("frameColour", &S::frameColour),
                TextField("hostOneText", &S::hostOneText),
                TextField("hostZeroText", &S::hostZeroText),
                TextField("deviceCycleText", &S::deviceCycleText),
                BoolField("startDetect", &S::startDetect),
                TextField("addressText", &S::addressText),
                IntField("sampleRateBits", &S::sampleRateBits, INT_MIN, INT_MAX),  // checked where it is used
                BoolField("saveCsv", &S::saveCsv),
                TextField("csvPath", &S::csvPath),
            })
            .ShortRecordsLoad();
    return fields;
}

BOOL CHDQSettings::Serialize(CArchive& ar)
{
    if (!SerializeFields(ar, *this)) return FALSE;
    // The result is ignored on purpose: a record with an empty or unreadable table text still
    // loads, with no names.
    if (!IsStoringArchive(ar)) LoadAddressTable(addressText);
    return TRUE;
}
