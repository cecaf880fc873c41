/*
 * Checks the user's and the analyzer's details as saved files and as mail text. The file tests
 * save to a temporary folder, then look at the raw XML, the permissions and the result of loading
 * it back. The text tests fix which fields must be filled and the exact wording in both languages.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "mail/SupportDetails.h"
#include "platform/testkit/FileText.h"
#include "platform/testkit/TempFolder.h"

namespace {

// Gives every field a different value, so a round trip or a text that swaps two fields fails. The
// values stand in field order because they are assigned by index.
UserDetails FullDetails()
{
    UserDetails d;
    const char* values[kUserFieldCount] = {"Acme",    "1 Road", "Li",   "工程师", "123",   "li@example.org",
                                           "笔记本",  "Intel",  "双核", "8",      "Linux", "64",
                                           "English", "Home",   "无",   "none"};
    for (int i = 0; i < kUserFieldCount; ++i)
        d.fields[static_cast<size_t>(i)] = values[i];
    return d;
}

}  // namespace

// The sixteen fields give Item0 to Item15, and one more item without a field attribute, Item16,
// ends the list. An empty field keeps its numbered item but has no attribute, which is why
// CompanyAddress must not occur.
TEST(SupportDetails, UserFileHoldsSeventeenItemsAndOnlyTheFilledAttributes)
{
    vyn::testkit::TempFolder folder;
    const std::string path = folder / "UserInfo.xml";
    UserDetails only;
    only.fields[kCompanyName] = "Acme";
    ASSERT_TRUE(SaveUserDetails(only, path.c_str()));
    const std::string xml = vyn::testkit::ReadFileText(path);
    EXPECT_NE(xml.find("<UserInfo VERSION=\"1.0\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<UserInfoItem NAME=\"Item0\" CompanyName=\"Acme\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<UserInfoItem NAME=\"Item16\"/>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("Item17"), std::string::npos);
    EXPECT_EQ(xml.find("CompanyAddress"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask keeps the permission bits only; 0600 lets just the owner read and write the file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const UserDetails full = FullDetails();
    // Saves over the first file, so this also shows that a second save replaces the earlier
    // contents.
    ASSERT_TRUE(SaveUserDetails(full, path.c_str()));
    EXPECT_EQ(LoadUserDetails(path.c_str()).fields, full.fields);
    // A file that doesn't exist loads as empty details.
    EXPECT_EQ(LoadUserDetails((folder / "missing.xml").c_str()).fields, UserDetails{}.fields);
}

TEST(SupportDetails, DeviceFileRoundTripsAndIsPrivate)
{
    vyn::testkit::TempFolder folder;
    const std::string path = folder / "VynTraceDeviceInfo.xml";
    DeviceDetails device;
    device.fields = {"QX5532", "2.0", "1.3", "1.05", "SN0042"};
    ASSERT_TRUE(SaveDeviceDetails(device, path.c_str()));
    EXPECT_EQ(LoadDeviceDetails(path.c_str()).fields, device.fields);
    const std::string xml = vyn::testkit::ReadFileText(path);
    EXPECT_NE(xml.find("<DeviceInfo VERSION=\"1.0\">"), std::string::npos) << xml;
    // Five fields take Item0 to Item4, and the item without an attribute follows here too.
    EXPECT_NE(xml.find("<DevInfoItem NAME=\"Item5\"/>"), std::string::npos) << xml;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The sender's address stands in for the e-mail only: an empty company or title still makes the
// contact incomplete. System fields such as the CPU may be empty.
TEST(SupportDetails, UserTextNeedsCompleteContactDetails)
{
    const struct {
        const char* name;
        int emptied;  // -1: none
        bool useSender;
        bool complete;
    } cases[] = {
        {"all filled", -1, false, true},
        {"no company", kCompanyName, true, false},
        {"no title", kContactTitle, true, false},
        {"no e-mail, sender's used", kContactEmail, true, true},
        {"no e-mail", kContactEmail, false, false},
        {"no system details needed", kCpu, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserDetails d = FullDetails();
        if (c.emptied >= 0) d.fields[static_cast<size_t>(c.emptied)].Empty();
        d.useSenderAddress = c.useSender;
        EXPECT_EQ(d.ContactComplete(), c.complete);
        // Incomplete contact details give no text at all, not a partial one.
        EXPECT_EQ(d.InfoText(true).IsEmpty(), !c.complete);
    }
}

TEST(SupportDetails, UserAndDeviceTexts)
{
    UserDetails d = FullDetails();
    d.useSenderAddress = true;
    // The sender's address wins over the filled e-mail field. The system line puts the "Home"
    // field before "English", the reverse of field order.
    EXPECT_STREQ(d.InfoText(true),
                 "\t公司名称:Acme\r\n\t公司地址:1 Road\r\n\t联系人:Li 工程师\r\n\t电话:123\r\n\t电子邮箱:使用发件箱\r\n"
                 "\r\n系统信息\r\n\t计算机类型:笔记本\r\n\tCPU:Intel 双核\r\n\t内存大小:8G\r\n"
                 "\t操作系统:Linux 64 Home English\r\n\t杀毒软件:无\r\n\t其他信息:none\r\n");
    d.useSenderAddress = false;
    d.doNotSendSystem = true;
    // Only the labels change with the language; the values stay as typed. The system block goes
    // together with its heading.
    EXPECT_STREQ(d.InfoText(false),
                 "\tCompany Name:Acme\r\n\tCompany Address:1 Road\r\n\tContact:Li 工程师\r\n"
                 "\tPhone:123\r\n\tEmail:li@example.org\r\n");

    DeviceDetails device;
    device.fields = {"QX5532", "2.0", "1.3", "1.05", "SN0042"};
    EXPECT_STREQ(device.InfoText(false),
                 "\tDevice Type:QX5532\r\n\tUSB Version:2.0\r\n\tFirm Version:1.3\r\n"
                 "\tArithmetic Version:1.05\r\n\tSerinal:SN0042\r\n");
    // 22 bytes: the tab, 12 for the label, the colon, 6 for the model and 2 for the line end.
    EXPECT_STREQ(device.InfoText(true).Left(22), "\t设备类型:QX5532\r\n");
    // One empty field is enough to empty the whole device text.
    device.fields[kSerialNum].Empty();
    EXPECT_TRUE(device.InfoText(true).IsEmpty());
}
