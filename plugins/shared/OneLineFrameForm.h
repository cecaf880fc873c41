#pragma once
// The settings dialog of the plug-ins that decode frames on one serial line at a baud rate (Epp,
// DALI): the line's bus, the baud rate, rows of the plug-in's own, the decoded row's name and place
// before or after the line's bus, the display format, the plug-in's colours and the CSV file.
// The record names its fields "bus", "baudRate", "rowName", "rowPosition", "displayFormat",
// "saveCsv" and "csvPath"; the bus must have one channel.
#include <vector>

#include "framework/SetupForm.h"

struct OneLineFrameIds {
    UINT bus, baudRate, name, position;
    UINT hex, decimal, ascii;
    UINT saveCsv, csvPath, browse;
};

// The baud rates the list offers; any other whole number of 1 or more may be typed.
extern const std::vector<LanguageText> kOneLineBaudRates;

SetupForm OneLineFrameForm(LanguageText caption, const OneLineFrameIds& ids, std::vector<SetupRow> ownRows,
                           SetupRow colours);
