#pragma once
// CUserInfoDlg, dialog 207: the user's contact and computer details for the support mail, loaded
// from "UserInfo.xml" and written back whole on OK once the contact details are complete.
#include <array>

#include "mail/SupportDetails.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"

inline constexpr UINT IDD_USER_INFO = 207;
inline constexpr UINT IDC_USE_SENDER_ADDRESS = 1031;
inline constexpr UINT IDC_DO_NOT_SEND_SYSTEM = 1032;
// The texts of the dialog's string table: the message for incomplete contact details, and the
// choices of each drop-down field (string IDS_USER_CHOICES_FIRST + field, one choice a line).
inline constexpr UINT IDS_INCOMPLETE_CONTACT = 62159;
inline constexpr UINT IDS_USER_CHOICES_FIRST = 62160;

// The control of each field, in field order.
inline constexpr std::array<UINT, kUserFieldCount> kUserFieldControls = {
    1095, 1096, 1077, 1083, 1078, 1079, 1097, 1098, 1084, 1015, 1099, 1100, 1081, 1085, 1082, 1016};

class CUserInfoDlg : public CDialog {
public:
    explicit CUserInfoDlg(CString path = UserDetailsPath(), CWnd* parent = nullptr);

    CString GetInfoText(bool chinese) const { return m_details.InfoText(chinese); }
    const UserDetails& Details() const { return m_details; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

private:
    void UpdateEnabledFields();

    CString m_path;
    UserDetails m_details;
    std::array<CComboBox, kUserFieldCount> m_combos;  // used for the drop-down fields only
};

void RegisterUserInfoDialog();
