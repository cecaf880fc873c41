#pragma once
// The program's own texts that the document and the acquisition thread show, registered as the
// program's string resources so a language file can replace them.
#include "platform/core/CString.h"
#include "platform/core/Types.h"

inline constexpr UINT IDS_TRIGGER_SETTING_FAILED = 204;
inline constexpr UINT IDS_BUSY_STOP_FIRST = 61452;
// Texts of this program's own failure reports.
inline constexpr UINT IDS_NO_ANALYZER = 62001;
inline constexpr UINT IDS_DRIVER_MISSING = 62002;
inline constexpr UINT IDS_PART_OF_FILE_UNREADABLE = 62003;
inline constexpr UINT IDS_OLDEST_FORM_NO_ANALYZER = 62004;
inline constexpr UINT IDS_CAPTURE_START_FAILED = 62005;
inline constexpr UINT IDS_REPEAT_FOLDER_UNWRITABLE = 62006;
inline constexpr UINT IDS_DRIVER_SECTION_REFUSED = 62007;
inline constexpr UINT IDS_PLUG_SETTINGS_UNREADABLE = 62008;
inline constexpr UINT IDS_PLUG_SECTION_CUT = 62009;
inline constexpr UINT IDS_DRIVER_SECTION_DAMAGED = 62010;
inline constexpr UINT IDS_PLUGS_NOT_INSTALLED = 62011;
inline constexpr UINT IDS_PLUG_SETTINGS_REFUSED = 62012;
inline constexpr UINT IDS_PLUG_SETTINGS_PARTLY_READ = 62014;
inline constexpr UINT IDS_PLUG_BLOCK_REPEATED = 62015;
inline constexpr UINT IDS_TRIGGER_ONLY_AS_TEXT = 62016;
inline constexpr UINT IDS_TRIGGER_NOT_AS_TEXT = 62017;
inline constexpr UINT IDS_TRIGGER_CHANNEL_ABSENT = 62018;
inline constexpr UINT IDS_TRIGGER_QUEUE_STARTS_INSIDE = 62019;
inline constexpr UINT IDS_PLUG_NAMES_UNREADABLE = 62030;
inline constexpr UINT IDS_PLUG_COUNT_DIFFERS = 62031;
inline constexpr UINT IDS_PLUG_BYTES_AFTER_BLOCKS = 62032;

// The text of one of the ids above (registered on first use).
CString DocumentString(UINT id);
