/*
 * Turns the two XML texts of a protocol, the packet description and the timing set, into
 * structures in memory, stopping at the first element that lacks a required attribute. ReadFields
 * and ReadField call each other to walk nested fields, while the timing set is read in one pass
 * over its dataset elements. Both public parsers fill a local result and move it to the caller
 * only on success, so FALSE leaves *out as it was and puts a reason in *why.
 */
#include "XmlProtocolModel.h"

#include <cstdlib>
#include <initializer_list>

#include "platform/xml/XmlDocument.h"

namespace {

// Element nesting is bounded so that a hostile custom document cannot exhaust the stack.
constexpr int kMaxFieldDepth = 32;

// Attributes are fetched in list order and the first one missing ends the call, so targets listed
// before it are already written when false comes back. An attribute that is present but empty
// passes; timing sets use that for an open limit such as lmax="".
bool ReadAttributes(const vyn::XmlElement& element, std::initializer_list<std::pair<const char*, CString*>> wanted,
                    CString* why)
{
    for (const auto& [name, value] : wanted) {
        if (element.GetAttribute(name, *value)) continue;
        why->Format("element <%s> has no attribute \"%s\"", element.GetName().GetString(), name);
        return false;
    }
    return true;
}

// The comparison is exact, and any other text becomes Skipped, which lets a description hold
// elements of a type the decoder does not know.
XmlFieldType TypeOf(const CString& type)
{
    if (type == "Special") return XmlFieldType::Special;
    if (type == "Unknown") return XmlFieldType::Unknown;
    if (type == "Constant") return XmlFieldType::Constant;
    if (type == "Control") return XmlFieldType::Control;
    if (type == "Mul") return XmlFieldType::Mul;
    return XmlFieldType::Skipped;
}

// Declared ahead because ReadField needs it for the contents of Mul and Control, and it calls
// ReadField in turn.
bool ReadFields(const vyn::XmlElement& parent, std::vector<XmlField>* fields, int depth, CString* why);

// The look every field item has: its ID and how it is drawn.
bool ReadStyle(const vyn::XmlElement& e, XmlField* f, bool withName, CString* why)
{
    if (!ReadAttributes(e, {{"ID", &f->id}, {"DrawType", &f->drawType}, {"color", &f->colour}}, why)) return false;
    // Control passes withName as false: its names sit on the alternatives, so the element itself
    // may go without one.
    return !withName || ReadAttributes(e, {{"name", &f->name}}, why);
}

bool ReadBits(const vyn::XmlElement& e, XmlField* f, CString* why)
{
    CString lsb;
    // The count stays text because it may refer to an earlier field, as "4-Addr.value" does, whose
    // value is known only while a packet is decoded.
    if (!ReadAttributes(e, {{"bitnum", &f->bitCount}, {"dataset", &f->dataset}, {"LSB", &lsb}}, why)) return false;
    f->lsbFirst = lsb == "1";
    return true;
}

// The type is read first because it decides which further attributes are required. A Skipped
// element needs nothing else, and its children are not looked at.
bool ReadField(const vyn::XmlElement& e, XmlField* f, int depth, CString* why)
{
    f->tag = e.GetName();
    CString type;
    if (!ReadAttributes(e, {{"type", &type}}, why)) return false;
    f->type = TypeOf(type);
    switch (f->type) {
    case XmlFieldType::Special: return ReadStyle(e, f, true, why) && ReadAttributes(e, {{"value", &f->value}}, why);
    case XmlFieldType::Unknown: return ReadStyle(e, f, true, why) && ReadBits(e, f, why);
    case XmlFieldType::Constant:
        return ReadStyle(e, f, true, why) && ReadBits(e, f, why) && ReadAttributes(e, {{"value", &f->value}}, why);
    case XmlFieldType::Control: {
        if (!ReadStyle(e, f, false, why) || !ReadBits(e, f, why)) return false;
        // Each child is one choice, whatever its tag: value selects it, name is its meaning, and
        // its own children are the fields that follow. The alternative's type stays at the default
        // Skipped, since it only holds those fields.
        for (int i = 0; i < e.GetChildCount(); ++i) {
            const vyn::XmlElement child = e.GetChild(i);
            XmlField alternative;
            alternative.tag = child.GetName();
            if (!ReadAttributes(child, {{"value", &alternative.value}, {"name", &alternative.name}}, why) ||
                !ReadFields(child, &alternative.fields, depth + 1, why))
                return false;
            f->fields.push_back(std::move(alternative));
        }
        return true;
    }
    // A repetition is not an item itself, so it needs a count but no ID, colour or draw type.
    case XmlFieldType::Mul:
        return ReadAttributes(e, {{"num", &f->repeat}}, why) && ReadFields(e, &f->fields, depth + 1, why);
    case XmlFieldType::Skipped: return true;
    }
    return true;
}

bool ReadFields(const vyn::XmlElement& parent, std::vector<XmlField>* fields, int depth, CString* why)
{
    // The packet's own fields are at depth 0, and each Mul or Control alternative adds one. Depth
    // 32 is still read; a Mul found there asks for depth 33 and fails the whole description, even
    // when it is empty.
    if (depth > kMaxFieldDepth) {
        why->Format("fields nested deeper than %d levels", kMaxFieldDepth);
        return false;
    }
    for (int i = 0; i < parent.GetChildCount(); ++i) {
        XmlField field;
        if (!ReadField(parent.GetChild(i), &field, depth, why)) return false;
        fields->push_back(std::move(field));
    }
    return true;
}

// Returns null when the text does not parse; what names the document in the message.
std::unique_ptr<vyn::XmlDocument> ParseText(const CString& xml, const char* what, CString* why)
{
    CString reason;
    std::unique_ptr<vyn::XmlDocument> doc = vyn::XmlDocument::Parse(xml.str(), &reason);
    if (!doc) why->Format("the %s is no XML document (%s)", what, reason.GetString());
    return doc;
}

}  // namespace

