#pragma once
// What the main frame's bars are made of: the standard tool bar's buttons with their icons, the
// accelerators, and the caption of a command taken from its menu item.
#include <vector>

#include "platform/ui/CustomizeBars.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ToolIcons.h"

struct ToolButton {
    UINT id;  // 0: a separator
    vyn::ui::ToolIcon icon;
};

const std::vector<ToolButton>& StandardToolButtons();
const std::vector<ACCEL>& MainAccelerators();

// The menu item's text without its mnemonic ("(&R)", "&"), its key ("\tF5") and a trailing
// "..."; empty when the menu has no item for the command.
CString CommandCaption(const CMenu& menu, UINT id);
// The customisation sheet's texts in the language in force.
CustomizeTexts CustomizeSheetTexts();
