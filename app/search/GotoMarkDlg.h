#pragma once
// CGotoMarkDlg, dialog 186 "到特定标签": the display's marks that mark a sample, by name and
// position; OK gives the chosen mark's index, or -1 when no row is chosen.
#include <vector>

#include "IWavePane.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"

inline constexpr UINT IDD_GOTO_MARK = 186;
inline constexpr UINT IDC_MARK_LIST = 1046;
// The list's column titles (the program's string table; the name's is the bus page's too).
inline constexpr UINT IDS_MARK_COLUMN_NAME = 148;
inline constexpr UINT IDS_MARK_COLUMN_POSITION = 177;

class CGotoMarkDlg : public CDialog {
public:
    // `sampleRate` (samples per second, 0 when unknown) gives each position its time as well.
    explicit CGotoMarkDlg(const WaveMarkArray& marks, CWnd* parent = nullptr, float sampleRate = 0);
    int m_chosen = -1;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    const WaveMarkArray& m_marks;
    float m_sampleRate;
    CListCtrl m_list;
    std::vector<size_t> m_markOfRow;  // the mark each row of the list shows
};

// A mark's position in the list: the sample number in full, and its time when the rate is known
// ("1500 (15us)"), so that the number is not taken for a time.
CString MarkPositionText(LONGLONG position, float sampleRate);

// The view's go-to-mark command: the display goes to the mark chosen; nothing happens on Cancel
// or when no mark was chosen.
void GotoChosenMark(IWavePane& pane, CWnd* parent = nullptr);

void RegisterGotoMarkDialog();