COLORREF ParseXmlColour(const CString& text)
{
    // Three parts split at the first two commas, each read as its leading decimal digits.
    const std::string& t = text.str();
    DWORD parts[3] = {0, 0, 0};
    size_t from = 0;
    for (int k = 0; k < 3; ++k) {
        const size_t comma = k < 2 ? t.find(',', from) : std::string::npos;
        // On the last part the count runs far past the end and substr clamps it to the rest of the
        // text. "300,1" gives 300 & 0xFF = 44, then 1, and the break leaves the third part 0.
        parts[k] = static_cast<DWORD>(std::atoi(t.substr(from, comma - from).c_str())) & 0xFF;
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return parts[0] | parts[1] << 8 | parts[2] << 16;
}

int XmlDrawCodeOf(const CString& drawType)
{
    if (drawType == "N_D") return kXmlDrawNameValue;
    if (drawType == "NAME") return kXmlDrawName;
    if (drawType == "MEAN") return kXmlDrawMeaning;
    if (drawType == "PKT") return kXmlDrawBox;
    return kXmlDrawValue;  // "D", and "DATA" as the built-in 1-Wire description writes it
}

// Text without a leading hexadecimal number gives 0, which cannot be told from a real 0.
DWORD ParseXmlHex(const CString& text) { return static_cast<DWORD>(std::strtoul(text.GetString(), nullptr, 16)); }

BOOL ParseXmlPacketDescription(const CString& xml, XmlPacketDescription* out, CString* why)
{
    const std::unique_ptr<vyn::XmlDocument> doc = ParseText(xml, "packet description", why);
    if (!doc) return FALSE;
    // Only the first Packet element is used; further ones are ignored without a message.
    const std::vector<vyn::XmlElement> packets = doc->GetElementsByTagName("Packet");
    if (packets.empty()) {
        *why = "the packet description has no <Packet> element";
        return FALSE;
    }
    XmlPacketDescription description;
    // The type attribute of Packet is not read, but its ID, DrawType, color and name are required
    // like those of a field.
    description.packet.tag = "Packet";
    if (!ReadStyle(packets.front(), &description.packet, true, why) ||
        !ReadFields(packets.front(), &description.packet.fields, 0, why))
        return FALSE;
    *out = std::move(description);
    return TRUE;
}

BOOL ParseXmlTimingSet(const CString& xml, double sampleRate, XmlTimingTables* out, CString* why)
{
    const std::unique_ptr<vyn::XmlDocument> doc = ParseText(xml, "timing set", why);
    if (!doc) return FALSE;
    XmlTimingTables tables;
    for (const vyn::XmlElement& dataset : doc->GetElementsByTagName("dataset")) {
        CString datasetName;
        if (!ReadAttributes(dataset, {{"name", &datasetName}}, why)) return FALSE;
        std::vector<TimingVariable> variables;
        // Every child must carry all seven attributes, including those past the second in a bit
        // dataset, whose timings are not kept.
        for (int j = 0; j < dataset.GetChildCount(); ++j) {
            const vyn::XmlElement vab = dataset.GetChild(j);
            CString name, lmin, lmax, hmin, hmax, min, max;
            if (!ReadAttributes(vab,
                                {{"name", &name},
                                 {"lmin", &lmin},
                                 {"lmax", &lmax},
                                 {"hmin", &hmin},
                                 {"hmax", &hmax},
                                 {"min", &min},
                                 {"max", &max}},
                                why))
                return FALSE;
            TimingVariable variable;
            // Limits become sample counts here, so the tables fit one capture rate only: a lmin of
            // 400us at 100 MHz gives 40000. Another rate needs the set parsed again.
            variable.SetTotal(min, max, sampleRate);
            variable.SetLow(lmin, lmax, sampleRate);
            variable.SetHigh(hmin, hmax, sampleRate);
            // Of several variables or datasets of one name the first counts.
            if (datasetName == "common") {
                tables.common.emplace(name, variable);
            } else {
                variables.push_back(variable);
                // Stored once the second child is in, so position and not name decides which
                // timing is the 0 bit. A dataset with one child never gets an entry, and a third
                // child comes too late for the stored copy.
                if (j == 1) tables.bits.emplace(datasetName, variables);  // a 0 and a 1 bit
            }
        }
    }
    *out = std::move(tables);
    return TRUE;
}
