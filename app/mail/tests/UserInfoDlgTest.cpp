/*
 * Drives the user details dialog through scripted modal runs. One script is refused for a missing
 * company and then succeeds; the other switches both check boxes and watches which fields are
 * enabled. Afterwards the tests read the result from the dialog's text and the written file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "mail/UserInfoDlg.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"

namespace {

bool Enabled(CWnd& dialog, UINT id) { return dialog.GetDlgItem(static_cast<int>(id))->IsWindowEnabled() != 0; }

// Fills the required contact fields except the e-mail, which is not needed while the sender's
// address is used. Without the company the contact is incomplete, and OK is refused.
void FillContact(CWnd& w, bool withCompany)
{
    using vyn::testkit::SetText;
    if (withCompany) SetText(w, 1095, "Acme");
    SetText(w, 1096, "1 Road");
    SetText(w, 1077, "Li");
    SetText(w, 1083, "工程师");
    SetText(w, 1078, "123");
}

}  // namespace

TEST(UserInfoDlg, IncompleteContactKeepsTheDialogOpenThenOkWritesTheFile)
{
    vyn::testkit::TempFolder folder;
    const std::string path = folder / "UserInfo.xml";
    vyn::testkit::FakeDialogs boxes;
    vyn::testkit::ModalDriver modals;
    modals.Then([](CWnd& w) {
        EXPECT_NE(w.IsDlgButtonChecked(IDC_USE_SENDER_ADDRESS), 0u);  // checked whenever the dialog opens
        EXPECT_FALSE(Enabled(w, 1079));                               // so the e-mail is not asked for
        EXPECT_TRUE(Enabled(w, 1098));
        FillContact(w, false);
        vyn::testkit::Click(w, IDOK);  // the company is missing
        // The script can go on only because the refused OK left the dialog and its typed values in
        // place.
        vyn::testkit::SetText(w, 1095, "Acme");
        vyn::testkit::Click(w, IDOK);
        return IDCANCEL;
    });
    CUserInfoDlg dialog(path.c_str());
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The first OK showed the message; the second closed the dialog without one.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "请完全填写客户联系方式，以免影响您的工作。");
    EXPECT_NE(dialog.GetInfoText(true).Find("\t电子邮箱:使用发件箱\r\n"), -1);
    EXPECT_STREQ(LoadUserDetails(path.c_str()).fields[kContactTitle], "工程师");
}

TEST(UserInfoDlg, DoNotSendDisablesTheSystemFieldsAndDropsTheirBlock)
{
    vyn::testkit::TempFolder folder;
    vyn::testkit::ModalDriver modals;
    modals.Then([](CWnd& w) {
        FillContact(w, true);
        vyn::testkit::Click(w, IDC_DO_NOT_SEND_SYSTEM);
        for (UINT id : {1097u, 1098u, 1084u, 1015u, 1099u, 1100u, 1081u, 1085u, 1082u, 1016u})
            EXPECT_FALSE(Enabled(w, id)) << id;
        // The box starts checked, so this click clears it.
        vyn::testkit::Click(w, IDC_USE_SENDER_ADDRESS);  // now the e-mail is needed
        EXPECT_TRUE(Enabled(w, 1079));
        vyn::testkit::SetText(w, 1079, "li@example.org");
        vyn::testkit::Click(w, IDOK);
        return IDCANCEL;
    });
    CUserInfoDlg dialog((folder / "UserInfo.xml").c_str());
    EXPECT_EQ(dialog.DoModal(), IDOK);
    const CString text = dialog.GetInfoText(true);
    EXPECT_NE(text.Find("\t电子邮箱:li@example.org\r\n"), -1) << text.GetString();
    // The block's heading must be gone as well, not just its values.
    EXPECT_EQ(text.Find("系统信息"), -1);
}
