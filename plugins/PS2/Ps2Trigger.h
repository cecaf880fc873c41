#pragma once
// The PS2 plug-in's trigger: the value page (the framework's CValueTriggerDlg over this plug-in's
// templates) and the trigger program that waits for the typed byte on the bus.
#include "Ps2Settings.h"
#include "framework/BitPattern.h"
#include "framework/BusReader.h"
#include "framework/ValueTriggerDlg.h"

using CPs2TriggerDlg = CValueTriggerDlg<CPs2Settings>;

// The value page's templates of both languages (4002, 4003).
void RegisterPs2TriggerTemplates(HINSTANCE module);

// The byte a trigger text names: a number of one byte (a decimal entry is its 8 bits; a shorter
// hexadecimal, binary or character pattern is a byte with zeros above it). FALSE with the reason
// (in `language`) for an empty text, one that does not parse or one above a byte.
BOOL ParsePs2TriggerByte(const CString& text, CBitPattern* byte, CString* why, int language = kPlugLanguageEnglish);

// The trigger program for the settings' mode and byte on the CLK and DATA buses. FALSE (no text)
// with the reason (in `language`) when the byte is refused or a bus holds a channel above 31.
BOOL BuildPs2TriggerProgram(const CPs2Settings& settings, const CBusReader& clock, const CBusReader& data,
                            CString* text, CString* why, int language = kPlugLanguageEnglish);
