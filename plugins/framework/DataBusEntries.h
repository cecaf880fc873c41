#pragma once
// The position entries most settings dialogs give an output or location row, whatever its bus:
// "Before DATA Bus" / "After DATA Bus" ("在数据总线上面" / "在数据总线下面").
#include <utility>

#include "framework/SetupForm.h"

inline SetupRow WithDataBusEntries(SetupRow row)
{
    return WithPositionEntries(std::move(row), {"在数据总线上面", "Before DATA Bus"},
                               {"在数据总线下面", "After DATA Bus"});
}
