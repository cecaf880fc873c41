#pragma once
// Language files: the texts of one library (module) in one language, replacing the built-in texts
// of its string table, menus and dialogs. A language list (the program's "Language/index.xml")
// names one file per module and language; each file says which module and code page it is for.
//
// The format: UTF-8 text (a leading byte-order mark is skipped), lines of "<key>=<value>" in
// sections, '#' starting a comment line, "\n", "\t" and "\\" as escapes in values.
//
//   # English texts of the display library
//   [language]
//   module=WavePane          the library the file is for: its file name without "lib" and ".so"
//                            (the program's executable name for the program); a file for another
//                            library is refused
//   codepage=1252            the code page of the language (decimal, as in the language list); the
//                            texts themselves are always UTF-8
//   rtl=false                "true" for a language written from right to left
//   [strings]
//   150=Standard             string resource 150
//   [menu 128]
//   57600=&New\tCtrl+N       the item with command 57600 in menu 128
//   popup.1=&File            the title of the menu's first sub-menu (counted from 1 in the
//                            order the items appear, sub-menus of sub-menus included)
//   [dialog 184]
//   caption=Add measurement  the dialog's title
//   size=360,180             the dialog's size in pixels, where the translation needs more room
//   1026=From                the text of control 1026
//   1026.rect=10,24,120,20   the control's place (x, y, width, height in pixels) instead of the
//                            one the layer lays out
//   label.3=Channel          the text of the third control without an id (labels, group boxes),
//                            counted from 1 in the dialog's order
//
// The "[language]" section is optional (a file without it fits any module and code page). Ids are
// decimal, 0 to 65535. A malformed line makes the whole file refused, with its line number.
#include <map>
#include <string>
#include <utility>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/core/Types.h"

namespace vyn::ui {

constexpr size_t kLanguageFileMaxBytes = 4 * 1024 * 1024;

struct LanguageFile {
    CString module;     // empty: any
    UINT codePage = 0;  // 0: not said
    bool rightToLeft = false;
    std::map<UINT, std::string> strings;
    std::map<UINT, std::string> dialogCaptions;                 // by dialog
    std::map<UINT, SIZE> dialogSizes;                           // by dialog
    std::map<std::pair<UINT, UINT>, std::string> dialogTexts;   // by (dialog, control)
    std::map<std::pair<UINT, UINT>, RECT> controlRects;         // by (dialog, control)
    std::map<std::pair<UINT, UINT>, std::string> dialogLabels;  // by (dialog, n-th control without an id)
    std::map<std::pair<UINT, UINT>, std::string> menus;         // by (menu, item)
    std::map<std::pair<UINT, UINT>, std::string> menuPopups;    // by (menu, n-th sub-menu)
};

// Parses a file's text; false with "line <n>: <why>" in *error.
PLATFORM_API bool ParseLanguageFile(const std::string& text, LanguageFile* file, CString* error);
// Reads and parses the file at `path` (at most kLanguageFileMaxBytes).
PLATFORM_API bool ReadLanguageFile(LPCTSTR path, LanguageFile* file, CString* error);

}  // namespace vyn::ui
