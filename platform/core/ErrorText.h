#pragma once
// Error texts for the user in the interface's language: the system's errors (errno) and the
// platform's own reasons. The program's language choice sets the language (the resource language
// of the interface); until it does, the texts are English, as the system gives them.
#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/core/Types.h"

namespace vyn {

enum class ErrorTextLanguage { English, Chinese };

PLATFORM_API void SetErrorTextLanguage(ErrorTextLanguage language);
PLATFORM_API ErrorTextLanguage GetErrorTextLanguage();

// The system's text of `error` (an errno value) in the language set.
PLATFORM_API CString SystemErrorText(int error);
// One of two texts by the language set.
PLATFORM_API const char* ErrorWords(const char* english, const char* chinese);
// Why a file, or a folder to write a new file in, cannot be written, from the errno of the
// refusal: what is read-only (the file system, the file or the folder) where that is the cause.
PLATFORM_API CString NotWritableText(int error, bool folder);

}  // namespace vyn
