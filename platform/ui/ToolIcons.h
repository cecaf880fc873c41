#pragma once
// A set of tool-bar icons drawn in code, in one style: 16 x 16 pixels, a dark outline, flat fills
// from a small palette. They name what a button does, not which program uses them; a program maps
// its commands to them (CToolBar::SetButtonIcon).
#include "platform/core/Export.h"

namespace vyn::ui {

enum class ToolIcon {
    New,
    Open,
    Save,
    SaveAll,
    Run,
    RunRepeat,
    Stop,
    ZoomOut,
    ZoomIn,
    ZoomFit,
    GoFirst,
    PagePrevious,
    GoToTrigger,
    PageNext,
    GoLast,
    Find,
    FindPrevious,
    FindNext,
    Buses,
    Sampling,
    Trigger,
    HorizontalGrid,
    VerticalGrid,
    AddMark,
    GoToMark,
    AddMeasurement,
    Count
};

constexpr int kToolIconSize = 16;

}  // namespace vyn::ui
