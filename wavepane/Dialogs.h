/*
 * Declares dialogs that trade plain values with their caller: set the public members, run the
 * dialog and read them again after IDOK. The window properties are the exception, as they are
 * loaded from the display control in the constructor and applied to it on OK. Dialogs that take a
 * CWavePaneCtrl keep the bare pointer and use it until they close, so the control must outlive
 * them.
 */
#pragma once
// The display's dialogs: a mark (183), a new bus (180), a bus row's display settings (3009) and
// the waveform area's properties (3005).
#include "ChannelMask.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/ColorButton.h"
#include "wavepane/WavePaneExport.h"

class CWavePaneCtrl;

// Control ids of the dialogs.
namespace wavepane::dlg {
// An id has a meaning only within its own dialog: 3005 is the sample edit of one and the
// background button of another, and 3001 is shared in the same way.
inline constexpr UINT kName = 1013;
inline constexpr UINT kColour = 3000;
// This id and the next two must stay consecutive and in the order of MarkPositionMode, since the
// code converts between id and mode by adding or subtracting kModeCentre.
inline constexpr UINT kModeCentre = 3001;
inline constexpr UINT kModeTime = 3002;
inline constexpr UINT kModeSample = 3003;
inline constexpr UINT kTimeEdit = 3004;
inline constexpr UINT kSampleEdit = 3005;
inline constexpr UINT kGroup = 3021;
inline constexpr UINT kFirstChannelBox = 1031;  // channel i: 1031 + i
inline constexpr UINT kFormat = 3010;
inline constexpr UINT kBusName = 3011;
inline constexpr UINT kBackColour = 3005;
inline constexpr UINT kGridColour = 3006;
inline constexpr UINT kInverseNo = 3016;
inline constexpr UINT kInverseYes = 3001;
inline constexpr UINT kHorizontalGrid = 3008;
inline constexpr UINT kVerticalGrid = 3009;
}  // namespace wavepane::dlg

// Position modes of the mark dialog, one value for the whole library.
enum MarkPositionMode : int { kPlaceAtCentre = 0, kPlaceAtTime = 1, kPlaceAtSample = 2 };
PLATFORM_API int GetMarkPositionMode();
PLATFORM_API void SetMarkPositionMode(int mode);

class PLATFORM_API CAddMarkDlg : public CDialog {
public:
    static constexpr COLORREF kDefaultColour = 0xFF00FF;
    // Groups run from 1 to 5; m_group is 0 for a mark without one.
    static constexpr int kGroups = 5;
    explicit CAddMarkDlg(CWavePaneCtrl* ctrl);

    // In samples. Shown when the dialog opens and worked out anew from the chosen mode on OK.
    LONGLONG m_position = 0;
    CString m_name;
    COLORREF m_colour = kDefaultColour;
    int m_group = 0;
    CString m_timeText;

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void EnableEdits();
    CWavePaneCtrl* m_ctrl;
    CColorButton m_colourButton;
};

class PLATFORM_API CBusPropertyDlg : public CDialog {
public:
    // Channels from 32 up have no box, so their bits in m_channels are lost on OK.
    static constexpr int kChannelBoxes = 32;
    explicit CBusPropertyDlg(int channelCount, BOOL enableBoxes = TRUE);

    COLORREF m_colour = 0xFFFFFF;
    CString m_name;
    ChannelMask m_channels;
    int m_channelCount;
    BOOL m_enableBoxes;

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL PreTranslateMessage(MSG* msg) override;

private:
    CColorButton m_colourButton;
    CToolTipCtrl m_tips;
};

class PLATFORM_API CShowSetupDlg : public CDialog {
public:
    CShowSetupDlg();
    CString m_name;
    // Index into the list that OnInitDialog fills: 0 Hex, 1 Binary, 2 Decimal, 3 Character.
    int m_format = 0;
    COLORREF m_colour = 0xFFFFFF;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    CColorButton m_colourButton;
};

class PLATFORM_API CWavePropertyDlg : public CDialog {
public:
    explicit CWavePropertyDlg(CWavePaneCtrl* ctrl);
    COLORREF m_background = 0;
    COLORREF m_grid = 0;
    int m_horizontal = 0;
    int m_vertical = 0;
    int m_inverse = 0;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CWavePaneCtrl* m_ctrl;
    CColorButton m_backButton;
    CColorButton m_gridButton;
};
