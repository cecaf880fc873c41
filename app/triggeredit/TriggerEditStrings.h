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

// The simple trigger form: a line on what each type does, and the labels of its fields.
inline constexpr UINT IDS_SIMPLE_IMMEDIATELY = 62183;
inline constexpr UINT IDS_SIMPLE_EXTERNAL = 62184;
inline constexpr UINT IDS_SIMPLE_POSEDGE = 62185;
inline constexpr UINT IDS_SIMPLE_NEGEDGE = 62186;
inline constexpr UINT IDS_SIMPLE_POSNEG = 62187;
inline constexpr UINT IDS_SIMPLE_DATA = 62188;
inline constexpr UINT IDS_SIMPLE_DATA_QUEUE = 62189;
inline constexpr UINT IDS_SIMPLE_POSEDGE_PATTERN = 62190;
inline constexpr UINT IDS_SIMPLE_NEGEDGE_PATTERN = 62191;
inline constexpr UINT IDS_SIMPLE_DATA_WIDTH = 62192;
inline constexpr UINT IDS_SIMPLE_ARRIVAL_DELAY = 62193;
inline constexpr UINT IDS_SIMPLE_END_DELAY = 62194;
inline constexpr UINT IDS_SIMPLE_DATA_COUNT = 62195;
inline constexpr UINT IDS_SIMPLE_BUS_LABEL = 62196;
inline constexpr UINT IDS_SIMPLE_SIGNAL_LABEL = 62197;
inline constexpr UINT IDS_SIMPLE_OPERATOR_LABEL = 62198;
inline constexpr UINT IDS_SIMPLE_UNIT_LABEL = 62199;
inline constexpr UINT IDS_SIMPLE_EDGE_SIGNAL_LABEL = 62200;
inline constexpr UINT IDS_SIMPLE_COMPARISON_LABEL = 62201;
inline constexpr UINT IDS_SIMPLE_VALUE_LABEL = 62202;
inline constexpr UINT IDS_SIMPLE_TIME_LABEL = 62203;
inline constexpr UINT IDS_SIMPLE_COUNT_LABEL = 62204;
inline constexpr UINT IDS_SIMPLE_QUEUE_LABEL = 62205;

// The state-machine editor: OK with a value edit that holds no number (%d: the step).
inline constexpr UINT IDS_STATE_VALUE_NOT_NUMBER = 62206;
// A plug-in's page that builds no trigger at OK (%s: the plug-in's name; then its reason).
inline constexpr UINT IDS_PLUGIN_TRIGGER_REFUSED = 62207;
inline constexpr UINT IDS_PLUGIN_TRIGGER_NOT_BUILT = 62208;
// A condition row whose bus was deleted on the bus page (%d: the step, the condition row).
inline constexpr UINT IDS_STATE_BUS_GONE = 62247;
// The trigger-text dialog on an analyzer that takes trigger steps (%s: the analyzer).
inline constexpr UINT IDS_TRIGGER_TEXT_NOT_USED = 62248;
// The trigger text's item on the trigger page: what Run uses, and how to change it.
inline constexpr UINT IDS_TRIGGER_TEXT_IN_USE = 62250;
