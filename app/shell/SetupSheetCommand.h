#pragma once
// The setup commands on a capture document: the setup sheet on the page a command asks for, and
// what the document redoes when the user pressed OK.
class CCaptureDocument;

// Page 0 buses, 1 sampling, 2 trigger; true when the user pressed OK and the document took the
// sheet's settings.
bool RunDocumentSetupSheet(CCaptureDocument& document, int page);
