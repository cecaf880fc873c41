#pragma once
// Private messages between the trigger page's windows (valid between these dialogs only).
#include "platform/ui/Messages.h"

inline constexpr UINT WM_REMOVE_CONDITION_ROW = 0x464;  // condition row "-", to its step
inline constexpr UINT WM_CONDITION_CHANGED = 0x465;     // row to step, step to editor: relayout
inline constexpr UINT WM_INSERT_STEP = 0x466;           // step "插入", to the editor (wParam: step index)
inline constexpr UINT WM_DELETE_STEP = 0x467;           // step "删除", to the editor (wParam: step index)
inline constexpr UINT WM_RECALC_SCROLL = 0x468;         // to the container: scroll ranges from the hosted size

inline constexpr UINT ID_HELP_COMMAND = 57670;  // the pages' help button and F1
