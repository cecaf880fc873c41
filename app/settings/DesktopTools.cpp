/*
 * Finds the program for a tools-menu entry by trying a fixed list of names in the folders of PATH,
 * and gives the first full path that can be run, or an empty string.
 */
#include "settings/DesktopTools.h"

#include <unistd.h>

#include <span>

#include "platform/core/Paths.h"

namespace {

constexpr const char* kCalculators[] = {"gnome-calculator", "kcalc",         "mate-calc",
                                        "galculator",       "qalculate-gtk", "xcalc"};
constexpr const char* kTextEditors[] = {"gnome-text-editor", "gedit", "kate", "kwrite",
                                        "mousepad",          "pluma", "xed",  "featherpad"};
constexpr const char* kPaintPrograms[] = {"kolourpaint", "pinta", "drawing", "mtpaint", "gimp"};

std::span<const char* const> Candidates(DesktopTool tool)
{
    switch (tool) {
    case DesktopTool::Calculator: return kCalculators;
    case DesktopTool::TextEditor: return kTextEditors;
    case DesktopTool::Paint: return kPaintPrograms;
    }
    return {};
}

}  // namespace

std::string FindDesktopTool(DesktopTool tool, const CString& pathVariable)
{
    // Names form the outer loop, so list order beats PATH order: gnome-calculator in the last
    // folder wins over kcalc in the first.
    for (const char* program : Candidates(tool)) {
        int start = 0;
        for (CString folder = pathVariable.Tokenize(":", start); start >= 0;
             folder = pathVariable.Tokenize(":", start)) {
            if (folder.IsEmpty() || folder[0] != '/') continue;  // relative PATH entries depend on the working folder
            const CString candidate = vyn::JoinPath(folder, program);
            // access with X_OK can also succeed for a folder, hence the IsFolder test.
            if (!vyn::IsFolder(candidate) && access(candidate, X_OK) == 0) return candidate.str();
        }
    }
    return {};
}
