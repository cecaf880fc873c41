/*
 * Builds the description of a trigger form from a type name: the title comes from a table, and the
 * type is sorted into groups that decide which fields are added. Texts are looked up at each call
 * and the bus and signal choices are taken from the list passed in, so a finished layout does not
 * follow later changes to either.
 */
#include "triggeredit/SimpleTriggerForm.h"

#include "triggeredit/StateMachineProgram.h"
#include "triggeredit/TriggerEditStrings.h"

namespace {

struct TypeTitle {
    const char* type;
    UINT text;  // what the type does, one line
};
constexpr TypeTitle kTitles[] = {
    {"Immediately", IDS_SIMPLE_IMMEDIATELY},
    {"External", IDS_SIMPLE_EXTERNAL},
    {"Posedge", IDS_SIMPLE_POSEDGE},
    {"Negedge", IDS_SIMPLE_NEGEDGE},
    {"PosNeg", IDS_SIMPLE_POSNEG},
    {"Data", IDS_SIMPLE_DATA},
    {"DataQueue", IDS_SIMPLE_DATA_QUEUE},
    {"PosedgePtn", IDS_SIMPLE_POSEDGE_PATTERN},
    {"NegedgePtn", IDS_SIMPLE_NEGEDGE_PATTERN},
    {"DataWidth", IDS_SIMPLE_DATA_WIDTH},
    {"Fdelay", IDS_SIMPLE_ARRIVAL_DELAY},
    {"Bdelay", IDS_SIMPLE_END_DELAY},
    {"DataCount", IDS_SIMPLE_DATA_COUNT},
};

bool IsType(const CString& type, const char* name) { return type.CompareNoCase(name) == 0; }

std::vector<CString> BusNames(const ITriggerBusList& buses)
{
    std::vector<CString> names;
    for (int i = 0; i < buses.GetBusCount(); ++i)
        names.push_back(buses.GetBusName(i));
    return names;
}

}  // namespace

SimpleFormLayout SimpleFormLayoutFor(const CString& type, const ITriggerBusList& buses)
{
    SimpleFormLayout form;
    // Matching ignores case, and a type not in the table leaves the title empty.
    for (const TypeTitle& title : kTitles)
        if (IsType(type, title.type)) form.title = TriggerEditString(title.text);
    const bool edge = IsType(type, "Posedge") || IsType(type, "Negedge") || IsType(type, "PosNeg");
    const bool withEdge = IsType(type, "PosedgePtn") || IsType(type, "NegedgePtn");
    const bool timed = IsType(type, "DataWidth") || IsType(type, "Fdelay") || IsType(type, "Bdelay");
    const bool data = IsType(type, "Data");
    const bool queue = IsType(type, "DataQueue");
    const bool count = IsType(type, "DataCount");
    // Immediately and External ask for no values, so they leave here with a title and no fields.
    if (!(edge || withEdge || timed || data || queue || count)) return form;

    // Fields appear in the order of these calls. DataWidth, for example, gets Select1, Select2,
    // Select3, Text1 and Text2; Fdelay gets the same without Select3.
    auto add = [&](const char* name, UINT label, std::vector<CString> options) {
        form.fields.push_back({name, TriggerEditString(label), std::move(options)});
    };
    if (edge)
        add("Select1", IDS_SIMPLE_SIGNAL_LABEL, SignalNames(buses));
    else
        add("Select1", IDS_SIMPLE_BUS_LABEL, BusNames(buses));
    if (data) add("Select2", IDS_SIMPLE_OPERATOR_LABEL, {"=", ">", "<", ">=", "<=", "!="});
    if (timed) add("Select2", IDS_SIMPLE_UNIT_LABEL, {"ns", "us", "ms", "s"});
    if (withEdge) add("Select3", IDS_SIMPLE_EDGE_SIGNAL_LABEL, SignalNames(buses));
    // Shares the name Select3 with the edge signal above; no type is in both groups, so a form
    // holds the name once.
    if (IsType(type, "DataWidth")) add("Select3", IDS_SIMPLE_COMPARISON_LABEL, {">", "<"});
    if (data || withEdge || timed || count) add("Text1", IDS_SIMPLE_VALUE_LABEL, {});
    if (timed) add("Text2", IDS_SIMPLE_TIME_LABEL, {});
    if (count) add("Text2", IDS_SIMPLE_COUNT_LABEL, {});
    if (queue) add("Text12", IDS_SIMPLE_QUEUE_LABEL, {});
    return form;
}
