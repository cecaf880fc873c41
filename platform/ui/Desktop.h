#pragma once
// Desktop services of the main window: files dropped on it (the single-instance rule is in
// SingleInstance.h).
#include "platform/ui/CWnd.h"

struct HDROP__;
using HDROP = HDROP__*;

// Files dropped on a window that accepts them arrive as WM_DROPFILES with an HDROP.
PLATFORM_API void DragAcceptFiles(CWnd* wnd, BOOL accept);
// index 0xFFFFFFFF: the number of files. Otherwise copies the name (UTF-8) and returns its length.
PLATFORM_API UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size);
PLATFORM_API BOOL DragQueryPoint(HDROP drop, POINT* point);
PLATFORM_API void DragFinish(HDROP drop);

#include "platform/ui/SingleInstance.h"
