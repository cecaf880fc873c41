#pragma once
// The common controls over native widgets. Each notifies its parent as the system's controls do:
// WM_COMMAND with (id, code) and the control's handle, or WM_NOTIFY with an NMHDR record.
#include "platform/ui/Button.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Edit.h"
#include "platform/ui/HyperLink.h"
#include "platform/ui/ItemListControls.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/RangeControls.h"
#include "platform/ui/StaticText.h"
#include "platform/ui/TabCtrl.h"
#include "platform/ui/ToolTips.h"
#include "platform/ui/TreeCtrl.h"
