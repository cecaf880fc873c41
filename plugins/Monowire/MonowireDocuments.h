#pragma once
// The 1-Wire plug-in's built-in documents: the packet descriptions with and without the ROM
// commands, and the timing sets of standard and high speed (the starting point of a custom set).
#include "platform/core/CString.h"

const CString& MonowirePacketWithRom();
const CString& MonowirePacketWithoutRom();
const CString& MonowireStandardTiming();
const CString& MonowireHighSpeedTiming();
