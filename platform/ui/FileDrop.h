#pragma once
// Files dropped on a window: a window that accepts them gets WM_DROPFILES with an HDROP in
// wParam, read with DragQueryFile; OpenDroppedFiles opens each as a document.
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/ui/CWnd.h"

struct HDROP__;
using HDROP = HDROP__*;

// Index 0xFFFFFFFF: the number of files; otherwise copies the name (null buffer: its length).
PLATFORM_API UINT DragQueryFile(HDROP drop, UINT index, LPTSTR buffer, UINT size);
PLATFORM_API void DragFinish(HDROP drop);
PLATFORM_API void DragAcceptFiles(CWnd* wnd, BOOL accept = TRUE);

namespace vyn::ui {
// Delivers files to a window as a drop does (the toolkit's drops and tests come through here).
PLATFORM_API void DropFiles(HWND hwnd, const std::vector<CString>& files);
// Opens every dropped file through the application object; returns how many opened.
PLATFORM_API int OpenDroppedFiles(HDROP drop);
}  // namespace vyn::ui
