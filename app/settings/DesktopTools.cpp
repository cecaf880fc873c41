#include "DesktopTools.h"

#include <unistd.h>

#include <initializer_list>

#include "platform/core/Paths.h"

namespace {

std::initializer_list<const char*> Candidates(DesktopTool tool)
{
    switch (tool) {
    case DesktopTool::Calculator:
        return {"gnome-calculator", "kcalc", "mate-calc", "galculator", "qalculate-gtk", "xcalc"};
    case DesktopTool::TextEditor:
        return {"gnome-text-editor", "gedit", "kate", "kwrite", "mousepad", "pluma", "xed", "featherpad"};
    case DesktopTool::Paint: return {"kolourpaint", "pinta", "drawing", "mtpaint", "gimp"};
    }
    return {};
}

}  // namespace

std::string FindDesktopTool(DesktopTool tool, const CString& pathVariable)
{
    for (const char* program : Candidates(tool)) {
        int start = 0;
        for (CString folder = pathVariable.Tokenize(":", start); start >= 0;
             folder = pathVariable.Tokenize(":", start)) {
            if (folder.IsEmpty() || folder[0] != '/') continue;  // relative PATH entries depend on the working folder
            const CString candidate = vyn::JoinPath(folder, program);
            if (!vyn::IsFolder(candidate) && access(candidate, X_OK) == 0) return candidate.str();
        }
    }
    return {};
}
