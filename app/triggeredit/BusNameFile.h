#pragma once
// "BusName.xml": the buses the simple trigger form offers, written for the form to read. It lies
// in the user's private temporary folder and is written whole at every load of the form.
#include "platform/core/CString.h"
#include "trigger/TriggerBusList.h"

// The file's text (UTF-8 here; the file itself is GB2312 as its declaration says): each bus with
// its channel count and, for a bus of more than one channel, each channel as "name[j]" with 1.
// Names are escaped, so a name holding "<" or "&" stays text.
CString BusNameXml(const ITriggerBusList& buses);

// Writes the file into folder (replacing it whole) and returns its path. Throws CFileException
// when it cannot be written; an earlier file then stays as it was.
CString WriteBusNameFile(const ITriggerBusList& buses, const char* folder);
