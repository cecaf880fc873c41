#pragma once
// The document's setup commands: the setup sheet (buses, sampling, trigger) filled from a capture
// document and, on OK, written back into it; and the trigger-text dialog.
#include "platform/core/Types.h"

class CVynTraceDoc;
class CWnd;

// The sheet's pages, in order: the page a command opens first.
inline constexpr int kSetupBusPage = 0;
inline constexpr int kSetupSamplePage = 1;
inline constexpr int kSetupTriggerPage = 2;

// Shows the setup sheet modally on `firstPage` (commands 32771, 32797, 32794 open pages 0, 1, 2).
// On IDOK the document holds the sheet's buses, sampling choices, trigger choice with its compiled
// program, the trigger form's values and the state-machine editor's state file; *busesChanged
// (when given) tells whether the user changed the buses, so that the plug-ins analyse again.
// Redrawing the display and dropping unused plug-ins stay with the caller.
INT_PTR RunSetupSheet(CVynTraceDoc& doc, int firstPage, CWnd* parent, BOOL* busesChanged = nullptr);

// Command 33799: the document's trigger text, edited as text; on IDOK the edit replaces it.
INT_PTR RunTriggerTextDialog(CVynTraceDoc& doc, CWnd* parent);
