#pragma once
// CSetupDlg: the QX7134's set-up dialog, a library of its own beside the driver. The driver
// embeds one, sets its lists and defaults after constructing it, reads the public settings
// fields (start mode, trigger position, depth list, rate, thresholds) and stores the dialog's
// section of the capture document through Serialize. The page offers the rate, the two pod
// thresholds, the depth, the start mode and the trigger position, in Chinese (code page 936) or
// English.
#include <cstdint>
#include <mutex>

#include "platform/core/CArchive.h"
#include "platform/core/Collections.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"

#define QX7134SETUP_API __attribute__((visibility("default")))

// Control ids of the page.
enum SetupDlgIds : UINT {
    IDC_QX_RATE = 1001,
    IDC_QX_THRESHOLD_A = 1002,
    IDC_QX_THRESHOLD_B = 1003,
    IDC_QX_DEPTH = 1004,
    IDC_QX_START_MODE0 = 1005,
    IDC_QX_START_MODE1 = 1006,
    IDC_QX_POSITION = 1007,
    IDC_QX_POSITION_TEXT = 1008,
};

class QX7134SETUP_API CSetupDlg : public CDialog {
public:
    explicit CSetupDlg(CWnd* parent = nullptr);
    ~CSetupDlg() override;

    // Creates the page's window (no parent yet; the driver sets it) in the language last set.
    BOOL CreateDlg();
    BOOL SetLanguage(uint32_t codePage);
    // The dialog's section of the document. Loading checks every field: settings out of range
    // are not taken (the dialog keeps its own and LoadedOutOfRange says so), and the archive is
    // left after the section, so the document's capture can still be read.
    virtual void Serialize(CArchive& ar);
    bool LoadedOutOfRange() const { return m_loadedOutOfRange; }
    // Takes the settings fields of another dialog (one a document was loaded into).
    void TakeSettings(const CSetupDlg& other);

    // The settings the driver reads, as one copy taken on any thread: the page writes them on
    // the UI thread (OK, a document loaded) while the acquisition thread programs the analyzer.
    struct Values {
        int startMode = 0;
        int triggerPosition = 0;
        uint32_t depth = 0;  // the last of the depth list, 0 when it is empty
        float rate = 0;
        float thresholdA = 0;
        float thresholdB = 0;
    };
    Values GetValues() const;
    // Sets the settings the driver reads, as one change seen whole by every thread.
    void SetValues(int startMode, int position, float rate, float thresholdA, float thresholdB);

    // Settings fields, in the order the driver knows them.
    int m_nStartMode = 0;        // read by the driver: nonzero starts with control value 5
    int m_nTriggerPosition = 0;  // percent
    int m_nRateIndex = 0;        // the rate row shown
    int m_nReserved1[2] = {};
    int m_nUnit = 0;  // of the rate text: 0 Hz, 1 KHz, 2 MHz
    float m_fMaxRateMHz = 0;
    int m_nReserved2[2] = {};
    int m_nDepthIndex = -1;  // the depth row shown, -1 the last
    int m_nReserved3[4] = {};
    int m_nPods = 0;
    int m_nBaseRate = 0;        // the divided clock's base, Hz
    float m_fMinThreshold = 0;  // volts
    float m_fMaxThreshold = 0;
    CDWordArray m_rates;      // the rates offered, Hz
    CDWordArray m_depths;     // read by the driver: the last is the depth
    float m_fSampleRate = 0;  // read by the driver, Hz
    float m_fThresholdB = 0;  // read by the driver, volts
    float m_fThresholdA = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnOK() override;
    void OnCancel() override;

private:
    bool Valid(float rate, float thresholdA, float thresholdB, int startMode, int position) const;
    void ShowPosition();

    mutable std::mutex m_valuesLock;  // the settings fields between the page and the driver's threads
    bool m_chinese = true;
    bool m_loadedOutOfRange = false;
    int m_rateRow = 0;
    int m_depthRow = 0;
    int m_startRadio = 0;
    int m_percent = 10;
    float m_editA = 0;
    float m_editB = 0;
    CComboBox m_rateBox;
    CComboBox m_depthBox;
    CSliderCtrl m_position;
};
