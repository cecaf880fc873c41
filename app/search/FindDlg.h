#pragma once
// CFindDlg, dialog 185 "查找" (modeless, owned by the view): which bus to search, from where, for
// what value, range, level or edge, and which mark to place at a match. "下一个" and "上一个" read
// the dialog into the view's request and let the view search.
#include <functional>
#include <vector>

#include "BusDef.h"
#include "IWavePane.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"
#include "search/FindData.h"

class ISampleSource;

inline constexpr UINT IDD_FIND = 185;
inline constexpr UINT IDC_FIND_UPPER = 1013;
inline constexpr UINT IDC_FIND_LOWER = 1014;
inline constexpr UINT IDC_FIND_PLACE_MARK = 1019;
inline constexpr UINT IDC_FIND_NEW_MARK = 1020;
inline constexpr UINT IDC_FIND_NEXT = 1038;
inline constexpr UINT IDC_FIND_PREV = 1039;
inline constexpr UINT IDC_FIND_BUS = 1040;
inline constexpr UINT IDC_FIND_KIND = 1041;
inline constexpr UINT IDC_FIND_MARK = 1042;
inline constexpr UINT IDC_FIND_START = 1043;
inline constexpr UINT IDC_FIND_MARK_NAME = 1044;
// The texts of the start and kind lists (the program's string table; the edges' texts are the
// trigger page's too).
inline constexpr UINT IDS_FIND_RISING_EDGE = 133;
inline constexpr UINT IDS_FIND_FALLING_EDGE = 134;
inline constexpr UINT IDS_FIND_DATA_START = 159;
inline constexpr UINT IDS_FIND_DATA_END = 160;
inline constexpr UINT IDS_FIND_SCREEN = 161;
inline constexpr UINT IDS_FIND_TRIGGER = 162;
inline constexpr UINT IDS_FIND_IN_RANGE = 163;
inline constexpr UINT IDS_FIND_OUT_OF_RANGE = 164;
inline constexpr UINT IDS_FIND_HIGH_LEVEL = 165;
inline constexpr UINT IDS_FIND_LOW_LEVEL = 166;

// Start choices before the marks: data start, data end, current screen, then the trigger mark.
enum FindStart : int { kFindFromDataStart = 0, kFindFromDataEnd = 1, kFindFromScreen = 2, kFindFromTrigger = 3 };

// A value typed in hexadecimal (up to 64 digits, an optional "0x"); FALSE on anything else.
BOOL ParseHexValue(const CString& text, ChannelMask& value);
CString HexValueText(const ChannelMask& value);

class CFindDlg : public CDialog {
public:
    using Search = std::function<void(FindRequest& request)>;
    CFindDlg(const BusArray& buses, const WaveMarkArray& marks, ISampleSource& source, FindRequest& request,
             Search search);
    BOOL Create(CWnd* parent);
    // Fills the lists from the document's buses and marks as they are now; the view calls it each
    // time it shows the dialog again.
    void FillFromDocument();
    // After a language switch: the dialog made anew in the language now in force, where it was and
    // shown or hidden as it was, with what the user chose and typed, its search going on from
    // where it stopped. Nothing when the dialog has no window.
    void ApplyLanguage();

    // Remembered between showings.
    int m_bus = 0, m_start = 0, m_kind = 0, m_mark = 0;
    int m_placeExisting = 1;  // the radio choice: 0 place at an existing mark, 1 a new mark
    CString m_markName = "Find";
    ChannelMask m_lower, m_upper;  // bus values

protected:
    BOOL OnInitDialog() override;

private:
    void FillKinds();
    void UpdateEnabling();
    bool OneChannelBus() const;
    void ReadChoices();
    void ReadRequest(BOOL forward);

    const BusArray& m_buses;
    const WaveMarkArray& m_marks;
    ISampleSource& m_source;
    FindRequest& m_request;
    Search m_search;
    CComboBox m_busList, m_startList, m_kindList, m_markList;
    std::vector<int> m_startOfEntry;  // the start list's entries as FindStart choices
};

void RegisterFindDialog();
