/*
 * Keeps the NEC settings record and its pulse-type table, and turns both to and from stored text.
 * The table lives twice: as PulseTypes, with bounds counted in samples at SampleRate, and as XML
 * in TypeTableText, with bounds written as times. The declared fields hold only the text, so
 * loading a record reads the fields, checks the values and then rebuilds PulseTypes from the text
 * at the record's rate. Tables from a file take the same XML reader. Readers fill a local copy
 * first, so a refused table or record leaves the current one as it was.
 */
#include "NECSettings.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "AliasTable.h"
#include "SampleCountText.h"
#include "framework/SampleRate.h"
#include "framework/TimeText.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Trace.h"
#include "platform/xml/XmlDocument.h"

namespace {

// The empty table that BuildDocument starts from; its root element receives the ITEM elements.
constexpr const char* kDocumentText = "<?xml version=\"1.0\" encoding=\"GB2312\" ?><NEC></NEC>";
// Put in front of the root's own XML when the table is saved as text; it has to stay the same as
// the declaration in kDocumentText.
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"GB2312\" ?>";
constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;  // a row goes before or after its bus

// The attributes of one ITEM element, in the order they are written and read.
constexpr const char* kAttributes[] = {"NAME", "LMIN", "LMAX", "RMIN", "RMAX", "COLOR"};

// The table's document: every type as an ITEM element of "NEC". FALSE with the reason at the first
// type XML cannot hold (a name with control characters); the types before it are in the document.
BOOL BuildDocument(const std::vector<NECPulseType>& types, double rate, std::unique_ptr<vyn::XmlDocument>* out,
                   CString* why)
{
    *out = vyn::XmlDocument::Parse(kDocumentText, why);
    // A null document tells SaveTypesXml that there is nothing to write, while FALSE with a
    // document means a table cut short.
    if (!*out) return FALSE;
    vyn::XmlElement root = (*out)->GetDocumentElement();
    for (size_t i = 0; i < types.size(); ++i) {
        const NECPulseType& type = types[i];
        // These values pair with kAttributes by index, so both lists must keep one order.
        // ReadDocument relies on the same positions: 0 is the name, 1 to 4 the bounds, 5 the
        // colour.
        const CString values[] = {type.Name,
                                  FormatTimeText(type.Bounds.Low.Min, rate),
                                  FormatTimeText(type.Bounds.Low.Max, rate),
                                  FormatTimeText(type.Bounds.High.Min, rate),
                                  FormatTimeText(type.Bounds.High.Max, rate),
                                  type.ColorText()};
        vyn::XmlElement item = (*out)->CreateElement("ITEM");
        // An element that could not be created skips the attribute loop and fails like a refused
        // attribute.
        bool written = static_cast<bool>(item);
        for (size_t a = 0; written && a < std::size(kAttributes); ++a)
            written = item.SetAttribute(kAttributes[a], values[a].GetString());
        if (!written) {
            why->Format("pulse type %zu (\"%s\") holds characters XML cannot keep", i + 1, type.Name.GetString());
            return FALSE;
        }
        // Appended only once all attributes are set, so a refused type leaves no half-filled ITEM
        // in the document.
        root.AppendChild(item);
    }
    return TRUE;
}

// The types of every ITEM element of a document, in document order.
BOOL ReadDocument(const vyn::XmlDocument& document, double rate, std::vector<NECPulseType>* types, CString* why)
{
    const std::vector<vyn::XmlElement> items = document.GetElementsByTagName("ITEM");
    // Too many items refuse the table whole instead of cutting it, before any of them is
    // converted.
    if (items.size() > kMaxNecTypes) {
        why->Format("the table has %zu pulse types; at most %zu are read", items.size(), kMaxNecTypes);
        return FALSE;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        CString values[std::size(kAttributes)];
        for (size_t a = 0; a < std::size(kAttributes); ++a) {
            // All six attributes are required: one missing from a single ITEM fails the whole
            // table.
            if (!items[i].GetAttribute(kAttributes[a], values[a])) {
                why->Format("pulse type %zu lacks its %s attribute", i + 1, kAttributes[a]);
                return FALSE;
            }
        }
        // The length is judged on the time text, before SetLow and SetHigh count it in samples at
        // the rate.
        for (size_t a = 1; a <= 4; ++a) {  // the bounds
            if (NecBoundTooLong(values[a])) {
                why->Format("pulse type %zu's %s of %s is longer than an hour", i + 1, kAttributes[a],
                            values[a].GetString());
                return FALSE;
            }
        }
        NECPulseType type;
        type.Name = values[0];
        type.Bounds.SetLow(values[1], values[2], rate);
        type.Bounds.SetHigh(values[3], values[4], rate);
        type.SetColorText(values[5]);
        // A later failure leaves the earlier types in this vector; the caller drops it then.
        types->push_back(type);
    }
    return TRUE;
}

// The document of a ".nec" file, its size checked before it is read.
std::unique_ptr<vyn::XmlDocument> LoadFileDocument(const CString& path, CString* why)
{
    // The file is opened here just for its length. The block ends the CFile's life before the XML
    // loader opens the same path by itself.
    try {
        CFile file(path, CFile::modeRead);
        const ULONGLONG length = file.GetLength();
        if (length > kMaxNecTableBytes) {
            why->Format("%s has %llu bytes; a pulse-type file is at most %zu", path.GetString(),
                        static_cast<unsigned long long>(length), kMaxNecTableBytes);
            return nullptr;
        }
    } catch (const CException& e) {
        why->Format("%s could not be opened (%s)", path.GetString(), e.what());
        return nullptr;
    }
    CString reason;
    std::unique_ptr<vyn::XmlDocument> document = vyn::XmlDocument::LoadFile(path.GetString(), &reason);
    if (!document) why->Format("%s is not XML (%s)", path.GetString(), reason.GetString());
    return document;
}

}  // namespace

