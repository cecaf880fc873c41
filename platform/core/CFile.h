#pragma once
// CFile over a POSIX descriptor and CMemFile over a growable memory block.
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Export.h"

class PLATFORM_API CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    // Opens or throws CFileException.
    CFile(const char* fileName, UINT openFlags);
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    // Returns FALSE and fills *error (when given) instead of throwing.
    virtual BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr);
    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG newLength);
    virtual ULONGLONG GetPosition() const;
    virtual void Flush();
    virtual void Close();
    virtual void Abort();  // close, ignoring errors
    virtual bool IsOpen() const { return m_fd >= 0; }

    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    const CString& GetFilePath() const { return m_path; }
    CString GetFileName() const;

    static void Remove(const char* fileName);  // throws CFileException
    static void Rename(const char* oldName, const char* newName);

protected:
    [[noreturn]] void ThrowLastError() const;
    int m_fd = -1;
    CString m_path;
};

class PLATFORM_API CMemFile : public CFile {
public:
    explicit CMemFile(UINT growBytes = 1024);
    CMemFile(const BYTE* data, UINT size);  // a copy of the bytes, readable and writable
    ~CMemFile() override;

    BOOL Open(const char*, UINT, CFileException* = nullptr) override { return FALSE; }
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetLength() const override { return Length(); }
    void SetLength(ULONGLONG newLength) override;
    ULONGLONG GetPosition() const override { return m_position; }
    void Flush() override {}
    void Close() override;
    void Abort() override { Close(); }
    bool IsOpen() const override { return true; }

    // Works in place on the caller's bytes instead: the file is size bytes long, reads and writes
    // go to the buffer, and it never grows (a write past its end raises CMemoryException, as a
    // memory file without grow bytes does). growBytes must be 0: the buffer is not ours to grow.
    void Attach(BYTE* buffer, UINT size, UINT growBytes = 0);

    // The bytes of a file that owns them (empty while attached to a caller's buffer).
    const std::vector<BYTE>& Data() const { return m_data; }
    // Takes the owned bytes, or releases the caller's buffer; the file is then empty.
    std::vector<BYTE> Detach();

private:
    BYTE* Bytes() { return m_external ? m_external : m_data.data(); }
    size_t Length() const { return m_external ? m_externalLength : m_data.size(); }
    void Resize(size_t length);

    std::vector<BYTE> m_data;
    size_t m_position = 0;
    BYTE* m_external = nullptr;  // the caller's buffer while attached
    size_t m_externalCapacity = 0;
    size_t m_externalLength = 0;
};
