#pragma once
// The SDQ plug-in's built-in documents: its packet description and its timing set.
#include "platform/core/CString.h"

const CString& SdqPacketDescription();
const CString& SdqTiming();
