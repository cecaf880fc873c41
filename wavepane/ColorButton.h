#pragma once
// The colour button is one of the platform's controls; this name of it is kept for the plug-in
// kit, which includes it from here.
#include "platform/ui/ColorButton.h"
