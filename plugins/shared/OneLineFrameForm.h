#pragma once
// The settings dialog of the plug-ins that decode frames on one serial line (Epp, DALI): the line's
// bus, the baud rate (when the plug-in has one), rows of the plug-in's own, the decoded rows' names
// and their place before or after the line's bus, the display format, the plug-in's colours and
// the CSV file. The line's bus is the record's field "bus" and must have one channel.
#include <vector>

#include "framework/BusReader.h"
#include "framework/DeclaredSettings.h"

struct OneLineFrameIds {
    UINT bus, baudRate, name, position;  // baudRate 0: no baud-rate row
    UINT hex, decimal, ascii;
    UINT saveCsv, csvPath, browse;
};

// The group titles and labels; Epp's unless a plug-in words them its own way.
struct OneLineFrameTexts {
    LanguageText busGroup{"总线设置", "Bus Property"};
    LanguageText bus{"总线", "Source Signal"};
    LanguageText resultGroup{"虚拟总线设置", "Result Setup"};
    LanguageText position{"显示位置", "Location"};
    LanguageText colourGroup{"颜色设置", "Color Setup"};
    LanguageText saveGroup{"文件保存", "SaveFile"};
    LanguageText save{"保存为CSV文件", "Save As CSV File"};
    std::vector<LanguageText> formats{{"十六进制", "Hex"}, {"十进制", "Decimal"}, {"字符", "ASCII"}};
};

// The baud rates the list offers; any other whole number of 1 or more may be typed.
extern const std::vector<LanguageText> kOneLineBaudRates;

// The record's settings that the dialog's own rows edit; baudRate and rowName are not used when
// ids.baudRate is 0 or the plug-in gives its own name rows.
struct OneLineFrameSettings {
    Setting bus, baudRate, rowName, rowPosition, displayFormat, saveCsv, csvPath;
};

// The dialog's rows, for a declaration; nameRows: the decoded rows' name rows (empty: one row,
// ids.name, editing settings.rowName).
std::vector<DeclaredRow> OneLineFrameRows(const OneLineFrameIds& ids, const OneLineFrameSettings& settings,
                                          std::vector<DeclaredRow> ownRows, DeclaredRow colours,
                                          std::vector<DeclaredRow> nameRows = {}, const OneLineFrameTexts& texts = {});
// The declaration's form: the caption and the line's bus.
SetupForm OneLineFrameSetup(LanguageText caption);

// What PROFI and DALI do when their settings change: the line's reader takes the record's bus.
// The reader is loaded with the capture when an analysis checks the buses (the kit's bus roles,
// with the reason for a bus that does not fit), not from a capture kept from an earlier call.
BOOL ApplyLineBus(CBusReader& line, int bus);
