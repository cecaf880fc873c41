#pragma once
// The framework's standard command and window ids, numbered as the class library numbers them
// (menus, toolbars and stored layouts refer to them by number).
#include "platform/core/Types.h"

constexpr UINT ID_SEPARATOR = 0;
constexpr UINT ID_FILE_NEW = 0xE100, ID_FILE_OPEN = 0xE101, ID_FILE_CLOSE = 0xE102, ID_FILE_SAVE = 0xE103,
               ID_FILE_SAVE_AS = 0xE104, ID_FILE_PAGE_SETUP = 0xE105, ID_FILE_PRINT_SETUP = 0xE106,
               ID_FILE_PRINT = 0xE107, ID_FILE_PRINT_DIRECT = 0xE108, ID_FILE_PRINT_PREVIEW = 0xE109;
constexpr UINT ID_FILE_MRU_FILE1 = 0xE110, ID_FILE_MRU_FILE16 = 0xE11F;
constexpr UINT ID_WINDOW_NEW = 0xE130, ID_WINDOW_CASCADE = 0xE132, ID_WINDOW_TILE_HORZ = 0xE133;
constexpr UINT ID_APP_ABOUT = 0xE140, ID_APP_EXIT = 0xE141, ID_HELP_INDEX = 0xE142, ID_HELP_FINDER = 0xE143,
               ID_HELP_USING = 0xE144, ID_CONTEXT_HELP = 0xE145, ID_HELP = 0xE146, ID_DEFAULT_HELP = 0xE147;
constexpr UINT ID_INDICATOR_EXT = 0xE700, ID_INDICATOR_CAPS = 0xE701, ID_INDICATOR_NUM = 0xE702;
constexpr UINT AFX_IDW_STATUS_BAR = 0xE801, AFX_IDW_TOOLBAR = 0xE800, AFX_IDW_PANE_FIRST = 0xE900;
// Frame creation styles: the frame adds the active document's name to its title.
constexpr DWORD FWS_ADDTOTITLE = 0x00008000, FWS_PREFIXTITLE = 0x00004000;
