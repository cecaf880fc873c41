#pragma once
// The CSV exports' file name rule: ".csv" is added to the path unless it already ends in exactly
// that (".CSV" gets it too).
#include "platform/core/CString.h"

inline CString WithCsvExtension(const CString& path) { return path.Right(4) == ".csv" ? path : path + ".csv"; }
