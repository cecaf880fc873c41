#pragma once
// The controls of a plug-in's settings dialog as plugrun sets them by id: what each takes, a value
// checked before it is set, and the list of what can be set for a refusal to name.
#include <string>

#include "platform/ui/CWnd.h"

// "click" for buttons, check boxes and radio buttons; "#n" or an item's text for a list (any
// text where it can be typed into); any text for a text field. False with the reason.
bool CheckControlValue(CWnd& dialog, unsigned id, const std::string& value, std::string* why);
void SetControl(CWnd& dialog, unsigned id, const std::string& value);
// One line per control that can be set: "  ID  KIND  TEXT" (a list's items after it).
std::string DescribeSettableControls(CWnd& dialog);
