#include "platform/core/Exceptions.h"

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
    if (!buffer || maxLength == 0) return FALSE;
    const size_t n = std::min<size_t>(maxLength - 1, static_cast<size_t>(m_message.GetLength()));
    std::memcpy(buffer, m_message.GetString(), n);
    buffer[n] = 0;
    return TRUE;
}

namespace {
CString FileMessage(int osError, const CString& fileName)
{
    CString text;
    text.Format("%s: %s", fileName.GetString(), osError ? std::strerror(osError) : "file error");
    return text;
}

const char* ArchiveCauseText(CArchiveException::Cause cause)
{
    switch (cause) {
    case CArchiveException::endOfFile: return "unexpected end of file";
    case CArchiveException::readOnly: return "archive is read-only";
    case CArchiveException::writeOnly: return "archive is write-only";
    case CArchiveException::badIndex: return "bad index in archive";
    case CArchiveException::badClass: return "bad class in archive";
    case CArchiveException::badSchema: return "bad schema in archive";
    default: return "archive error";
    }
}
}  // namespace

CFileException::CFileException(Cause cause, int osError, CString fileName)
    : CException(FileMessage(osError, fileName)),
      m_cause(cause),
      m_lOsError(osError),
      m_strFileName(std::move(fileName))
{}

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
    default: return genericException;
    }
}

CArchiveException::CArchiveException(Cause cause, CString fileName)
    : CException(fileName.IsEmpty() ? CString(ArchiveCauseText(cause))
                                    : CString(ArchiveCauseText(cause)) + ": " + fileName),
      m_cause(cause),
      m_strFileName(std::move(fileName))
{}
