#pragma once
// The program's built-in (Chinese) texts, menus and form of the main frame, the child frame and
// the capture view, registered once as the program's resources; a language file replaces them.
#include "platform/core/CString.h"
#include "platform/core/Types.h"

void RegisterShellResources();

// A string of the program's resources (after RegisterShellResources), as a language left it.
CString ShellString(UINT id);
