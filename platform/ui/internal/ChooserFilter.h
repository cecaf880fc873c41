#pragma once
// The file chooser's filter in the toolkit's form, for the dialog service and its tests.
#include <QString>

#include "platform/core/CString.h"
#include "platform/core/Export.h"

namespace vyn::ui {

// "Text files|*.txt|All files|*.*||" to "Text files (*.txt);;All files (*.*)"; a name that shows
// its patterns already ("Files (*.wvx)|*.wvx") keeps them once.
PLATFORM_API QString QtFilter(const CString& filter);

}  // namespace vyn::ui
