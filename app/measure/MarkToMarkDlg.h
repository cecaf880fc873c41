#pragma once
// CMarkToMarkDlg, dialog 184 "增加测量显示": a measurement's two marks, its kind and, for the kinds
// that read one signal, the signal (a one-channel bus, or channel j of a wider bus as "name[j]").
#include "measure/Measurement.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"

inline constexpr UINT IDD_MARK_TO_MARK = 184;
inline constexpr UINT IDC_MEASURE_FROM = 1026;
inline constexpr UINT IDC_MEASURE_TO = 1027;
inline constexpr UINT IDC_MEASURE_KIND = 1029;
inline constexpr UINT IDC_MEASURE_SIGNAL = 1030;

// Texts of the measurements: the kinds' names (one string per kind, in kind order) and the
// items of the measurement pane's context menu.
inline constexpr UINT IDS_MEASURE_KIND_FIRST = 62131;
inline constexpr UINT IDS_MEASURE_DELETE = 62141;
inline constexpr UINT IDS_MEASURE_PROPERTIES = 62142;
inline constexpr UINT IDS_MEASURE_ADD = 62143;
CString MeasureString(UINT id);
// The kind's name as the dialog lists it; empty for an unknown kind.
CString MeasureKindText(int kind);

class CMarkToMarkDlg : public CDialog {
public:
    CMarkToMarkDlg(const WaveMarkArray& marks, const BusArray& buses, CWnd* parent = nullptr);
    MeasureItem m_item;  // in and out

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    void UpdateSignalList();

    const WaveMarkArray& m_marks;
    const BusArray& m_buses;
    CComboBox m_from, m_to, m_kind, m_signal;
};

void RegisterMarkToMarkDialog();
