#pragma once
// The program-wide commands of the language, tools, help and about menus, and the resources of
// the about box. Menus and toolbars name these ids; CAppCommands handles them.
#include "platform/core/Types.h"
#include "settings/LanguageCommands.h"
#include "settings/UpdateCheck.h"

// Language menu: kLanguageCommandFirst (the built-in language) to kLanguageCommandLast.

// Update-check options: kUpdateOptionCommandFirst + option, option 0 to kUpdateOptionCount - 1.
inline constexpr UINT ID_UPDATE_OPTION_FIRST = kUpdateOptionCommandFirst;                          // 32933 "启动时"
inline constexpr UINT ID_UPDATE_OPTION_LAST = kUpdateOptionCommandFirst + kUpdateOptionCount - 1;  // 32937 "从不"
inline constexpr UINT ID_CHECK_UPDATE = 32892;

// Tools.
inline constexpr UINT ID_TOOL_NOTEPAD = 32877;
inline constexpr UINT ID_TOOL_CALCULATOR = 32878;
inline constexpr UINT ID_TOOL_PAINT = 32879;

// Help.
inline constexpr UINT ID_QUICK_START = 32893;
inline constexpr UINT ID_HELP_TOPICS = 57667;  // the framework's help-finder command (also F1)
inline constexpr UINT ID_ABOUT = 57664;        // the framework's about command

// About box 104.
inline constexpr UINT IDD_ABOUTBOX = 104;
inline constexpr UINT IDC_ABOUT_VERSIONS = 1045;      // list of the program's and the analyzer's versions
inline constexpr UINT IDC_ABOUT_WEB_PAGE = 1048;      // link to the maker's web page
inline constexpr UINT IDC_ABOUT_SUPPORT_MAIL = 1049;  // link that composes the support mail
inline constexpr UINT IDC_ABOUT_WEB_LABEL = 1050;     // the labels of the two links, shown with them
inline constexpr UINT IDC_ABOUT_SUPPORT_LABEL = 1051;

// Strings of the about box.
inline constexpr UINT IDS_ABOUT_VERSION_COLUMN = 157;  // "版本"
inline constexpr UINT IDS_ABOUT_SOFTWARE_VERSION = 170;
inline constexpr UINT IDS_ABOUT_USB_VERSION = 171;
inline constexpr UINT IDS_ABOUT_FIRMWARE_VERSION = 172;
inline constexpr UINT IDS_ABOUT_ALGORITHM_VERSION = 173;
inline constexpr UINT IDS_ABOUT_SERIAL_NUMBER = 174;
inline constexpr UINT IDS_ABOUT_ITEM_COLUMN = 175;  // "项目"
inline constexpr UINT IDS_DEVICE_NOT_CONNECTED = 176;

// Messages of the tools, quick-start and update commands.
inline constexpr UINT IDS_NO_CALCULATOR = 62101;
inline constexpr UINT IDS_NO_TEXT_EDITOR = 62102;
inline constexpr UINT IDS_NO_PAINT_PROGRAM = 62103;
inline constexpr UINT IDS_PROGRAM_NOT_STARTED = 62104;  // followed by the program and the reason
inline constexpr UINT IDS_NO_QUICK_START = 62105;
inline constexpr UINT IDS_NO_UPDATE_PROGRAM = 62106;
