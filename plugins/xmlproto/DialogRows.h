#pragma once
// Writes a hand-made plug-in dialog's template row by row: framed groups, a label with its field,
// radio buttons side by side, check boxes, buttons, a save-path row, and OK / Cancel at the foot.
// The measures are those of the kit's settings dialogs, so the dialogs look alike.
#include <vector>

#include "platform/ui/Resources.h"

class CDialogRows {
public:
    CDialogRows(const char* caption, bool chinese, int width = 600);

    void Group(const char* title);
    // A label, then a field (edit or combo box) or a button in the field column.
    void Field(const char* label, UINT id, vyn::ui::ControlKind kind, const char* text = "");
    void Radios(const char* label, const std::vector<UINT>& ids, const std::vector<const char*>& texts);
    void Check(UINT id, const char* text);
    void Note(const char* text);
    // check, path edit, browse button.
    void SavePath(UINT check, const char* checkText, UINT path, UINT browse);
    // Controls placed by the caller at absolute positions on the current line (height: how far the
    // line advances).
    void Place(UINT id, vyn::ui::ControlKind kind, const char* text, int x, int width, int height, DWORD style = 0);
    void NextLine(int height);
    int Left() const;
    int Width() const { return m_width; }
    // OK and Cancel under the rows; the template.
    vyn::ui::DialogTemplate Finish();

private:
    void Add(UINT id, vyn::ui::ControlKind kind, const char* text, int x, int y, int width, int height,
             DWORD style = 0);
    void CloseGroup();

    bool m_chinese;
    int m_width;
    vyn::ui::DialogTemplate m_template;
    int m_y;
    int m_group = -1;
};
