/*
 * Turns the program's argument list into a shell command, a file name and printer details.
 * SetProgramArguments stores the list under a lock and GetProgramArguments hands out a copy.
 * ParseCommandLine feeds such a list in order to ParseParam, which sorts each argument into flag
 * or word, and ParseLast settles the command once the last one is in. With an empty list
 * ParseParam is not called and the info keeps its defaults.
 */
#include "platform/ui/CommandLine.h"

#include <mutex>

namespace {
std::mutex g_argumentsLock;
std::vector<CString> g_arguments;
}  // namespace

CCommandLineInfo::~CCommandLineInfo() = default;

void CCommandLineInfo::ParseParam(LPCTSTR param, BOOL flag, BOOL last)
{
    if (flag)
        ParseParamFlag(param ? param : "");
    else
        ParseParamNotFlag(param ? param : "");
    ParseLast(last);
}

void CCommandLineInfo::ParseParamFlag(const CString& flag)
{
    // The latest command flag wins, so "-p -pt" ends as FilePrintTo; an unknown flag changes
    // nothing.
    if (flag.CompareNoCase("pt") == 0)
        m_nShellCommand = FilePrintTo;
    else if (flag.CompareNoCase("p") == 0)
        m_nShellCommand = FilePrint;
    else if (flag.CompareNoCase("Unregister") == 0 || flag.CompareNoCase("Unregserver") == 0)
        m_nShellCommand = AppUnregister;
    else if (flag.CompareNoCase("Register") == 0 || flag.CompareNoCase("Regserver") == 0)
        m_nShellCommand = AppRegister;
    else if (flag.CompareNoCase("dde") == 0)
        m_nShellCommand = FileDDE;
    else if (flag.CompareNoCase("Embedding") == 0)
        m_bRunEmbedded = TRUE;
    else if (flag.CompareNoCase("Automation") == 0)
        m_bRunAutomated = TRUE;
    // Started by another program or asked not to: no splash.
    if (m_bRunEmbedded || m_bRunAutomated || flag.CompareNoCase("nologo") == 0) m_bShowSplash = FALSE;
}

void CCommandLineInfo::ParseParamNotFlag(const CString& word)
{
    // Order matters: "-pt a.txt lp" stores lp as the printer, but "a.txt lp -pt" drops it, because
    // the command is not yet FilePrintTo when lp arrives.
    if (m_strFileName.IsEmpty())
        m_strFileName = word;
    else if (m_nShellCommand == FilePrintTo && m_strPrinterName.IsEmpty())
        m_strPrinterName = word;
    else if (m_nShellCommand == FilePrintTo && m_strDriverName.IsEmpty())
        m_strDriverName = word;
    else if (m_nShellCommand == FilePrintTo && m_strPortName.IsEmpty())
        m_strPortName = word;
}

void CCommandLineInfo::ParseLast(BOOL last)
{
    // A file without another command opens it; embedded and automated starts make no document.
    if (last && m_nShellCommand == FileNew && !m_strFileName.IsEmpty()) m_nShellCommand = FileOpen;
    // Checked after the file rule, so "-Embedding a.txt" still opens the file.
    if (last && (m_bRunEmbedded || m_bRunAutomated) && m_nShellCommand == FileNew) m_nShellCommand = FileNothing;
}

namespace vyn::ui {

void SetProgramArguments(int argc, const char* const* argv)
{
    std::lock_guard guard(g_argumentsLock);
    g_arguments.clear();
    // Skips argv[0], the program itself; a null argv or a null entry ends the loop.
    for (int i = 1; i < argc && argv && argv[i]; ++i)
        g_arguments.emplace_back(argv[i]);
}

std::vector<CString> GetProgramArguments()
{
    std::lock_guard guard(g_argumentsLock);
    return g_arguments;
}

void ParseCommandLine(const std::vector<CString>& arguments, CCommandLineInfo& info)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        const CString& argument = arguments[i];
        // A lone "-" is too short for a flag and passes as a word.
        const bool flag = argument.GetLength() > 1 && argument[0] == '-';
        const CString param = flag ? argument.Mid(1) : argument;
        info.ParseParam(param, flag, i + 1 == arguments.size());
    }
}

}  // namespace vyn::ui
