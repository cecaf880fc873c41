#pragma once
// The toolkit's own texts (file choosers, standard buttons of message boxes and sheets, the edit
// fields' context menus) in the program's language, from the translations the system installs.
#include "platform/core/CString.h"
#include "platform/core/Export.h"

namespace vyn::ui {

// "zh_CN" loads the toolkit's Chinese texts; "en" or an empty name goes back to its built-in
// English. False (with the reason traced) when the system has no translation for the locale: the
// toolkit then speaks English.
PLATFORM_API bool SetToolkitLanguage(const char* locale);
// A standard button's text ("OK", "Cancel", "Apply") in the toolkit's language, for buttons the
// layer makes itself (property sheets).
PLATFORM_API CString StandardButtonText(const char* english);

}  // namespace vyn::ui
