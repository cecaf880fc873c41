#pragma once
// Paths of the program, the user's folders and the file system helpers the program uses.
// Paths are composed with '/'; relative parts written with backslashes ("\Hardware\Devices.xml")
// are converted when they are joined.
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/core/Types.h"

namespace vyn {

// The running executable's full path (from /proc/self/exe); CFileException when it cannot be read.
PLATFORM_API CString GetExecutablePath();
// The folder of the running executable (from /proc/self/exe), without a trailing '/'.
PLATFORM_API CString GetProgramFolder();
// Tests point the program folder at a folder laid out like an installation; empty restores it.
PLATFORM_API void SetProgramFolderForTesting(const char* folder);

// base + '/' + relative, with the relative part's backslashes taken as separators and no doubled
// '/' at the seam. The base is used as the system gave it.
PLATFORM_API CString JoinPath(const char* base, const char* relative);

// The name of the program's own folders below the user's data and temporary folders. The program
// sets it at start-up, before the first use of those folders; until then it is the executable's
// file name, and an empty name restores that. A name that is not one plain path component (".",
// "..", one with '/') is ignored.
PLATFORM_API void SetApplicationName(const char* name);
PLATFORM_API CString GetApplicationName();

// $XDG_CONFIG_HOME when it is absolute, else $HOME/.config. Not created here.
PLATFORM_API CString GetAppDataFolder();

// The program's folder for the user's own data files (trace log, calibration data, logs):
// $XDG_DATA_HOME/<application name> when that variable is absolute, else
// $HOME/.local/share/<application name>. Not created here.
PLATFORM_API CString GetUserDataFolder();

// The user's documents folder: XDG_DOCUMENTS_DIR from the environment or from the desktop's
// user-dirs.dirs file in the configuration folder, else the home folder. Not created here.
PLATFORM_API CString GetDocumentsFolder();
// Where a file that a default names by a Windows path ("E:\SPI.csv") goes on this system: the
// same file name in the user's documents folder, as a full path. A bare file name is placed
// there as well; an empty text stays empty.
PLATFORM_API CString DefaultDocumentPath(const char* windowsDefault);

// The user's private temporary folder: $XDG_RUNTIME_DIR/<application name>, or
// <root>/<application name>-<uid> when that variable is unset or names a folder that is not the
// user's, the root being $TMPDIR when it is an absolute path to a folder, else /tmp. Created with
// mode 0700 when missing; it must be a real folder (not a symbolic link) owned by the user and
// closed to others, else CFileException(accessDenied).
PLATFORM_API CString GetTempFolder();
// A new file path in the temporary folder named from a new GUID ("%x-%x-%x-%x"), plus suffix.
PLATFORM_API CString NewTempFilePath(const char* suffix = "");

PLATFORM_API BOOL PathExists(const char* path);
PLATFORM_API BOOL IsFolder(const char* path);
// Creates the folder and any missing parents; TRUE when it exists afterwards.
PLATFORM_API BOOL CreateFolder(const char* path, UINT mode = 0777);
// Names (not paths) of the regular files in folder whose names match pattern ('*' and '?',
// letters in either case, as "*.plu" finds "A.PLU"), sorted by name.
PLATFORM_API std::vector<CString> ListFiles(const char* folder, const char* pattern);

}  // namespace vyn