CString NECPulseType::ColorText() const { return ColourText(Color); }

void NECPulseType::SetColorText(const CString& text) { Color = ColourFromText(text); }

int CNECSettings::AddType()
{
    // Changes PulseTypes alone, as RemoveType does; TypeTableText keeps the former table until the
    // text is written anew.
    PulseTypes.emplace_back();
    return 1;
}

int CNECSettings::RemoveType(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= PulseTypes.size()) return 0;
    // The types behind the removed one move down by one index. Symbols already decoded keep their
    // meaning, because their values index the decoder's own copy of the table.
    PulseTypes.erase(PulseTypes.begin() + index);
    return 1;
}

// The first matching type in table order wins, so order decides where windows overlap; -1 means no
// match. Both lengths must be counted at SampleRate. The decoder searches a copy rescaled to the
// capture's rate instead: a bound of 560 samples at 1 MHz is 1120 there at 2 MHz.
int CNECSettings::FindType(LONGLONG oneLength, LONGLONG zeroLength) const
{
    for (size_t i = 0; i < PulseTypes.size(); ++i)
        if (PulseTypes[i].Matches(oneLength, zeroLength)) return static_cast<int>(i);
    return -1;
}

// Reads the table from a file or from the text itself, as fromFile says, counting its time texts
// in samples at sampleRate. On failure why holds the reason and PulseTypes is unchanged.
BOOL CNECSettings::LoadTypesXml(const CString& textOrPath, double sampleRate, BOOL fromFile, CString* why)
{
    std::unique_ptr<vyn::XmlDocument> document;
    if (fromFile) {
        document = LoadFileDocument(textOrPath, why);
    } else if (textOrPath.IsEmpty()) {
        *why = "the table text is empty";
    } else if (static_cast<size_t>(textOrPath.GetLength()) > kMaxNecTableBytes) {
        why->Format("the table text has %d bytes; at most %zu are read", textOrPath.GetLength(), kMaxNecTableBytes);
    } else {
        CString reason;
        document = vyn::XmlDocument::Parse(textOrPath.str(), &reason);
        if (!document) *why = "the table text is not XML (" + reason + ")";
    }
    if (!document) return FALSE;
    std::vector<NECPulseType> types;
    if (!ReadDocument(*document, sampleRate, &types, why)) return FALSE;
    // Replaced only after every item has been read.
    PulseTypes = std::move(types);
    return TRUE;
}

