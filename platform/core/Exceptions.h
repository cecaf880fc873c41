#pragma once
// The class library's exceptions. Thrown by value, caught by reference (or by pointer-free
// catch blocks); typeinfo is exported so they cross shared-library boundaries.
#include <exception>
#include <string>

#include "platform/core/CString.h"
#include "platform/core/Export.h"

class PLATFORM_API CException : public std::exception {
public:
    CException() = default;
    explicit CException(CString message) : m_message(std::move(message)) {}
    ~CException() override;
    const char* what() const noexcept override { return m_message.GetString(); }
    // The class library's form: copies the message into the caller's buffer.
    virtual BOOL GetErrorMessage(char* buffer, UINT maxLength) const;
    const CString& GetMessage() const { return m_message; }

protected:
    CString m_message;
};

class PLATFORM_API CInvalidArgException : public CException {
public:
    CInvalidArgException() : CException("invalid argument") {}
    explicit CInvalidArgException(CString message) : CException(std::move(message)) {}
    ~CInvalidArgException() override;
};

class PLATFORM_API CMemoryException : public CException {
public:
    CMemoryException() : CException("out of memory") {}
    ~CMemoryException() override;
};

class PLATFORM_API CFileException : public CException {
public:
    enum Cause {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };
    // The class library's defaults, so that "CFileException error; file.Open(..., &error)" works.
    explicit CFileException(Cause cause = none, int osError = 0, CString fileName = CString());
    // The same, with the reason in words ("not a regular file") where the system's text would mislead.
    CFileException(Cause cause, int osError, CString fileName, const char* reason);
    ~CFileException() override;
    Cause m_cause;
    int m_lOsError;  // errno
    CString m_strFileName;
    static Cause CauseFromErrno(int error);
};

class PLATFORM_API CArchiveException : public CException {
public:
    enum Cause {
        none,
        genericException,
        readOnly,
        endOfFile,
        writeOnly,
        badIndex,
        badClass,
        badSchema,
    };
    explicit CArchiveException(Cause cause, CString fileName = CString());
    ~CArchiveException() override;
    Cause m_cause;
    CString m_strFileName;
};
