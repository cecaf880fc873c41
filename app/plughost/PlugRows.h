#pragma once
// Putting the plug-ins' output rows into the display after each analysis.
#include "ILogicPlug.h"

class CPlugHost;
class CVynTraceDoc;
class ISampleSource;
class IWavePane;

// The texts the analysis tells the user (the program's string resources).
inline constexpr UINT IDS_PLUG_CANNOT_ANALYSE = 62154;
inline constexpr UINT IDS_PLUG_CHECK_SETTINGS = 62155;
void RegisterPlugRowsStrings();

// Removes the display's plug-in rows, runs every plug-in's Analyze in list order and inserts each
// returned row. A row's position counts in the document's bus list; every row placed earlier at
// or before that position shifts it by one, so rows of later plug-ins follow those of earlier ones.
// A plug-in that refuses the capture is named with its reason on the status bar at each pass, and
// in a message box when that is news (the first pass that refuses so, not each capture after it).
void InsertPlugRows(CPlugHost& host, const PlugCaptureInfo& info, ISampleSource& source, IWavePane& pane);

// The rows of `doc`'s plug-ins (hosted by `host`) on its display, from its buses, capture and rate,
// as its view makes them after an open and after each capture. Nothing without a display.
void InsertDocumentPlugRows(CVynTraceDoc& doc, CPlugHost& host);
