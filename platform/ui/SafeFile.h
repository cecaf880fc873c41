#pragma once
// The safe file replacement lives in the core (platform/core/SafeFile.h); the user-interface
// code reaches it under its own namespace as before.
#include "platform/core/SafeFile.h"

namespace vyn::ui {
using vyn::WriteFileReplacing;
}  // namespace vyn::ui