// With toFile, textOrPath is the path to write and stays as it is; without it, the string is
// overwritten with the table's XML. A table cut short still returns TRUE, its reason going to the
// trace and not to why.
BOOL CNECSettings::SaveTypesXml(CString* textOrPath, double sampleRate, BOOL toFile, CString* why) const
{
    std::unique_ptr<vyn::XmlDocument> document;
    CString reason;
    // A type XML cannot hold ends the table there; the types before it are still written.
    if (!BuildDocument(PulseTypes, sampleRate, &document, &reason)) {
        VYN_TRACE("NEC", "pulse-type table written in part: %s", reason.GetString());
        if (!document) return *why = reason, FALSE;
    }
    if (!toFile) {
        *textOrPath = CString(kDeclaration) + document->GetDocumentElement().GetXml();
        return TRUE;
    }
    if (!document->SaveFile(textOrPath->GetString(), &reason)) {
        why->Format("%s could not be written (%s)", textOrPath->GetString(), reason.GetString());
        return FALSE;
    }
    return TRUE;
}

// Reads the number at the front of the text and ignores what follows it, so "0.2x" gives 0.2. Text
// that starts with no number gives 0, which demands an exact carrier period.
double CNECSettings::Tolerance() const
{
    const std::string text = ErrorRangeText.str();
    char* stop = nullptr;
    const double value = std::strtod(text.c_str(), &stop);
    return stop == text.c_str() ? 0.0 : value;
}

BOOL CNECSettings::CheckValues(int language, CString* why) const
{
    const double tolerance = Tolerance();
    const bool chinese = language == kPlugLanguageChinese;
    // The carrier test divides by 1 - tolerance, so 1 would leave the period without an upper
    // limit. At 0.2, a 38 kHz carrier sampled at 1 MHz accepts pairs of 22 to 32 samples. The
    // negated form also refuses NaN, which strtod can return.
    if (!(tolerance >= 0 && tolerance < 1)) {
        why->Format(
            chinese ? "误差范围 %s 须在 0 到 1 之间（不含 1）" : "The error range %s must be at least 0 and below 1",
            ErrorRangeText.GetString());
        return FALSE;
    }
    // Bounds become times by dividing by this rate, so zero, negative, NaN and infinite rates are
    // refused.
    if (!(SampleRate > 0) || !std::isfinite(SampleRate)) {
        why->Format(chinese ? "采样率 %g 无效" : "The recorded sample rate %g is not above 0",
                    static_cast<double>(SampleRate));
        return FALSE;
    }
    return TRUE;
}

// The dialog is the plug-in's own (its table grid and carrier rule): no row of the form edits a
// setting, and the form names only the bus.
const DeclaredSettings& CNECSettings::Declared()
{
    using S = CNECSettings;
    // PulseTypes has no field here, since TypeTableText carries the table. CNECPlug::SetSetting
    // compares against the names "TypeTableText" and "SampleRate" to know when to reload the
    // table, so renaming either means changing it there too.
    static const DeclaredSettings declared =
        DeclaredSettings(
            "NEC", kNecSettingsVersion, kNecSettingsVersion, {},
            {
                Stored(0, BusField("BusIndex", &S::BusIndex)),
                Stored(1, IntField("InterRowPosition", &S::InterRowPosition, 0, kMaxRowPosition)),
                Stored(2, TextField("InterRowName", &S::InterRowName)),
                Stored(3, IntField("FinalRowPosition", &S::FinalRowPosition, 0, kMaxRowPosition)),
                Stored(4, TextField("FinalRowName", &S::FinalRowName)),
                Stored(5, BoolField("ShowFinal", &S::ShowFinal)),
                Stored(6, BoolField("ShowIntermediate", &S::ShowIntermediate)),
                Stored(7, ChoiceField("TransmissionType", &S::TransmissionType, {"low-first", "high-first"})),
                Stored(8, ChoiceField("LevelSymbolForm", &S::LevelSymbolForm, {"high", "low", "both"})),
                Stored(9, ChoiceField("LevelPolarity", &S::LevelPolarity, {"high-is-1", "high-is-0"})),
                Stored(10, TextField("Carrier1Text", &S::Carrier1Text)),
                Stored(11, TextField("Carrier0Text", &S::Carrier0Text)),
                Stored(12, TextField("ErrorRangeText", &S::ErrorRangeText)),
                Stored(13, TextField("TypeTableText", &S::TypeTableText)),
                Stored(14, FloatField("SampleRate", &S::SampleRate, 0, kMaxSampleRate)),
            },
            SetupForm{{"NEC设置", "NEC Setup"}, {}, {{{"数据总线", "Data Bus"}, "BusIndex", 1}}})
            .ShortRecordsLoad();
    return declared;
}

