#pragma once
// Strings of the framework's own that a program gives in its language (its string table); the
// framework falls back to English when none does.
#include "platform/core/Types.h"

// "Save changes to %s?" before a modified document closes; "%s" is the document's name.
inline constexpr UINT AFX_IDP_ASK_TO_SAVE = 0xF002;
// "Help is not installed." when a help topic's page is missing.
inline constexpr UINT AFX_IDP_HELP_NOT_INSTALLED = 0xF0A0;
// "The help page could not be opened:" when the desktop's opener does not start; the reason follows.
inline constexpr UINT AFX_IDP_FAILED_TO_LAUNCH_HELP = 0xF107;
