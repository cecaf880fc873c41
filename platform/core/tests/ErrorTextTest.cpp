// Error texts for the user follow the interface's language: the system's errors, what is
// read-only when a file cannot be written, and the exceptions' messages built from them.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/core/ErrorText.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Resources.h"

namespace {

using vyn::ErrorTextLanguage;

// Sets the language for one test and puts English back.
struct LanguageScope {
    explicit LanguageScope(ErrorTextLanguage language) { vyn::SetErrorTextLanguage(language); }
    // Sets English and not the language found before, so an inner scope would end an outer one's
    // choice early.
    ~LanguageScope() { vyn::SetErrorTextLanguage(ErrorTextLanguage::English); }
};

bool Holds(const CString& text, const char* part)
{
    return std::string(text.GetString()).find(part) != std::string::npos;
}

TEST(ErrorText, SystemErrorsInEitherLanguage)
{
    // The last row is an error without a Chinese wording of its own: the text then gives the
    // number, 133 on Linux, with the English message in brackets.
    const struct {
        int error;
        const char* english;
        const char* chinese;
    } cases[] = {
        {ENOSPC, "No space left on device", "设备上没有空间"},
        {EACCES, "Permission denied", "权限不够"},
        {EROFS, "Read-only file system", "只读文件系统"},
        {ENOENT, "No such file or directory", "没有那个文件或目录"},
        {EHWPOISON, "Memory page has hardware error", "系统错误 133（Memory page has hardware error）"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vyn::SystemErrorText(c.error), c.english) << c.error;
        // Lives until the end of the pass, so the next row's English check runs in English again.
        LanguageScope chinese(ErrorTextLanguage::Chinese);
        EXPECT_EQ(vyn::SystemErrorText(c.error), c.chinese) << c.error;
    }
}

TEST(ErrorText, WhatIsReadOnlyIsSaid)
{
    // EROFS puts the cause on the file system, EACCES and EPERM on the user's rights, and the flag
    // chooses between file and folder. ENOSPC has nothing to do with being read-only, so it keeps
    // the plain system text even with the flag set.
    const struct {
        int error;
        bool folder;
        const char* english;
        const char* chinese;
    } cases[] = {
        {EROFS, false, "the file is on a read-only file system", "文件所在的文件系统是只读的"},
        {EROFS, true, "the folder is on a read-only file system", "文件夹所在的文件系统是只读的"},
        {EACCES, false, "the file is read-only for this user", "此用户不能写入该文件"},
        {EPERM, true, "the folder is read-only for this user", "此用户不能写入该文件夹"},
        {ENOSPC, true, "No space left on device", "设备上没有空间"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vyn::NotWritableText(c.error, c.folder), c.english) << c.error;
        LanguageScope chinese(ErrorTextLanguage::Chinese);
        EXPECT_EQ(vyn::NotWritableText(c.error, c.folder), c.chinese) << c.error;
    }
}

TEST(ErrorText, ExceptionMessagesTakeTheLanguageTheyAreRaisedIn)
{
    EXPECT_TRUE(Holds(CFileException(CFileException::diskFull, ENOSPC, "/data/a.wvx").GetMessage(),
                      "/data/a.wvx: No space left on device"));
    EXPECT_TRUE(Holds(CArchiveException(CArchiveException::endOfFile).GetMessage(), "unexpected end of file"));
    LanguageScope chinese(ErrorTextLanguage::Chinese);
    EXPECT_TRUE(Holds(CFileException(CFileException::diskFull, ENOSPC, "/data/a.wvx").GetMessage(),
                      "/data/a.wvx: 设备上没有空间"));
    // With a system error of 0 there is no system text to quote, so the general wording for a file
    // error is expected.
    EXPECT_TRUE(Holds(CFileException(CFileException::genericException, 0, "/data/a.wvx").GetMessage(), "文件错误"));
    EXPECT_TRUE(Holds(CArchiveException(CArchiveException::endOfFile).GetMessage(), "文件意外结束"));
}

TEST(ErrorText, TheInterfacesLanguageChoosesIt)
{
    const WORD before = vyn::ui::GetResourceLanguage();
    // Only the resource language is set here; the error texts must follow without a call to
    // SetErrorTextLanguage.
    vyn::ui::SetResourceLanguage(vyn::ui::kLangChinese);
    EXPECT_EQ(vyn::SystemErrorText(ENOSPC), "设备上没有空间");
    vyn::ui::SetResourceLanguage(vyn::ui::kLangEnglish);
    EXPECT_EQ(vyn::SystemErrorText(ENOSPC), "No space left on device");
    // Restoring the resource language may switch the error texts too, so English is set after it;
    // in the other order they could be left in the restored language for later tests.
    vyn::ui::SetResourceLanguage(before);
    vyn::SetErrorTextLanguage(ErrorTextLanguage::English);
}

}  // namespace
