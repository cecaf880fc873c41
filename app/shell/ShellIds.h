#pragma once
// The program's command, string and resource ids of the main frame, the child frame and the
// capture view. The document's commands and the dialogs of other parts keep their own headers.
#include "platform/core/Types.h"
#include "settings/AppCommandIds.h"  // the program-wide commands (help topics, tools, languages)

// Resources.
inline constexpr UINT IDR_MAINFRAME = 128;      // menu bar, title
inline constexpr UINT IDR_VYNTRACE_DOC = 129;   // the document type's strings
inline constexpr UINT IDR_CYMOMETER_BAR = 163;  // the frequency-meter tool bar
inline constexpr UINT IDR_TAB_MENU = 182;       // a document tab's context menu
inline constexpr UINT IDD_CAPTURE_VIEW = 101;
inline constexpr UINT IDC_CAPTURE_DISPLAY = 1037;  // the form's place for the display

// Strings.
inline constexpr UINT IDS_STANDARD_BAR = 150;
inline constexpr UINT IDS_TRIGGERED_COUNT = 152;
inline constexpr UINT IDS_RATE_LABEL = 153;
inline constexpr UINT IDS_LOW_LABEL = 154;
inline constexpr UINT IDS_HIGH_LABEL = 155;
inline constexpr UINT IDS_NOT_TRIGGERED = 167;
inline constexpr UINT IDS_ONLINE = 168;
inline constexpr UINT IDS_OFFLINE = 169;
inline constexpr UINT IDS_EXTERNAL_CLOCK = 203;
inline constexpr UINT IDS_NOTHING_FOUND = 32887;
inline constexpr UINT IDS_DARK_BACKGROUND_INK = 32888;
inline constexpr UINT IDS_PRINT_HEADER = 32889;
inline constexpr UINT IDS_CYMOMETER_BAR = 62111;
inline constexpr UINT IDS_CUSTOMIZE = 62112;
inline constexpr UINT IDS_MEASURE_PANE = 62113;
// The customisation sheet's texts.
inline constexpr UINT IDS_CUSTOMIZE_CLOSE = 62114;
inline constexpr UINT IDS_CUSTOMIZE_COMMANDS_PAGE = 62115;
inline constexpr UINT IDS_CUSTOMIZE_CATEGORIES = 62116;
inline constexpr UINT IDS_CUSTOMIZE_COMMANDS = 62117;
inline constexpr UINT IDS_ALL_COMMANDS = 9169;
inline constexpr UINT IDS_CUSTOMIZE_ADD_TO_BAR = 62118;
inline constexpr UINT IDS_CUSTOMIZE_ADD = 62119;
inline constexpr UINT IDS_CUSTOMIZE_TOOLBARS_PAGE = 62120;
inline constexpr UINT IDS_CUSTOMIZE_TOOLBARS = 62121;
inline constexpr UINT IDS_CUSTOMIZE_SHOW_BAR = 62122;
inline constexpr UINT IDS_CUSTOMIZE_BUTTONS = 62123;
inline constexpr UINT IDS_CUSTOMIZE_SHOW_BUTTON = 62124;
inline constexpr UINT IDS_CUSTOMIZE_RESET = 62125;
inline constexpr UINT IDS_CUSTOMIZE_OPTIONS_PAGE = 62126;
inline constexpr UINT IDS_ALWAYS_FULL_MENUS = 62127;
inline constexpr UINT IDS_FULL_MENUS_AFTER_DELAY = 62128;
inline constexpr UINT IDS_RESET_MENU_USAGE = 62129;
inline constexpr UINT IDS_CYMOMETER_TIP = 62130;

// Status-bar panes.
inline constexpr UINT ID_INDICATOR_PROGRESS = 59142;
inline constexpr UINT ID_INDICATOR_TRIGGER = 59143;
inline constexpr UINT ID_INDICATOR_ONLINE = 59144;
inline constexpr UINT ID_INDICATOR_RATE = 59145;
inline constexpr UINT ID_MAIN_STATUS_BAR = 59393;

// Commands of the frame and the view.
inline constexpr UINT ID_FILE_SAVE_ALL = 32853;
inline constexpr UINT ID_THEME_2003 = 32841;
inline constexpr UINT ID_THEME_WINXP = 32842;
inline constexpr UINT ID_THEME_XP = 32843;
inline constexpr UINT ID_THEME_2000 = 32844;
inline constexpr UINT ID_VIEW_CUSTOMIZE = 35001;
inline constexpr UINT ID_CYMOMETER = 32914;
inline constexpr UINT ID_CYMOMETER_HIGH = 32838;
inline constexpr UINT ID_CYMOMETER_LOW = 32839;
inline constexpr UINT ID_MEASURE_PANE_TOGGLE = 32890;
inline constexpr UINT ID_ZOOM_IN = 32779;
inline constexpr UINT ID_ZOOM_OUT = 32780;
inline constexpr UINT ID_ZOOM_FIT = 32836;
inline constexpr UINT ID_GO_START = 32786;
inline constexpr UINT ID_GO_END = 32787;
inline constexpr UINT ID_GO_TRIGGER = 32785;
inline constexpr UINT ID_PAGE_NEXT = 32854;
inline constexpr UINT ID_PAGE_PREVIOUS = 32855;
inline constexpr UINT ID_GRID_HORIZONTAL = 32881;
inline constexpr UINT ID_GRID_VERTICAL = 32882;
inline constexpr UINT ID_ADD_MARK = 32883;
inline constexpr UINT ID_GOTO_MARK = 32884;
inline constexpr UINT ID_FIND = 32863;
inline constexpr UINT ID_FIND_NEXT = 32792;
inline constexpr UINT ID_FIND_PREVIOUS = 32793;

// The document's commands.
inline constexpr UINT ID_SETUP_BUSES = 32771;
inline constexpr UINT ID_SETUP_SAMPLING = 32797;
inline constexpr UINT ID_SETUP_TRIGGER = 32794;
inline constexpr UINT ID_TRIGGER_TEXT = 33799;
inline constexpr UINT ID_RUN_ONCE = 32781;
inline constexpr UINT ID_RUN_REPEATED = 32837;
inline constexpr UINT ID_RUN_STOP = 32782;
inline constexpr UINT ID_SAVE_COPY = 32867;

// Timers of the main frame.
inline constexpr UINT_PTR kStatusTimer = 1;
inline constexpr UINT kStatusTimerMs = 100;
inline constexpr UINT_PTR kUpdateCheckTimer = 2;
inline constexpr UINT kUpdateCheckDelayMs = 3000;

// The measurement pane of a child frame.
inline constexpr UINT kMeasurePaneId = 182;
inline constexpr UINT kMeasureWindowId = 1000;
