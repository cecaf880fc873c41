#pragma once
// The built-in (Chinese) texts of the trigger page, the simple trigger form and the state-machine
// editor, by string id; a language file replaces them.
#include "platform/core/CString.h"
#include "platform/core/Types.h"

CString TriggerEditString(UINT id);
void RegisterTriggerEditStrings();

// Condition kinds, target kinds, counter and timer actions as their combos list them.
inline constexpr UINT kConditionKindTexts[] = {136, 194, 195, 196, 197};
inline constexpr UINT kTargetKindTexts[] = {183, 184, 185};
inline constexpr UINT kCounterActionTexts[] = {186, 187, 188, 189};
inline constexpr UINT kTimerActionTexts[] = {190, 191, 192, 193};
