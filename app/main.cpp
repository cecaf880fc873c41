// vynTrace: the program's entry point.
#include "platform/core/Paths.h"
#include "platform/core/SafeFile.h"
#include "platform/ui/CommandLine.h"
#include "shell/VynTraceApp.h"

int main(int argc, char** argv)
{
    vyn::IgnoreFileSizeSignal();          // a save past `ulimit -f` fails as a full disk does
    vyn::SetApplicationName("vyntrace");  // names the user-data and temporary folders
    vyn::ui::SetProgramArguments(argc, argv);
    CVynTraceApp app;
    if (!app.InitInstance()) {
        app.ExitInstance();
        return app.StartFailureCode();
    }
    return app.Run();
}
