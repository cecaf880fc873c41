/*
 * Builds each exception's message while the exception is constructed, so the text keeps the
 * language set at that moment, whatever is chosen before it is shown. File errors put the file
 * name first and archive errors put it last. CauseFromErrno reduces errno values to the coarser
 * causes callers can test.
 */
#include "platform/core/Exceptions.h"

#include "platform/core/ErrorText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

// Out-of-line destructors anchor each class's typeinfo and vtable in libplatform.so, so a throw
// in one library is caught by type in another.
CException::~CException() = default;
CInvalidArgException::~CInvalidArgException() = default;
CMemoryException::~CMemoryException() = default;
CFileException::~CFileException() = default;
CArchiveException::~CArchiveException() = default;

BOOL CException::GetErrorMessage(char* buffer, UINT maxLength) const
{
    // A zero length must be refused here, since maxLength - 1 would wrap to a huge unsigned value
    // below.
    if (!buffer || maxLength == 0) return FALSE;
    // One byte is kept for the terminator: a buffer of 5 receives "arch" from "archive error", and
    // the result is still TRUE.
    const size_t n = std::min<size_t>(maxLength - 1, static_cast<size_t>(m_message.GetLength()));
    std::memcpy(buffer, m_message.GetString(), n);
    buffer[n] = 0;
    return TRUE;
}

namespace {
CString FileMessage(int osError, const CString& fileName)
{
    CString text;
    // An osError of 0 means there is no errno to describe, so general words stand in. The
    // temporary CString from SystemErrorText lives until the whole call ends, which keeps its
    // pointer valid inside Format.
    text.Format("%s: %s", fileName.GetString(),
                osError ? vyn::SystemErrorText(osError).GetString() : vyn::ErrorWords("file error", "文件错误"));
    return text;
}

const char* ArchiveCauseText(CArchiveException::Cause cause)
{
    using vyn::ErrorWords;
    switch (cause) {
    case CArchiveException::endOfFile: return ErrorWords("unexpected end of file", "文件意外结束");
    case CArchiveException::readOnly: return ErrorWords("archive is read-only", "存档只能读取");
    case CArchiveException::writeOnly: return ErrorWords("archive is write-only", "存档只能写入");
    case CArchiveException::badIndex: return ErrorWords("bad index in archive", "文件中的计数或位置有误");
    case CArchiveException::badClass: return ErrorWords("bad class in archive", "文件中的类型有误");
    case CArchiveException::badSchema: return ErrorWords("bad schema in archive", "文件中的格式有误");
    // Both none and genericException end here.
    default: return ErrorWords("archive error", "文件读写错误");
    }
}
}  // namespace

// The base is initialised before the members, so FileMessage reads fileName before it is moved
// into m_strFileName.
CFileException::CFileException(Cause cause, int osError, CString fileName)
    : CException(FileMessage(osError, fileName)),
      m_cause(cause),
      m_lOsError(osError),
      m_strFileName(std::move(fileName))
{}

// Here osError is only stored; the message holds the name and the given reason, untranslated.
CFileException::CFileException(Cause cause, int osError, CString fileName, const char* reason)
    : CException(fileName + ": " + reason),
      m_cause(cause),
      m_lOsError(osError),
      m_strFileName(std::move(fileName))
{}

CFileException::Cause CFileException::CauseFromErrno(int error)
{
    switch (error) {
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS: return accessDenied;
    case ENOSPC: return diskFull;
    case ESPIPE: return badSeek;
    case EIO: return hardIO;
    // Also taken for 0, so the result is never none.
    default: return genericException;
    }
}

// With no name, the cause text stands alone, without a trailing ": ".
CArchiveException::CArchiveException(Cause cause, CString fileName)
    : CException(fileName.IsEmpty() ? CString(ArchiveCauseText(cause))
                                    : CString(ArchiveCauseText(cause)) + ": " + fileName),
      m_cause(cause),
      m_strFileName(std::move(fileName))
{}
