/*
 * Turns errno values into text for the user in English or Chinese, picked by one process-wide
 * setting that each call reads afresh. Chinese wording comes from a fixed table and English from
 * the C library; a number missing from either still gives a text that carries it. NotWritableText
 * words the read-only causes itself and passes other errors to SystemErrorText.
 */
#include "platform/core/ErrorText.h"

#include <atomic>
#include <cerrno>
#include <cstring>

namespace vyn {
namespace {

// Atomic, so one thread may switch the language while others build texts.
std::atomic<ErrorTextLanguage> g_language{ErrorTextLanguage::English};

struct ChineseErrorText {
    int error;
    const char* text;
};

// The errors a user meets with files, folders, devices and programs, in the words the system
// uses for them in Chinese.
constexpr ChineseErrorText kChinese[] = {
    {EPERM, "不允许的操作"},       {ENOENT, "没有那个文件或目录"}, {EIO, "输入/输出错误"},
    {ENXIO, "没有那个设备或地址"}, {E2BIG, "参数列表过长"},        {ENOEXEC, "可执行文件格式错误"},
    {EBADF, "错误的文件描述符"},   {EAGAIN, "资源暂时不可用"},     {ENOMEM, "无法分配内存"},
    {EACCES, "权限不够"},          {EBUSY, "设备或资源忙"},        {EEXIST, "文件已存在"},
    {EXDEV, "无效的跨设备链接"},   {ENODEV, "没有那个设备"},       {ENOTDIR, "不是目录"},
    {EISDIR, "是一个目录"},        {EINVAL, "无效的参数"},         {ENFILE, "系统中打开的文件过多"},
    {EMFILE, "打开的文件过多"},    {ETXTBSY, "文本文件忙"},        {EFBIG, "文件过大"},
    {ENOSPC, "设备上没有空间"},    {ESPIPE, "非法 seek 操作"},     {EROFS, "只读文件系统"},
    {EMLINK, "过多的链接"},        {EPIPE, "断开的管道"},          {ENAMETOOLONG, "文件名过长"},
    {ENOTEMPTY, "目录非空"},       {ELOOP, "符号连接的层数过多"},  {EDQUOT, "超出磁盘限额"},
    {ETIMEDOUT, "连接超时"},       {ENOTSUP, "不支持的操作"},      {ESTALE, "过旧的文件控柄"},
};

}  // namespace

void SetErrorTextLanguage(ErrorTextLanguage language) { g_language.store(language); }

ErrorTextLanguage GetErrorTextLanguage() { return g_language.load(); }

// Returns one of the caller's own pointers, so the result lives only as long as that argument;
// string literals always do.
const char* ErrorWords(const char* english, const char* chinese)
{
    return GetErrorTextLanguage() == ErrorTextLanguage::Chinese ? chinese : english;
}

CString SystemErrorText(int error)
{
    // The description alone, never translated by the process's locale: the interface's language
    // decides, not the environment's.
    const char* english = ::strerrordesc_np(error);
    if (GetErrorTextLanguage() == ErrorTextLanguage::Chinese) {
        // EAGAIN and ENOTSUP share their Linux values with EWOULDBLOCK and EOPNOTSUPP, so one
        // entry serves both names.
        for (const ChineseErrorText& known : kChinese)
            if (known.error == error) return known.text;
        CString text;
        // An error outside the table keeps its number and English words: 111 gives "系统错误
        // 111（Connection refused）". The description is null for an unknown number, and "?" keeps
        // that null away from %s.
        text.Format("系统错误 %d（%s）", error, english ? english : "?");
        return text;
    }
    if (english) return english;
    CString text;
    text.Format("system error %d", error);
    return text;
}

CString NotWritableText(int error, bool folder)
{
    // The folder flag only changes the wording of the cases below; the default ignores it.
    switch (error) {
    case EROFS:
        return ErrorWords(
            folder ? "the folder is on a read-only file system" : "the file is on a read-only file system",
            folder ? "文件夹所在的文件系统是只读的" : "文件所在的文件系统是只读的");
    case EACCES:
    case EPERM:
        return ErrorWords(folder ? "the folder is read-only for this user" : "the file is read-only for this user",
                          folder ? "此用户不能写入该文件夹" : "此用户不能写入该文件");
    default: return SystemErrorText(error);
    }
}

}  // namespace vyn
