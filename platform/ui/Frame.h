#pragma once
// The application object, documents and views, frame windows (single and multi-document with
// tabbed children), document templates, the status bar and tool bars.
#include "platform/ui/DocTemplate.h"
#include "platform/ui/DocView.h"
#include "platform/ui/DockingPanes.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/StandardCommands.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/WinApp.h"
