#pragma once
// The tools menu: the desktop's calculator, text editor and paint program, each the first of a
// short list of usual programs found on PATH.
#include <string>

#include "platform/core/CString.h"

enum class DesktopTool { Calculator, TextEditor, Paint };

// The full path of the tool's program, or empty when none of its usual programs is installed.
std::string FindDesktopTool(DesktopTool tool, const CString& pathVariable);