BOOL CNECSettings::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) return SerializeFields(ar, *this);
    // Starting from a copy leaves this record untouched when a read or check below fails.
    CNECSettings loaded = *this;
    if (!SerializeFields(ar, loaded)) return FALSE;
    CString why;
    if (!loaded.CheckValues(kPlugLanguageEnglish, &why)) {
        VYN_TRACE("NEC", "settings refused: %s", why.GetString());
        return FALSE;
    }
    // Comes after CheckValues because the table's times are counted at SampleRate, which must be
    // valid by then.
    if (!loaded.ReloadTypes(&why)) {
        VYN_TRACE("NEC", "settings refused: %s", why.GetString());
        return FALSE;
    }
    *this = std::move(loaded);
    return TRUE;
}

BOOL CNECSettings::ReloadTypes(CString* why)
{
    // A record saved before any OK holds no table text: its table is empty.
    if (TypeTableText.IsEmpty()) {
        ClearTypes();
        return TRUE;
    }
    return LoadTypesXml(TypeTableText, SampleRate, FALSE, why);
}

// Text that does not read as a time counts as not too long and goes on to the bound setters. A
// bound of exactly the limit passes.
bool NecBoundTooLong(const CString& text)
{
    double seconds = 0;
    return TextToSeconds(text, &seconds) && seconds > kMaxNecBoundSeconds;
}

CString FormatTimeText(LONGLONG samples, double sampleRate)
{
    // A rate that is not above 0 gives an empty text, as does a time FormatTime cannot write.
    if (!(sampleRate > 0)) return CString();
    const double seconds = static_cast<double>(samples) / sampleRate;
    CString text;
    // The magnitude is formatted and the sign put back afterwards: -560 samples at 1 MHz become
    // "-" before the text for 0.00056 seconds.
    if (!FormatTime(std::fabs(seconds), &text)) return CString();
    return seconds < 0 ? "-" + text : text;
}

// Reads a plain number of Hz or one ending in k or m, in either case: "38k" gives 38000, and m
// means a million. Empty text leaves out untouched, but other refused text still writes to it, so
// callers must go by the return value.
BOOL ParseFrequencyText(const CString& text, double* out)
{
    if (text.IsEmpty()) return FALSE;
    CString lower = text;
    lower.MakeLower();
    std::string number = lower.str();
    double multiplier = 1;
    if (number.back() == 'k') multiplier = 1e3;
    if (number.back() == 'm') multiplier = 1e6;
    // Only the one suffix letter is removed; "38kHz" ends in z, keeps its letters and is refused
    // below.
    if (multiplier != 1) number.pop_back();
    char* stop = nullptr;
    const double value = std::strtod(number.c_str(), &stop);
    *out = value * multiplier;
    // The whole text must have been used up, which refuses trailing characters. A lone "k" is
    // empty by now, and "inf" or "nan" fails the finite test.
    return !number.empty() && stop == number.c_str() + number.size() && std::isfinite(*out);
}
