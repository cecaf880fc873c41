#pragma once
// The class library's standard command and window ids.
#include "platform/core/Types.h"

// Standard command ids
constexpr UINT ID_FILE_NEW = 0xE100, ID_FILE_OPEN = 0xE101, ID_FILE_CLOSE = 0xE102, ID_FILE_SAVE = 0xE103,
               ID_FILE_SAVE_AS = 0xE104, ID_FILE_PRINT = 0xE107, ID_FILE_MRU_FILE1 = 0xE110, ID_FILE_MRU_LAST = 0xE11F,
               ID_APP_ABOUT = 0xE140, ID_APP_EXIT = 0xE141, ID_SEPARATOR = 0, AFX_IDW_STATUS_BAR = 0xE801,
               AFX_IDW_TOOLBAR = 0xE800, AFX_IDW_PANE_FIRST = 0xE900;
