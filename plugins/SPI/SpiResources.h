#pragma once
// Control ids of the SPI plug-in's dialogs, and the registration of its templates.
#include "platform/core/Types.h"
#include "platform/ui/Messages.h"

namespace spi_ids {
// Settings dialog (4000 Chinese, 4001 English).
constexpr UINT kChipSelect = 2035, kClock = 2008, kMode = 2030, kFrameLength = 20131, kLsb = 3000, kMsb = 3001;
constexpr UINT kMosiUsed = 20261, kMosiBus = 20141, kMosiName = 20151, kMosiPosition = 20161, kMosiColour = 20171;
constexpr UINT kMisoUsed = 2027, kMisoBus = 20181, kMisoName = 20191, kMisoPosition = 20201, kMisoColour = 20211;
constexpr UINT kClearData = 2040, kSaveCsv = 2043, kCsvPath = 2044, kBrowse = 2045;
constexpr UINT kHex = 4001, kDecimal = 4002, kAscii = 4003;
// Trigger page (4002 Chinese, 4003 English).
constexpr UINT kTriggerData = 20151, kTriggerMosi = 2004, kTriggerMiso = 2005, kTriggerLabel = 2038;
constexpr UINT kFrameTrigger = 2046, kFrameNumber = 2047;
}  // namespace spi_ids

// Registers both languages' dialogs in the plug-in's module.
void RegisterSpiResources(HINSTANCE module);
