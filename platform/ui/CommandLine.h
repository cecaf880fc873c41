#pragma once
// The program's command line in the class library's form: what the shell asked for (a new
// document, open a file, print it) and the flags it gave.
//
// A flag starts with '-' ("-p", "-pt", "-nologo", "-Embedding", "-Automation", "-Unregister",
// "-dde"), matched without regard to case. A leading '/' is not taken as a flag as on the other
// desktop, since it starts every absolute path here ("/home/me/bus.wvx" is a file). The first
// other word is the file name; after "-pt" the next three are the printer, driver and port.
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/core/Types.h"

class PLATFORM_API CCommandLineInfo {
public:
    enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing = -1 };
    virtual ~CCommandLineInfo();
    // One argument: `param` without its '-' when `flag`; `last` for the last argument.
    virtual void ParseParam(LPCTSTR param, BOOL flag, BOOL last);

    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    int m_nShellCommand = FileNew;
    CString m_strFileName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strPortName;

protected:
    void ParseParamFlag(const CString& flag);
    void ParseParamNotFlag(const CString& word);
    void ParseLast(BOOL last);
};

namespace vyn::ui {
// The arguments the program was started with (argv[1] on); main hands them over once.
PLATFORM_API void SetProgramArguments(int argc, const char* const* argv);
PLATFORM_API std::vector<CString> GetProgramArguments();
// Runs every argument through `info` as CWinApp::ParseCommandLine does.
PLATFORM_API void ParseCommandLine(const std::vector<CString>& arguments, CCommandLineInfo& info);
}  // namespace vyn::ui
