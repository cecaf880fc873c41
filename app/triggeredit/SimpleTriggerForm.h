#pragma once
// The simple trigger form as a native page: which named values each trigger type asks for, what
// its selects offer, and its labels (string tables, so in the language in force).
#include <vector>

#include "platform/core/CString.h"
#include "trigger/TriggerBusList.h"

// One field of the form, named as the compiler reads it ("Select1".."Select3", "Text1", "Text2",
// "Text12").
struct SimpleFormField {
    CString name;
    CString label;
    std::vector<CString> options;  // a select's choices; empty for a text field
};

struct SimpleFormLayout {
    CString title;  // what the type does, one line
    std::vector<SimpleFormField> fields;
};

// The fields of `type` (any case; an unknown type has none) over the bus list: Select1 the bus
// (edge types: a one-channel bus or "name[k]"), Select2 the operator or the time unit, Select3
// the edge signal or the comparison, Text1 the value, Text2 the time or count, Text12 the values.
SimpleFormLayout SimpleFormLayoutFor(const CString& type, const ITriggerBusList& buses);
