#pragma once
#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/core/Types.h"

// Text on the clipboard (UTF-8).
PLATFORM_API BOOL SetClipboardText(const CString& text);
PLATFORM_API CString GetClipboardText();
