#pragma once
// The control ids of the SSI plug-in's dialogs (also what a generated signal sets).
#include "platform/core/Types.h"

namespace ssi_ids {
// Settings dialog (2012 Chinese, 2014 English).
constexpr UINT kClock = 2008, kSync = 2009, kFrameLength = 2013;
constexpr UINT kDxUsed = 2026, kDxBus = 2014, kDxName = 2015, kDxLocation = 2016, kDxColour = 2017;
constexpr UINT kDrUsed = 2027, kDrBus = 2018, kDrName = 2019, kDrLocation = 2020, kDrColour = 2021;
constexpr UINT kDecimal = 2022, kHexadecimal = 2023, kCharacter = 2024, kHelp = 2033;
// Trigger page (2008 Chinese, 2015 English).
constexpr UINT kTriggerValue = 2015, kTriggerDx = 2004, kTriggerDr = 2005, kTriggerHint = 2034, kTriggerPicture = 2035;
}  // namespace ssi_ids
