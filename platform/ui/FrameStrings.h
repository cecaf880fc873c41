#pragma once
// Strings of the framework's own that a program gives in its language (its string table); the
// framework falls back to English when none does.
#include "platform/core/Types.h"
#include "platform/ui/Resources.h"

// "Save changes to %s?" before a modified document closes; "%s" is the document's name.
inline constexpr UINT AFX_IDP_ASK_TO_SAVE = 0xF002;
// "Help is not installed." when a help topic's page is missing.
inline constexpr UINT AFX_IDP_HELP_NOT_INSTALLED = 0xF0A0;
// "The help page could not be opened:" when the desktop's opener does not start; the reason follows.
inline constexpr UINT AFX_IDP_FAILED_TO_LAUNCH_HELP = 0xF107;
// "Cannot open %s: %s" and "Cannot save %s: %s" when a document's file fails; the file's path,
// then the reason.
inline constexpr UINT AFX_IDP_FAILED_TO_OPEN_DOC = 0xF103;
inline constexpr UINT AFX_IDP_FAILED_TO_SAVE_DOC = 0xF104;
// "Show all commands": the last row of a shortened menu, which opens it in full.
inline constexpr UINT AFX_IDS_SHOW_FULL_MENU = 0xF108;
// "Print Setup": the caption of the window that chooses the printer and its paper.
inline constexpr UINT AFX_IDS_PRINT_SETUP = 0xF109;

namespace vyn::ui {
// The program's text of `id` when it gives one, else the framework's English.
inline CString FrameText(UINT id, const char* english)
{
    CString text;
    if (!LoadStringFrom(nullptr, id, text) || text.IsEmpty()) text = english;
    return text;
}
}  // namespace vyn::ui
